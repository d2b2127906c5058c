// The vCard reader over exports of many programs (2.1, 3.0 and 4.0): every
// card must read without a fault (the sanitizer build checks memory), the
// main fields must come out where a card carries them, a card written by us
// must read back with the same fields, and where the corpus holds expected
// re-serialisations of a card they must give the same fields as the card.
#include "contacts/VCard.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace velmor {
namespace {

namespace fs = std::filesystem;

// The corpus lives under the shared test directory.
std::string Corpus() { return test::SharedDir() + "/corpora/vcard"; }

// The fields the address book keeps of a card, and the name parts.
struct TMainFields {
  // The defaulted comparison checks all seven fields, so a mismatch in any one fails.
  std::string Name, Email, Phone, Company, Url, Family, Given;
  bool operator==(const TMainFields&) const = default;
};

// Name comes from DisplayName, which can differ from the FN property, as the kcontacts/vcard4 case
// with an empty FN shows.
TMainFields MainFields(const TVCard& c) {
  return {c.DisplayName(), c.EmailAddress(), c.Phone(), c.Business.Company.Name, c.Explanatory.URL1,
          c.Identification.Name.FamilyName, c.Identification.Name.GivenName};
}

// Lets gtest print both sides of a failed comparison field by field.
std::ostream& operator<<(std::ostream& o, const TMainFields& f) {
  return o << "[" << f.Name << " | " << f.Email << " | " << f.Phone << " | " << f.Company << " | " << f.Url
           << " | " << f.Family << " | " << f.Given << "]";
}

// Collects every file below the corpus except the .md notes, including the .ref files. The list is
// sorted so that files are visited in the same order on every run.
std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(Corpus()))
    if (e.is_regular_file() && e.path().extension() != ".md") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every card in every file is checked: its five main fields must hold no CR or LF, and the text we
// save must read back as exactly one card with the same seven fields. At least 101 cards must be
// seen in total.
TEST(VCardCorpus, EveryCardReadsAndSurvivesOurRoundTrip) {
  VELMOR_REQUIRE_SHARED();
  ASSERT_TRUE(fs::is_directory(Corpus())) << Corpus();
  size_t cards = 0;
  for (const fs::path& file : CorpusFiles()) {
    const std::vector<TVCard> read = ReadVCardFile(file.string());
    EXPECT_FALSE(read.empty()) << file;
    for (size_t k = 0; k < read.size(); ++k) {
      const std::string where = file.string() + " #" + std::to_string(k);
      const TMainFields f = MainFields(read[k]);
      for (const std::string* s : {&f.Name, &f.Email, &f.Phone, &f.Company, &f.Url})
        EXPECT_EQ(s->find_first_of("\r\n"), std::string::npos) << where << ": " << *s;
      const std::vector<TVCard> back = ReadVCards(read[k].SaveToText());
      ASSERT_EQ(back.size(), 1u) << where;
      EXPECT_EQ(MainFields(back[0]), f) << where;
      ++cards;
    }
  }
  EXPECT_GT(cards, 100u);
}

// index selects a card within its file; the ASSERT_GT ensures the index exists before it is used.
TEST(VCardCorpus, MainFieldsOfKnownExports) {
  VELMOR_REQUIRE_SHARED();
  struct TCase {
    const char* file;
    size_t index;
    TMainFields expected;
  };
  const TCase cases[] = {
      {"ez-vcard/John_Doe_MS_OUTLOOK.vcf", 0,
       {"Mr. John Richter James Doe Sr.", "john.doe@ibm.cm", "(905) 555-1234", "IBM", "http://www.ibm.com", "Doe", "John"}},
      {"ez-vcard/John_Doe_IPHONE.vcf", 0,  // grouped properties, "\:" in the URL
       {"Mr. John Richter James Doe Sr.", "john.doe@ibm.com", "905-555-1234", "IBM", "http://www.ibm.com", "Doe", "John"}},
      {"ez-vcard/John_Doe_ANDROID.vcf", 2,  // quoted-printable UTF-8
       {"\xC3\x91 \xC3\x91 \xC3\x91 \xC3\x91 \xC3\x91", "", "123456789", "", "", "\xC3\x91 \xC3\x91 \xC3\x91 \xC3\x91", ""}},
      {"ez-vcard/gmail-list.vcf", 2, {"Doug White", "dwhite@gmail.com", "", "", "", "White", "Doug"}},
      {"ez-vcard/rfc2426-example.vcf", 1,
       {"Tim Howes", "howes@netscape.com", "+1-415-937-3419", "Netscape Communications Corp.", "", "", ""}},  // no N
      {"ez-vcard/rfc6350-example.vcf", 0,
       {"Simon Perreault", "simon.perreault@viagenie.ca", "tel:+1-418-656-9254", "Viagenie", "http://nomis80.org",
        "Perreault", "Simon"}},
      {"kcontacts/vcard1.vcf", 0,  // 3.0 with a folded address
       {"Frank Dawson", "Frank_Dawson@Lotus.com", "+1-919-676-9515", "Lotus Development Corporation",
        "http://home.earthlink.net/~fdawson", "", ""}},
      {"kcontacts/vcard4.vcf", 0,  // no VERSION, an empty FN
       {"", "hello@ximian.com", "(617) 236-0442", "Ximian, Inc.", "www.ximian.com/", "", ""}},
      {"iped/test_contactsCompleteInfo.vcf", 3,
       {"Magnanimo Test@paraparaparapara el raton para el", "insuportavel@test.paraparapara", "99 99998-6219",
        "nicolecity", "www.rato.com.br", "para", "Test@paraparaparapara"}},
      {"thunderbird/dos_vcard_addressbook.vcf", 0, {"Name Surname", "example@gmail.com", "", "", "", "Surname", "Name"}},
      {"thunderbird/basic_vcard_addressbook.vcf", 1,
       {"Jane Doe", "jane.doe@genericemail.invalid", "", "", "", "Doe", "Jane"}},
  };
  for (const TCase& c : cases) {
    const std::vector<TVCard> cards = ReadVCardFile(Corpus() + "/" + c.file);
    ASSERT_GT(cards.size(), c.index) << c.file;
    EXPECT_EQ(MainFields(cards[c.index]), c.expected) << c.file << " #" << c.index;
  }
  // The card counts guard against cards being merged or split: gmail-list holds 3 and vcard10
  // holds 5.
  EXPECT_EQ(ReadVCardFile(Corpus() + "/ez-vcard/gmail-list.vcf").size(), 3u);
  EXPECT_EQ(ReadVCardFile(Corpus() + "/kcontacts/vcard10.vcf").size(), 5u);
}

// For each .vcf that has a sibling named with ".ref" or ".2_1ref" appended, both files must give
// the same number of cards and pairwise equal main fields. Each such pair counts once, and more
// than 20 pairs must be found.
TEST(VCardCorpus, ExpectedReserialisationsGiveTheSameFields) {
  VELMOR_REQUIRE_SHARED();
  size_t compared = 0;
  for (const fs::path& file : CorpusFiles()) {
    if (file.extension() != ".vcf") continue;
    for (const char* suffix : {".ref", ".2_1ref"}) {
      const fs::path ref = file.string() + suffix;
      if (!fs::exists(ref)) continue;
      const std::vector<TVCard> a = ReadVCardFile(file.string());
      const std::vector<TVCard> b = ReadVCardFile(ref.string());
      ASSERT_EQ(a.size(), b.size()) << ref;
      for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(MainFields(a[k]), MainFields(b[k])) << ref << " #" << k;
      ++compared;
    }
  }
  EXPECT_GT(compared, 20u);
}

}  // namespace
}  // namespace velmor
