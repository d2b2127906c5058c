// Changing the store password while the data module is open.
#include "app/StorePasswordChange.h"

#include "DbiFixture.h"
#include "store/FieldNames.h"

#include <thread>

namespace velmor::test {
namespace {

class PasswordChangeTest : public DbiFixture {};

TEST_F(PasswordChangeTest, AllConnectionsReopenWithTheNewKeyAndNothingIsLost) {
  const int64_t mail = AddMail(kInFolderKey, "kept", true);
  dbi->Close();  // the fixture's module uses a fixed key; use the password source instead
  TStorePasswordSource source;
  TDBI live(center, gui, source, cfg);
  ASSERT_EQ(live.Open(Dir()), TDBI::TOpenResult::Opened);
  ASSERT_TRUE(live.RecentlyReceived().Add(mail));
  int stopped = 0;
  live.StopBackgroundWork = [&] { ++stopped; };

  TChangePasswordResult r = ChangeOpenStorePassword(live, source, "", "Secret", "secret ");
  EXPECT_TRUE(r.Ok()) << r.text;
  EXPECT_EQ(stopped, 1);
  ASSERT_TRUE(live.IsOpen());
  EXPECT_TRUE(live.RecentlyReceived().Contains(mail));
  ASSERT_TRUE(live.TblEMail.Locate(mail));
  EXPECT_EQ(live.TblEMail.FieldByName(fld::Subject).AsString(), "kept");

  // A background connection opens with the remembered password, asking nothing.
  bool asked = false;
  source.SetAsker([&] {
    asked = true;
    return std::optional<std::string>();
  });
  std::thread worker([&] {
    live.DTFind.SetActive(true);
    live.DTFind.SetActive(false);
  });
  worker.join();
  EXPECT_FALSE(asked);

  // A wrong current password changes nothing and the store stays open.
  r = ChangeOpenStorePassword(live, source, "wrong", "x", "x");
  EXPECT_EQ(r.kind, TChangePasswordResult::TKind::WrongCurrentPassword);
  EXPECT_TRUE(live.IsOpen());
  live.Close();

  // The old key no longer opens the store; the new one (typed in upper case) does.
  TFixedKeyProvider old(MakeStoreKey(""));
  TDBI withOld(center, gui, old, cfg);
  EXPECT_EQ(withOld.Open(Dir()), TDBI::TOpenResult::Cancelled);
  TFixedKeyProvider fresh(MakeStoreKey("SECRET"));
  TDBI withNew(center, gui, fresh, cfg);
  EXPECT_EQ(withNew.Open(Dir()), TDBI::TOpenResult::Opened);
}

}  // namespace
}  // namespace velmor::test
