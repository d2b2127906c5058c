// The vCard dialect: reading, writing, escaping, several cards in one text,
// and the reader's bounds.
#include "contacts/VCard.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <system_error>

namespace velmor {
namespace {

// Loads a single card; given a text with several cards, this takes the first (see
// ReadsEachCardOfATextOnItsOwn).
TVCard Read(const std::string& text) {
  TVCard card;
  card.LoadFromText(text);
  return card;
}

TStringList Lines(const TVCard& card) {
  TStringList lines;
  card.SaveToLines(lines);
  return lines;
}

// WORK;VOICE sets two bits on the first phone, and the second TEL fills Phone2 while Phone3 stays
// empty. The unknown X-OTHER is dropped, and ORG splits into company name and unit.
TEST(VCard, ReadsPropertiesTypesAndOccurrencesInOrder) {
  const TVCard c = Read(
      "BEGIN:VCARD\r\nVERSION:2.1\r\n"
      "N:Smith;Jo;Q;Dr.;Jr.\r\nFN:Jo Smith\r\n"
      "NOTE:first note\r\n"  // "N" must not match NOTE
      "TEL;WORK;VOICE:123\r\nTEL;HOME:456\r\n"
      "EMAIL;INTERNET:jo@example.com\r\nEMAIL;AOL;INTERNET;X400:jo2@example.com\r\n"
      "ADR;work;Postal:;;Main St 1;Town;RG;12345;Land\r\n"
      "ORG:Acme;Sales\r\nTITLE:Boss\r\nROLE:Leads\r\n"
      "URL:http://a.example\r\nURL:http://b.example\r\nX-OTHER:ignored\r\nEND:VCARD\r\n");
  EXPECT_EQ(c.Identification.Name, (TmsNameRec{"Smith", "Jo", "Q", "Dr.", "Jr."}));
  EXPECT_EQ(c.DisplayName(), "Jo Smith");
  EXPECT_EQ(c.Phone(), "123");
  EXPECT_EQ(c.Telecom.Phone1.Attributes, TmsPhoneAttributes().set(size_t(TmsPhoneType::mstWork)).set(size_t(TmsPhoneType::mstVoice)));
  EXPECT_EQ(c.Telecom.Phone2.Number, "456");
  EXPECT_EQ(c.Telecom.Phone2.Attributes, TmsPhoneAttributes().set(size_t(TmsPhoneType::mstHome)));
  EXPECT_TRUE(c.Telecom.Phone3.Number.empty());
  EXPECT_EQ(c.EmailAddress(), "jo@example.com");
  EXPECT_EQ(c.Telecom.Email1.EmailType, TmsEmailType::mseInternet);
  EXPECT_EQ(c.Telecom.Email2.EmailType, TmsEmailType::mseX400);  // last in table order
  EXPECT_EQ(c.Delivery.Address1.Street, "Main St 1");
  EXPECT_EQ(c.Delivery.Address1.Country, "Land");
  EXPECT_EQ(c.Delivery.Address1.Attributes, TmsAddressAttributes()
                                                 .set(size_t(TmsAddressType::msaWork))
                                                 .set(size_t(TmsAddressType::msaPostal)));
  EXPECT_EQ(c.Business.Company, (TmsCompanyRec{"Acme", "Sales"}));
  EXPECT_EQ(c.Business.Title, "Boss");
  EXPECT_EQ(c.Business.Role, "Leads");
  EXPECT_EQ(c.Explanatory.Comment, TStringList{"first note"});
  EXPECT_EQ(c.Explanatory.URL1, "http://a.example");
  EXPECT_EQ(c.Explanatory.URL2, "http://b.example");
}

TEST(VCard, WritesTheDialectAndReadsItBack) {
  TVCard c;
  c.Identification.FormattedName = "Jo Smith";
  c.Identification.Name.FamilyName = "Smith";
  c.Identification.Name.GivenName = "Jo";
  c.Telecom.Phone1 = {TmsPhoneAttributes().set(size_t(TmsPhoneType::mstWork)), "123"};
  c.Telecom.Email1 = {TmsEmailType::mseDefault, "jo@example.com"};
  c.Telecom.Email2 = {TmsEmailType::mseInternet, "x@example.com"};
  c.Explanatory.Comment = {"line one", "line two"};
  c.Explanatory.URL1 = "http://a.example";
  const TVCard before = c;
  const TStringList lines = Lines(c);
  // The card writes version "1.2", always five N parts, and "EMAIL;:" with an empty type for the
  // default kind. Further Comment lines follow as continuation lines starting with two spaces.
  EXPECT_EQ(lines, (TStringList{"BEGIN:VCARD", "VERSION:1.2", "FN:Jo Smith", "N:Smith;Jo;;;", "TEL;WORK:123",
                                "EMAIL;:jo@example.com", "EMAIL;INTERNET:x@example.com", "NOTE:line one",
                                "  line two", "URL:http://a.example", "END:VCARD"}));
  EXPECT_EQ(c, before);                   // writing leaves the card alone
  EXPECT_EQ(c.SaveToText(), c.SaveToText());  // and gives the same text each time
  EXPECT_TRUE(c.SaveToText().ends_with("END:VCARD\r\n"));

  TVCard back = Read(c.SaveToText());
  // The continuation is joined with a space into one comment, so the cards compare equal only
  // after the original comment lines are restored.
  EXPECT_EQ(back.Explanatory.Comment, TStringList{"line one line two"});  // continuation joins
  back.Explanatory.Comment = c.Explanatory.Comment;
  EXPECT_EQ(back, c);
}

// LoadFromLines removes the lines it takes, NOTE together with its continuation "  y". BEGIN, END
// and the unknown X-KEEP stay in the list.
TEST(VCard, LoadFromLinesConsumesWhatItReads) {
  TStringList lines{"BEGIN:VCARD", "FN:A", "NOTE:x", "  y", "X-KEEP:1", "END:VCARD"};
  TVCard c;
  c.LoadFromLines(lines);
  EXPECT_EQ(lines, (TStringList{"BEGIN:VCARD", "X-KEEP:1", "END:VCARD"}));
  EXPECT_EQ(c.Explanatory.Comment, TStringList{"x y"});
}

// Fault: values holding ";" were written as they stand and came back shifted
// into the next field.
TEST(VCard, SemicolonsBackslashesAndLineBreaksSurviveTheRoundTrip) {
  TVCard c;
  c.Identification.Name.FamilyName = "Smith; Jones";
  c.Identification.Name.GivenName = "C:\\dir\\n";
  c.Business.Company.Name = "A;B";
  c.Business.Company.AUnit = "Unit";
  c.Identification.FormattedName = "two\nlines";
  const std::string text = c.SaveToText();
  // ";" is written as "\;" and a backslash as "\\". The literal "\n" in the given name therefore
  // reads back as backslash and n, not as a line break, while the real break in FN is written as
  // "\n".
  EXPECT_NE(text.find("N:Smith\\; Jones;C:\\\\dir\\\\n;;;\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ORG:A\\;B;Unit\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("FN:two\\nlines\r\n"), std::string::npos) << text;
  EXPECT_EQ(Read(text), c);

  // A Comment line that looks like the end of a card stays in the card.
  TVCard note;
  note.Explanatory.Comment = {"first", "END:VCARD", "BEGIN:VCARD"};
  note.Explanatory.URL1 = "http://after.example";
  // Comment lines that look like END and BEGIN must not end the card, so the URL written after
  // them still belongs to the single card read.
  const std::vector<TVCard> cards = ReadVCards(note.SaveToText());
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].Explanatory.URL1, "http://after.example");
}

TEST(VCard, UnescapesWhatOtherProgramsEscape) {
  // An unescaped ";" in NOTE starts a new Comment line, and "\n" becomes a line break. The unknown
  // "\q" and the trailing backslash are kept as they are.
  const TVCard c = Read("BEGIN:VCARD\nVERSION:3.0\nN:O\\;Brien;Pat\\, Jr.;;;\nNOTE:a\\nb;c\nFN:\\q\\\nEND:VCARD\n");
  EXPECT_EQ(c.Identification.Name.FamilyName, "O;Brien");
  EXPECT_EQ(c.Identification.Name.GivenName, "Pat, Jr.");
  EXPECT_EQ(c.Explanatory.Comment, (TStringList{"a\nb", "c"}));  // unescaped ";" separates Comment lines
  EXPECT_EQ(c.Identification.FormattedName, "\\q\\");            // unknown escapes stay
}

// Fault: a text with several cards was read as one contact mixing the fields
// of all of them.
TEST(VCard, ReadsEachCardOfATextOnItsOwn) {
  const std::string text =
      "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:John Doe\r\nEMAIL;TYPE=INTERNET:john@example.com\r\nEND:VCARD\r\n"
      "junk between cards\r\n"
      "begin:vcard\r\nFN:Jane Doe\r\nTEL:555\r\nend:vcard\r\n"
      "BEGIN:VCARD\r\nFN:No End\r\n";
  const std::vector<TVCard> cards = ReadVCards(text);
  // The text between cards is skipped, lower-case begin/end are accepted, and the last card
  // without END still counts, which gives 3.
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0].DisplayName(), "John Doe");
  EXPECT_EQ(cards[0].EmailAddress(), "john@example.com");
  EXPECT_TRUE(cards[0].Phone().empty());
  EXPECT_EQ(cards[1].DisplayName(), "Jane Doe");
  EXPECT_TRUE(cards[1].EmailAddress().empty());
  EXPECT_EQ(cards[1].Phone(), "555");
  EXPECT_EQ(cards[2].DisplayName(), "No End");
  EXPECT_EQ(Read(text).DisplayName(), "John Doe");  // a single load takes the first card

  TVCardLimits two;
  two.MaxCards = 2;
  // MaxCards stops reading after the second card. Empty text gives no card, while lines without
  // BEGIN form one card.
  EXPECT_EQ(ReadVCards(text, two).size(), 2u);
  EXPECT_TRUE(ReadVCards("").empty());
  EXPECT_EQ(ReadVCards("FN:Bare\n").size(), 1u);  // a fragment without BEGIN is one card
}

TEST(VCard, ReadsVersionThreeFoldingTypeListsGroupsAndQuotedPrintable) {
  const TVCard c = Read(
      "BEGIN:VCARD\r\nVERSION:3.0\r\n"
      "ADR;TYPE=WORK,POSTAL:;;6544 Battleford Drive;Raleigh;NC;27613-3502;U\r\n .S.A.\r\n"
      "TEL;TYPE=\"voice,cell\":+1 555\r\n"
      "item1.EMAIL;type=INTERNET:grouped@example.com\r\nitem1.X-ABLabel:x\r\nEND:VCARD\r\n");
  // The 3.0 fold " .S.A." loses its single leading space and joins directly, giving "U.S.A.". The
  // quoted type list sets cellular, and the "item1." group prefix is dropped.
  EXPECT_EQ(c.Delivery.Address1.Country, "U.S.A.");
  EXPECT_TRUE(c.Delivery.Address1.Attributes.test(size_t(TmsAddressType::msaWork)));
  EXPECT_TRUE(c.Delivery.Address1.Attributes.test(size_t(TmsAddressType::msaPostal)));
  EXPECT_TRUE(c.Telecom.Phone1.Attributes.test(size_t(TmsPhoneType::mstCellular)));
  EXPECT_EQ(c.EmailAddress(), "grouped@example.com");
  EXPECT_EQ(c.Telecom.Email1.EmailType, TmsEmailType::mseInternet);

  const TVCard q = Read(
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=\r\nens\r\n"
      "NOTE;QUOTED-PRINTABLE:a=0D=0Ab\r\nEND:VCARD\r\n");
  // The soft break "=" at the line end joins "J" and "ens", =C3=BC decodes to the UTF-8 u-umlaut,
  // and =0D=0A becomes a single "\n".
  EXPECT_EQ(q.Identification.Name.FamilyName, "M\xC3\xBCller");
  EXPECT_EQ(q.Identification.Name.GivenName, "Jens");
  EXPECT_EQ(q.Explanatory.Comment, TStringList{"a\nb"});
}

TEST(VCard, CutsOverlongInputAtItsBounds) {
  const std::string longName(20000, 'x');
  const TVCard c = Read("BEGIN:VCARD\nFN:" + longName + "\nEMAIL:a@b\nEND:VCARD\n");
  // The 20000-character FN is cut to 4095 bytes, and the following EMAIL is still read.
  EXPECT_EQ(c.Identification.FormattedName.size(), 4095u);
  EXPECT_EQ(c.EmailAddress(), "a@b");

  std::string many = "BEGIN:VCARD\nFN:A\n";
  for (int i = 0; i < 50; ++i) many += "  continued\n";
  many += "END:VCARD\n";
  TVCardLimits few;
  few.MaxLines = 10;
  // MaxLines 10 counts BEGIN and FN, so only 8 of the 50 continuations are joined onto "A".
  EXPECT_EQ(ReadVCards(many, few).at(0).DisplayName(), "A continued continued continued continued continued continued continued continued");

  // A UTF-8 character is never cut in half.
  std::string umlauts;
  for (int i = 0; i < 3000; ++i) umlauts += "\xC3\xBC";
  const std::string fn = Read("FN:" + umlauts + "\n").Identification.FormattedName;
  EXPECT_LE(fn.size(), 4095u);
  // 3000 two-byte characters make 6000 bytes; an even size shows the cut fell between characters,
  // at 4094 bytes rather than 4095.
  EXPECT_EQ(fn.size() % 2, 0u);
}

TEST(VCard, FilesAndStreams) {
  test::TTempDir dir;
  TVCard c;
  c.Identification.FormattedName = "File Card";
  c.Telecom.Email1.Address = "f@example.com";
  c.SaveToFile(dir.File("a.vcf"));
  TVCard back;
  back.LoadFromFile(dir.File("a.vcf"));
  EXPECT_EQ(back, c);
  // A missing file throws std::system_error, both for one card and for the list.
  EXPECT_THROW(back.LoadFromFile(dir.File("missing.vcf")), std::system_error);
  EXPECT_THROW(ReadVCardFile(dir.File("missing.vcf")), std::system_error);

  std::stringstream stream;
  stream << "ignored? no: read from the start\n";
  c.SaveToStream(stream);
  TVCard fromStream;
  // The stream is read from position 0, so the line written ahead of the card is read too and
  // skipped as text before BEGIN.
  EXPECT_TRUE(fromStream.LoadFromStream(stream));  // from position 0, even after writing
  EXPECT_EQ(fromStream, c);
}

}  // namespace
}  // namespace velmor
