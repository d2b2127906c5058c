// What the error dialog shows for an exception: the program's own carry
// caption, explanation and (when asked for) the details with "[None]" for
// missing data; any other exception shows "Error", its message and its type.
// Texts are plain: markup in a message is shown as it stands.
#include "UiStoreFixture.h"

#include "platform/EVelmor.h"
#include "ui/start/ErrorDialog.h"

#include <QGroupBox>
#include <QLabel>

namespace velmor::test {
namespace {

TEST(StartErrorDialogTest, ReportsOwnAndForeignExceptions) {
  const ui::TErrorReport own = ui::ErrorReportFor(ETreeOutOfSynch("Locate", "TblLstEMail"));
  EXPECT_EQ(own.caption, "Database is not responding correctly");
  EXPECT_EQ(own.explanation, "The database is not responding in a correct manner. Restart immediately");
  EXPECT_TRUE(own.details);
  EXPECT_EQ(own.raiser, "TblLstEMail");
  EXPECT_EQ(own.className, "ETreeOutOfSynch");
  EXPECT_EQ(own.method, "Locate");
  EXPECT_EQ(own.count, "[None]");

  const ui::TErrorReport plain = ui::ErrorReportFor(EVelmor("Title", "Why"));
  EXPECT_FALSE(plain.details);

  const ui::TErrorReport foreign = ui::ErrorReportFor(std::out_of_range("<b>index</b> 7"));
  EXPECT_EQ(foreign.caption, "Error");
  EXPECT_EQ(foreign.explanation, "<b>index</b> 7");
  EXPECT_EQ(foreign.className, "std::out_of_range");
}

TEST(StartErrorDialogTest, ShowsTextsAsPlainText) {
  EnsureQtApp();
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs a widget application";
  ui::TErrorDialog dialog(ui::ErrorReportFor(std::runtime_error("<i>folder</i> & co")));
  EXPECT_EQ(dialog.windowTitle(), "Error");
  auto* text = dialog.findChild<QLabel*>(QStringLiteral("explanation"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
  EXPECT_EQ(text->text(), "<i>folder</i> & co");
  EXPECT_NE(dialog.findChild<QGroupBox*>(QStringLiteral("details")), nullptr);
}

}  // namespace
}  // namespace velmor::test
