// Reading vCards must accept any text, and a card we write must read back
// with the same fields. Writing closes up empty slots before filled ones,
// drops attributes of slots without values and joins the Comment lines of a
// NOTE into one, so both sides are compared in that form.
#include "contacts/VCard.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace velmor;

// Empty slots (no value) lose their attributes and move behind filled ones.
template <typename T, typename Empty>
void CloseUp(std::vector<T*> slots, Empty isEmpty) {
  std::vector<T> filled;
  for (T* s : slots)
    if (!isEmpty(*s)) filled.push_back(*s);
  for (size_t k = 0; k < slots.size(); ++k) *slots[k] = k < filled.size() ? filled[k] : T{};
}

// The Comment lines joined with blanks, white-space runs collapsed.
std::string JoinedComment(const TStringList& comment) {
  std::string joined, out;
  for (size_t k = 0; k < comment.size(); ++k) joined += (k ? " " : "") + comment[k];
  for (char c : joined) {
    if (IsTrimChar(c)) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return Trim(out);
}

TVCard Normalised(TVCard c) {
  CloseUp<TmsAddressRec>({&c.Delivery.Address1, &c.Delivery.Address2}, [](const TmsAddressRec& a) {
    return a.POAddress.empty() && a.ExtendedAddress.empty() && a.Street.empty() && a.Locality.empty() &&
           a.Region.empty() && a.PostalCode.empty() && a.Country.empty();
  });
  CloseUp<TmsPhoneRec>({&c.Telecom.Phone1, &c.Telecom.Phone2, &c.Telecom.Phone3},
                       [](const TmsPhoneRec& p) { return p.Number.empty(); });
  CloseUp<TmsEmailRec>({&c.Telecom.Email1, &c.Telecom.Email2}, [](const TmsEmailRec& e) { return e.Address.empty(); });
  CloseUp<std::string>({&c.Explanatory.URL1, &c.Explanatory.URL2}, [](const std::string& u) { return u.empty(); });
  const std::string comment = JoinedComment(c.Explanatory.Comment);
  c.Explanatory.Comment.clear();
  if (!comment.empty()) c.Explanatory.Comment.push_back(comment);
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const TVCard& card : ReadVCards(text)) {
    TStringList lines;
    card.SaveToLines(lines);
    // Beyond the reader's bounds (escaping can make a value longer than the
    // 4095 bytes it reads) the cut is expected.
    bool withinBounds = true;
    for (const std::string& l : lines) withinBounds = withinBounds && l.size() < 4000;
    if (!withinBounds) continue;
    std::string written;
    for (const std::string& l : lines) written += l + "\r\n";
    const std::vector<TVCard> back = ReadVCards(written);
    if (back.size() != 1 || !(Normalised(back[0]) == Normalised(card))) std::abort();
  }
  return 0;
}
