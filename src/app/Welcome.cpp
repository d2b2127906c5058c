/*
 * Builds the welcome mail by inflating the compressed HTML document and filling in the user's name
 * and the support address.
 */
#include "app/Welcome.h"

#include "text/TextUtils.h"

#include <stdexcept>
#include <zlib.h>

namespace velmor {

namespace {

// Escapes the five markup characters and drops bytes below 32 and 0x7F, so a name cannot open a
// tag, end an attribute or break a line.
std::string HtmlText(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (static_cast<unsigned char>(c) >= 32 && c != 0x7F) out += c;
    }
  }
  return out;
}

}  // namespace

std::string WelcomeDocument() {
  // The buffer has exactly the stored inflated size; any zlib error or a different length counts
  // as damage.
  std::string text(kWelcomeDocumentSize, '\0');
  uLongf size = static_cast<uLongf>(text.size());
  if (::uncompress(reinterpret_cast<Bytef*>(text.data()), &size, kWelcomeDocumentZ,
                   static_cast<uLong>(kWelcomeDocumentZSize)) != Z_OK ||
      size != text.size())
    throw std::runtime_error("the welcome document among the program's resources is damaged");
  return text;
}

TWelcomeMail BuildWelcomeMail(const std::string& personalName, const std::string& supportAddress) {
  TWelcomeMail mail;
  mail.subject = kWelcomeSubject;
  std::string address;
  // Bytes below 32 are dropped, so the address cannot end the Reply-To line early or add a header
  // line.
  for (char c : supportAddress)
    if (static_cast<unsigned char>(c) >= 32) address += c;
  mail.header = "Reply-To: " + address + "\r\n";
  mail.text = ReplaceAll(WelcomeDocument(), "[@]", HtmlText(Trim(personalName)));
  return mail;
}

}  // namespace velmor
