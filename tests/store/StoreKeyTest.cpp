#include "store/StoreKey.h"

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
