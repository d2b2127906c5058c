#include "StoreFixture.h"

#include "store/StoreKey.h"
#include "store/StoreRekey.h"

#include <gtest/gtest.h>

using namespace velmor;

TEST(StoreKey, PasswordIgnoresCaseBlanksAndExcess) {
  const std::string p = StoreKeyPrefix();
  EXPECT_EQ(p.size(), 8u);
  EXPECT_EQ(MakeStoreKey(""), p);
  EXPECT_EQ(MakeStoreKey("  secret pw "), p + "SECRET PW");
  EXPECT_EQ(MakeStoreKey("SECRET PW"), MakeStoreKey("  secret pw "));
  EXPECT_EQ(MakeStoreKey("m\xC3\xBCller"), p + "M\xC3\x9CLLER");  // ü -> Ü
  EXPECT_EQ(NormalizeStorePassword(std::string(40, 'a')), std::string(30, 'A'));
  std::string many;
  for (int i = 0; i < 31; ++i) many += "\xC3\xBC";
  EXPECT_EQ(NormalizeStorePassword(many).size(), 60u);  // 30 characters of two bytes
}

// Existing stores keep opening: every printable ASCII password gives the key
// it always gave (letters upper-cased, nothing else changed).
TEST(StoreKey, AsciiPasswordsKeepTheirKeys) {
  std::string printable, expected;
  for (char c = '!'; c <= '~'; ++c) {
    printable += c;
    expected += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  for (size_t at = 0; at < printable.size(); at += 30)
    EXPECT_EQ(NormalizeStorePassword(printable.substr(at, 30)), expected.substr(at, 30));
}

// Every letter ignores case, and trimming removes codes 0 to 32.
TEST(StoreKey, EveryLetterIgnoresCaseAndControlCharactersAreTrimmed) {
  const std::pair<std::string, std::string> same[] = {
      {"\xC5\xA1" "ifra", "\xC5\xA0" "IFRA"},                    // šifra / ŠIFRA
      {"\xC5\x82\xC3\xB3" "d\xC5\xBA", "\xC5\x81\xC3\x93" "D\xC5\xB9"},  // łódź / ŁÓDŹ
      {"\xC3\xBF", "\xC5\xB8"},                                  // ÿ / Ÿ
      {"\xCE\xBA\xCF\x89\xCE\xB4", "\xCE\x9A\xCE\xA9\xCE\x94"},  // κωδ / ΚΩΔ
      {"\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C",
       "\xD0\x9F\xD0\x90\xD0\xA0\xD0\x9E\xD0\x9B\xD0\xAC"},      // пароль / ПАРОЛЬ
      {std::string("\0\t\r\nsecret\x1F \n", 14), "SECRET"},
  };
  for (const auto& [a, b] : same) EXPECT_EQ(MakeStoreKey(a), MakeStoreKey(b)) << a;
  EXPECT_NE(MakeStoreKey("\xC5\xA1"), MakeStoreKey("s"));  // diacritics still count
  EXPECT_EQ(NormalizeStorePassword(" a\x7F "), "A\x7F");    // DEL is no blank
}

class StoreKeyStore : public test::StoreFixture {};

// A store keyed with a lower-case non-ASCII password opens with the password
// typed in capitals and surrounded by blanks.
TEST_F(StoreKeyStore, OpensWithThePasswordInOtherCase) {
  db.reset();
  const std::string setKey = MakeStoreKey("\xC5\xA1" "ifra \xD0\xB6");
  {
    TFixedKeyProvider current(Key());
    RekeyStore(Dir(), current, setKey);
  }
  TFixedKeyProvider typed(MakeStoreKey("\t\xC5\xA0" "IFRA \xD0\x96 "));
  EXPECT_NO_THROW({ TStoreDb opened(Dir(), typed); });
  TFixedKeyProvider other(MakeStoreKey("sifra \xD0\x96"));
  EXPECT_THROW({ TStoreDb opened(Dir(), other); }, EStoreWrongKey);
}
