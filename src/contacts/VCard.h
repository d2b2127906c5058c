// One vCard as the address book keeps it, and the reader and writer of the
// program's vCard dialect (2.1 style, "VERSION:1.2").
//
// Writing (SaveToLines): one property per line, each only when its values are
// not all empty, in the order FN, N, ADR (Address1, Address2), TEL (Phone1-3),
// EMAIL (Email1, Email2; "EMAIL;" + type name + ":", so the default type
// gives "EMAIL;:"), ORG, TITLE, ROLE, NOTE (further Comment lines as
// continuation lines indented by two blanks), URL (URL1, URL2). No charset or
// encoding parameter is written. Inside a value "\" becomes "\\", ";" becomes
// "\;" and a line break becomes "\n", so a value never shifts into the next
// field or breaks the line structure; CR characters are dropped. Slots that
// are empty before a filled one close up (an empty Phone1 and a filled Phone2
// read back as Phone1).
//
// Reading (LoadFromLines): property by property in the order N, FN, ADR x2,
// TEL x3, EMAIL x2, ORG, TITLE, ROLE, NOTE, URL x2. Each read takes the first
// line whose name (any case, after an optional "group." prefix) is the
// property's, followed by ":" or ";", with its continuation lines (lines that
// begin with a blank or tab), and deletes them from the list, so a second read
// of the same name finds the next occurrence. Continuation lines are joined
// with one blank after trimming; in a card that declares VERSION 3.0 or 4.0
// they are unfolded as those versions fold (one leading blank dropped, nothing
// added). The head before the first ":" outside double quotes is split at ";"
// into the name and parameters; the rest is split at ";" not preceded by an
// escaping "\" into values, which are then unescaped ("\\", "\;", "\,", "\:",
// "\n" or "\N"; any other "\" stays) and trimmed. A parameter that equals a type name (any
// case) sets it, and so does each comma-separated name of a "TYPE=" parameter;
// an ENCODING=QUOTED-PRINTABLE (or bare QUOTED-PRINTABLE) parameter makes the
// value decoded first, its soft line breaks joining the following lines. For
// EMAIL the last type name in table order found among the parameters is the
// type. BEGIN, VERSION, END and all other properties are ignored; a part's
// fields are cleared before it is read.
//
// Bounds (TVCardLimits): input size (the excess is ignored), number of lines,
// length of one line (a longer one is cut), number of cards in one text; one
// property with its continuations is at most 8191 bytes, its head and its
// value part at most 4095 bytes each (cut on a UTF-8 character boundary).
// Work is linear in the input size times the number of properties read.
//
// Reading never throws except for running out of memory; only the file
// functions raise the file system's error (std::system_error).
#pragma once

#include "text/TextUtils.h"

#include <bitset>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

struct TVCardLimits {
  size_t MaxInputBytes = 16u << 20;  // longer input is read up to this size
  size_t MaxLines = 200000;          // further lines are ignored
  size_t MaxLineBytes = 8191;        // a longer line is cut
  size_t MaxCards = 10000;           // further cards in one text are ignored
};

// Address attributes, in bit order.
enum class TmsAddressType { msaDomestic, msaInternational, msaPostal, msaParcel, msaHome, msaWork };
constexpr size_t kAddressTypeCount = 6;
using TmsAddressAttributes = std::bitset<kAddressTypeCount>;

enum class TmsPhoneType {
  mstPreferred, mstWork, mstHome, mstVoice, mstFax, mstMessaging, mstCellular,
  mstPager, mstBBS, mstModem, mstCar, mstISDN, mstVideo
};
constexpr size_t kPhoneTypeCount = 13;
using TmsPhoneAttributes = std::bitset<kPhoneTypeCount>;

enum class TmsEmailType {
  mseDefault, mseAOL, mseAppleLink, mseATTMail, mseCompuserve, mseeWorld, mseInternet,
  mseIBM, mseMCI, msePowerShare, mseProdigy, mseTelex, mseX400
};
constexpr size_t kEmailTypeCount = 13;

// The vCard names of the types ("" for mseDefault).
std::string_view AddressTypeName(TmsAddressType t);
std::string_view PhoneTypeName(TmsPhoneType t);
std::string_view EmailTypeName(TmsEmailType t);

struct TmsNameRec {
  std::string FamilyName, GivenName, AdditionalNames, Prefix, Suffix;
  bool operator==(const TmsNameRec&) const = default;
};

struct TmsAddressRec {
  TmsAddressAttributes Attributes;
  std::string POAddress, ExtendedAddress, Street, Locality, Region, PostalCode, Country;
  bool operator==(const TmsAddressRec&) const = default;
};

struct TmsPhoneRec {
  TmsPhoneAttributes Attributes;
  std::string Number;
  bool operator==(const TmsPhoneRec&) const = default;
};

struct TmsEmailRec {
  TmsEmailType EmailType = TmsEmailType::mseDefault;
  std::string Address;
  bool operator==(const TmsEmailRec&) const = default;
};

struct TmsCompanyRec {
  std::string Name, AUnit;
  bool operator==(const TmsCompanyRec&) const = default;
};

struct TmsIdentification {
  TmsNameRec Name;
  std::string FormattedName;
  bool operator==(const TmsIdentification&) const = default;
};

struct TmsDeliveryInfo {
  TmsAddressRec Address1, Address2;
  bool operator==(const TmsDeliveryInfo&) const = default;
};

struct TmsTelecomInfo {
  TmsPhoneRec Phone1, Phone2, Phone3;
  TmsEmailRec Email1, Email2;
  bool operator==(const TmsTelecomInfo&) const = default;
};

struct TmsBusinessInfo {
  std::string Title, Role;
  TmsCompanyRec Company;
  bool operator==(const TmsBusinessInfo&) const = default;
};

struct TmsExplanatoryInfo {
  TStringList Comment;
  std::string URL1, URL2;
  bool operator==(const TmsExplanatoryInfo&) const = default;
};

// One vCard. A plain value: copying is a deep copy of all five parts.
class TVCard {
public:
  TmsIdentification Identification;
  TmsDeliveryInfo Delivery;
  TmsTelecomInfo Telecom;
  TmsBusinessInfo Business;
  TmsExplanatoryInfo Explanatory;

  bool operator==(const TVCard&) const = default;

  // Reads the properties of one card from lines (without line ends), deleting
  // the lines it reads from the list. All fields are replaced.
  void LoadFromLines(TStringList& lines, const TVCardLimits& limits = {});
  // The first card of a text (see ReadVCards); an empty card when it has none.
  void LoadFromText(std::string_view text, const TVCardLimits& limits = {});
  // The first card of a stream read from position 0; false when the stream
  // could not be read (the card is then empty).
  bool LoadFromStream(std::istream& stream, const TVCardLimits& limits = {});
  // The first card of a file; throws std::system_error when it cannot be read.
  void LoadFromFile(const std::string& path, const TVCardLimits& limits = {});

  // Appends the card's lines; the card is not changed.
  void SaveToLines(TStringList& lines) const;
  // The lines joined with CR LF, the last one ended too.
  std::string SaveToText() const;
  void SaveToStream(std::ostream& stream) const;
  // Creates (or replaces) the file; throws std::system_error on failure.
  void SaveToFile(const std::string& path) const;
  // Creates the file anew (mode 0600): an existing file or a symbolic link
  // at path is never written through; std::system_error (EEXIST when the
  // name is taken) on failure, and a half-written file is removed.
  void SaveToNewFile(const std::string& path) const;

  // FormattedName, or the trimmed GivenName + " " + FamilyName when it is empty.
  std::string DisplayName() const;
  const std::string& Phone() const { return Telecom.Phone1.Number; }
  const std::string& EmailAddress() const { return Telecom.Email1.Address; }
};

// Splits a text into the lines of its cards: each card runs from a
// "BEGIN:VCARD" line (any case) to its "END:VCARD" line, the next BEGIN line
// or the end of the text; lines outside cards are dropped. A text without any
// BEGIN line is one card when it has any non-blank line. Line ends may be
// CR LF, LF or CR.
std::vector<TStringList> SplitVCards(std::string_view text, const TVCardLimits& limits = {});

// Every card of a text (a file may hold many), each read on its own.
std::vector<TVCard> ReadVCards(std::string_view text, const TVCardLimits& limits = {});

// Every card of a file; throws std::system_error when it cannot be read.
std::vector<TVCard> ReadVCardFile(const std::string& path, const TVCardLimits& limits = {});

// One value as the writer puts it in a line ("\" "\;" and line breaks
// escaped, CR dropped), and the reader's inverse.
std::string EscapeVCardValue(std::string_view value);
std::string UnescapeVCardValue(std::string_view value);

}  // namespace velmor
