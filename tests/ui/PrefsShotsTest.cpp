// Pictures of the preferences pages, the change-password dialog and the
// users dialog, for looking at them: saved only when VELMOR_SHOT_DIR names a
// directory (run under Xvfb, e.g.
//   VELMOR_SHOT_DIR=/tmp/shots xvfb-run -a test_ui --gtest_filter='PrefsShots*').
#include "Shots.h"

#include "app/Cfg.h"
#include "app/StorePassword.h"
#include "ui/prefs/ChangePasswordDialog.h"
#include "ui/prefs/PrefsDialog.h"
#include "ui/prefs/UsersDialog.h"

#include <QDir>
#include <QLineEdit>
#include <QTabWidget>

namespace velmor::test {
namespace {


class PrefsShotsTest : public UiStoreFixture {
protected:
  void SetUp() override { VELMOR_SKIP_WITHOUT_SHOTS(); }
  void Save(QWidget& w, const QString& name) { SaveShot(w, "prefs-" + name); }
  TTempDir tmp;
};

TEST_F(PrefsShotsTest, EveryPageAndDialog) {
  TCfg cfg(tmp.Path());
  cfg.Load();
  cfg.DeskTop.AppTitle = "Home";
  ui::prefs::TfrmConfig prefs(cfg, {"Ann Example <ann@example.org>", "Work"});
  for (int i = 0; i < prefs.Pages().count(); ++i) {
    prefs.Pages().setCurrentIndex(i);
    Save(prefs, QStringLiteral("page%1").arg(i + 1));
  }

  TStorePasswordSource source;
  ui::prefs::TChangePasswordDialog password(Dbi().DTMain.Directory(), source);
  password.NewPassword().setText("secret");
  Save(password, "password");

  TCurrentUser current{{}, tmp.Path() + "/Data/", true, true};
  ui::prefs::TFrmUsers users(tmp.Path() + "/", current);
  users.AddUser();
  users.Name().setText("Bob <b>Builder</b>");
  users.DataDir().setText(QString::fromStdString(tmp.Path() + "/Users/Bob/"));
  users.AddUser();
  Save(users, "users");
}

}  // namespace
}  // namespace velmor::test
