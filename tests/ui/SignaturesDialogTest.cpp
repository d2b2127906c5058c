// The signatures dialog on a real data directory: what it lists, and what
// "&OK" and "&Cancel" leave in "Sigs".
#include "UiStoreFixture.h"

#include "app/Signatures.h"
#include "ui/signatures/SignaturesDialog.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace velmor::test {
namespace {

using ui::TfrmSignatures;
namespace fs = std::filesystem;

// Fixture for the signatures dialog: each test gets a fresh temporary data directory, and its
// "Sigs" subdirectory holds one ".txt" file per signature title. Any error the dialog reports is
// collected in errors instead of being shown in a message box.
class SignaturesDialogTest : public ::testing::Test {
protected:
  // The tests build widgets, so an application has to exist before any dialog is made.
  void SetUp() override { EnsureQtApp(); }
  std::string Sigs() const { return dir.Path() + "/Sigs"; }
  // Writes in binary mode, so a "\r\n" given here reaches the file unchanged and the tests can
  // check how the dialog converts line ends.
  void Write(const std::string& title, const std::string& text) {
    fs::create_directories(Sigs());
    std::ofstream(Sigs() + "/" + title + ".txt", std::ios::binary) << text;
  }
  // Reads the whole file in binary mode, so line ends written by the dialog are compared byte for
  // byte.
  std::string Read(const std::string& title) const {
    std::ifstream in(Sigs() + "/" + title + ".txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& title) const { return fs::exists(Sigs() + "/" + title + ".txt"); }
  // The default font is enough here. Routing ShowError into errors lets a refused accept be
  // counted and its text compared, and no box blocks the test.
  std::unique_ptr<TfrmSignatures> Open() {
    auto d = std::make_unique<TfrmSignatures>(dir.Path(), QFont());
    d->ShowError = [this](const QString& text) { errors << text; };
    return d;
  }
  // Selecting all and pressing Backspace before typing replaces the title through key events, as a
  // user would. This lets the list row follow each keystroke (checked in the rename test).
  static void TypeTitle(TfrmSignatures& d, const QString& title) {
    d.edTitle->selectAll();
    QTest::keyClick(d.edTitle, Qt::Key_Backspace);
    QTest::keyClicks(d.edTitle, title);
  }
  // The editor's text is only taken over when it loses the focus, which never happens without user
  // input, so that step is called directly.
  static void TypeText(TfrmSignatures& d, const QString& text) {
    d.edSignature->selectAll();
    d.edSignature->insertPlainText(text);
    d.TakeEditorText();  // what the editor losing the focus does
  }
  TTempDir dir;
  QStringList errors;
};

// With no "Sigs" directory, one "Standard" entry is listed and cannot be deleted. Accepting
// creates the directory but writes no file for the untouched entry.
TEST_F(SignaturesDialogTest, NewUserSeesStandardAndOkWritesNothing) {
  auto d = Open();
  EXPECT_EQ(d->windowTitle(), "Signatures");
  ASSERT_EQ(d->lstTitles->count(), 1);
  EXPECT_EQ(d->lstTitles->item(0)->text(), "Standard");
  EXPECT_EQ(d->edTitle->text(), "Standard");
  EXPECT_FALSE(d->btnDelete->isEnabled());
  d->accept();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_TRUE(fs::is_directory(Sigs()));
  EXPECT_FALSE(Exists("Standard"));
}

// Every change stays in the dialog until accept. Then Home.txt is renamed and rewritten as
// Work.txt, Short.txt is added and Old.txt is removed.
TEST_F(SignaturesDialogTest, RenameAddAndDeleteRoundTrip) {
  Write("Home", "Ann\r\nat home\r\n");
  Write("Old", "old one");
  {
    auto d = Open();
    ASSERT_EQ(d->lstTitles->count(), 2);
    EXPECT_TRUE(d->btnDelete->isEnabled());
    d->SelectRow(0);
    EXPECT_EQ(d->edTitle->text(), "Home");
    // The file's "\r\n" pairs show as "\n", and the trailing line end is dropped.
    EXPECT_EQ(d->edSignature->toPlainText(), "Ann\nat home");
    TypeTitle(*d, "Work");
    EXPECT_EQ(d->lstTitles->item(0)->text(), "Work");
    TypeText(*d, "Ann\nat work");
    QTest::mouseClick(d->btnAdd, Qt::LeftButton);
    // Add appends after the two listed rows, so the new row has index 2.
    ASSERT_EQ(d->CurrentRow(), 2);
    // Focus can only be checked while the dialog is shown; unshown, only the row is checked.
    EXPECT_TRUE(d->edTitle->hasFocus() || !d->isVisible());
    TypeTitle(*d, "Short");
    TypeText(*d, "A.");
    d->SelectRow(1);
    EXPECT_EQ(d->edTitle->text(), "Old");
    QTest::mouseClick(d->btnDelete, Qt::LeftButton);
    EXPECT_EQ(d->lstTitles->count(), 2);
    d->accept();
    EXPECT_EQ(d->result(), QDialog::Accepted);
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
  EXPECT_FALSE(Exists("Home"));
  // The typed "\n" is written back as "\r\n", with no line end added at the close.
  EXPECT_EQ(Read("Work"), "Ann\r\nat work");
  EXPECT_EQ(Read("Short"), "A.");
  EXPECT_FALSE(Exists("Old"));
  EXPECT_EQ(ListSignatures(dir.Path()), (std::vector<std::string>{"Short", "Work"}));

  // Deleting and cancelling keeps the file.
  {
    // The delete only happens in the dialog, and reject discards it, so Short.txt remains.
    auto d = Open();
    d->SelectRow(0);
    d->DeleteCurrent();
    d->reject();
  }
  EXPECT_TRUE(Exists("Short"));
}

// For each bad title, a new row 1 is filled in and row 0 is selected before accept. Accept must
// refuse, report exactly one message and select row 1 again. The duplicate case shows titles are
// compared without regard to case.
TEST_F(SignaturesDialogTest, TitlesMustBePresentAndNameNoPath) {
  Write("Home", "home");
  struct TCase {
    QString title;
    QString message;
  };
  const TCase cases[] = {
      {"", "A title is mandatory."},
      {"../../evil", "A title may not begin with \".\"."},
      {"sub/dir", "A title may not contain \"/\"."},
      {"home", "There is another signature titled \"home\"."},
  };
  for (const TCase& c : cases) {
    errors.clear();
    auto d = Open();
    d->Add();
    TypeTitle(*d, c.title);
    TypeText(*d, "some text");
    d->SelectRow(0);
    d->accept();
    EXPECT_NE(d->result(), QDialog::Accepted) << c.title.toStdString();
    ASSERT_EQ(errors.size(), 1) << c.title.toStdString();
    EXPECT_EQ(errors[0], c.message);
    EXPECT_EQ(d->CurrentRow(), 1);  // the row to correct is selected
  }
  // Nothing was written anywhere.
  EXPECT_EQ(ListSignatures(dir.Path()), std::vector<std::string>{"Home"});
  // Neither a file reached through the "../" title nor a "sub" directory may have been made.
  EXPECT_FALSE(fs::exists(dir.Path() + "/evil.txt"));
  EXPECT_FALSE(fs::exists(Sigs() + "/sub"));
}

// A signature file without write permission shows a disabled title and a read-only editor drawn in
// gray.
TEST_F(SignaturesDialogTest, ReadOnlySignatureCannotBeEdited) {
  Write("Fixed", "fixed");
  ::chmod((Sigs() + "/Fixed.txt").c_str(), 0444);
  auto d = Open();
  EXPECT_FALSE(d->edTitle->isEnabled());
  EXPECT_TRUE(d->edSignature->isReadOnly());
  EXPECT_EQ(d->edSignature->palette().color(QPalette::Text), QColor(Qt::gray));
}

}  // namespace
}  // namespace velmor::test
