// The import wizard and the Import and Export menus on a real store: a
// mailbox imported through every page of the wizard lands in the folders it
// made and in the window's list; a run stopped halfway keeps exactly what it
// stored; mail exported to message files or an mbox file and imported again
// is the same mail. Names from the foreign mailbox stay inside the target.
#include "ShowFolder.h"
#include "UiStoreFixture.h"

#include "contacts/Contacts.h"
#include "import/MailImporter.h"
#include "store/FolderMail.h"
#include "ui/FolderTreeModel.h"
#include "ui/MailListModel.h"
#include "ui/MainWindow.h"
#include "ui/import/FrmImportWizard.h"
#include "ui/import/ImportMenus.h"
#include "ui/lists/SupportList.h"
#include "ui/lists/SupportListModel.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <set>

namespace velmor::test {
namespace {

namespace fs = std::filesystem;

// An mbox file of count small messages ("Message <i>" from ann@example.org).
void WriteMbox(const std::string& path, int count, const std::string& subjectPrefix = "Message ") {
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < count; ++i) {
    out << "From ann@example.org Mon Jan  6 10:00:00 2020\n"
        << "From: Ann Example <ann@example.org>\n"
        << "To: bob@example.org\n"
        << "Subject: " << subjectPrefix << i << "\n"
        << "Date: Mon, 6 Jan 2020 10:00:00 +0000\n"
        << "Message-ID: <m" << i << "@example.org>\n\n"
        << "Body of message " << i << ".\nSecond line.\n\n";
  }
}

class ImportWizardTest : public UiStoreFixture {
protected:
  void SetUp() override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      GTEST_SKIP() << "needs a widget application (run this test on its own)";
    dir = tmp.Path() + "/Mail";
    fs::create_directories(dir);
  }

  // The parent of a folder as stored.
  static int64_t ParentOf(int64_t folder) {
    TStoreStatement st(Dbi().DTMain.Db(), "SELECT ParentKey FROM main.Support WHERE RecKey = ?1");
    st.Bind(1, folder);
    return st.Step() ? st.Int(0) : -1;
  }

  static std::multiset<std::string> SubjectsOf(int64_t folder) {
    std::multiset<std::string> out;
    for (int64_t key : MailKeysOfFolder(Dbi().DTMain.Db(), folder)) {
      if (!Dbi().TblEMail.Locate(key)) continue;
      out.insert(Dbi().TblEMail.FieldByName(fld::Subject).AsString());
    }
    return out;
  }

  // A wizard that finds no mailbox of its own and is given dir by hand.
  std::unique_ptr<ui::TFrmImportWizard> MakeWizard() {
    auto w = std::make_unique<ui::TFrmImportWizard>(Dbi());
    w->Discover = [](const std::string&) { return std::vector<TMailImportDb>{}; };
    w->ChooseMailboxFile = [this](const QString&) { return QString::fromStdString(dir + "/prefs.js"); };
    w->ShowError = [this](const QString& text) { errors.append(text); };
    return w;
  }

  // Walks the wizard as a user would up to its import page: Netscape
  // Messenger, no mailbox found, dir added by hand, into a new folder.
  void WalkToImport(ui::TFrmImportWizard& w, const QString& newFolder) {
    ASSERT_EQ(w.CurrentPage(), ui::TFrmImportWizard::PnlIntro);
    w.NextButton().click();
    w.ImpTypes().setCurrentRow(1);  // "Netscape Messenger"
    w.NextButton().click();
    ASSERT_EQ(w.CurrentPage(), ui::TFrmImportWizard::PnlDB);
    EXPECT_EQ(w.Mailboxes().topLevelItemCount(), 0);
    EXPECT_FALSE(w.NextButton().isEnabled()) << "no mailbox, no next step";
    w.AddMailboxButton().click();
    ASSERT_EQ(w.Mailboxes().topLevelItemCount(), 1);
    EXPECT_EQ(w.Mailboxes().topLevelItem(0)->text(2).toStdString(), dir);
    ASSERT_TRUE(w.NextButton().isEnabled());
    w.NextButton().click();
    ASSERT_EQ(w.CurrentPage(), ui::TFrmImportWizard::PnlFolders);
    w.IntoNewButton().setChecked(true);
    w.NewFolderName().clear();
    EXPECT_FALSE(w.NextButton().isEnabled()) << "a new folder needs a name";
    w.NewFolderName().setText(newFolder);
    ASSERT_TRUE(w.NextButton().isEnabled());
    w.NextButton().click();
    ASSERT_EQ(w.CurrentPage(), ui::TFrmImportWizard::PnlImport);
  }

  // The folder item named name among the wizard's tree (depth first).
  static QTreeWidgetItem* FolderItem(QTreeWidget& tree, const QString& name) {
    QList<QTreeWidgetItem*> todo;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) todo.append(tree.topLevelItem(i));
    while (!todo.isEmpty()) {
      QTreeWidgetItem* item = todo.takeFirst();
      if (item->text(0) == name) return item;
      for (int c = 0; c < item->childCount(); ++c) todo.append(item->child(c));
    }
    return nullptr;
  }

  TTempDir tmp;
  std::string dir;
  QStringList errors;
};

TEST_F(ImportWizardTest, ImportsTheCheckedFoldersOfAMailboxIntoANewFolder) {
  // The corpus mailbox as the Inbox of a Netscape-style mail directory, with
  // a folder beside it that the user leaves out and one with a subfolder.
  const std::string corpus = SharedDir().empty() ? "" : SharedDir() + "/corpora/mbox/eudora2unix-test1.mbox";
  if (corpus.empty() || !fs::exists(corpus))
    GTEST_SKIP() << "the shared corpora (corpora/mbox/eudora2unix-test1.mbox) are not present beside the checkout";
  fs::copy_file(corpus, dir + "/Inbox");
  WriteMbox(dir + "/Skipped", 2);
  WriteMbox(dir + "/Lists", 3, "List ");
  fs::create_directories(dir + "/Lists.sbd");
  WriteMbox(dir + "/Lists.sbd/Linux", 4, "Linux ");

  auto w = MakeWizard();
  WalkToImport(*w, "From Netscape");
  w->PreviousButton().click();
  QTreeWidgetItem* skipped = FolderItem(w->Folders(), "Skipped");
  QTreeWidgetItem* lists = FolderItem(w->Folders(), "Lists");
  ASSERT_TRUE(skipped && lists);
  ASSERT_TRUE(FolderItem(w->Folders(), "Linux"));
  // Unchecking a folder unchecks its subfolders; checking it again checks them.
  lists->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(FolderItem(w->Folders(), "Linux")->checkState(0), Qt::Unchecked);
  lists->setCheckState(0, Qt::Checked);
  EXPECT_EQ(FolderItem(w->Folders(), "Linux")->checkState(0), Qt::Checked);
  skipped->setCheckState(0, Qt::Unchecked);
  w->NextButton().click();

  EXPECT_FALSE(w->DoneButton().isEnabled());
  w->StartButton().click();
  EXPECT_TRUE(w->Running());
  EXPECT_FALSE(w->CancelButton().isEnabled());
  EXPECT_FALSE(w->PreviousButton().isEnabled());
  ASSERT_TRUE(ProcessUntil([&] { return !w->Running(); }, 120000));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_TRUE(w->DoneButton().isEnabled());
  EXPECT_FALSE(w->StartButton().isEnabled()) << "one run per wizard";
  EXPECT_EQ(w->StatusLabel().text().toStdString(),
            "Import completed. Press the Done button to close the EMail import wizard.");
  EXPECT_EQ(w->TotalBar().value(), w->TotalBar().maximum());

  // The new folder inside In holds Inbox and Lists (with Linux), not Skipped.
  std::map<std::string, TImportFolderResult> byName;
  for (const TImportFolderResult& r : w->Result().folders) byName[r.name] = r;
  ASSERT_TRUE(byName.count("Inbox") && byName.count("Lists") && byName.count("Linux"));
  EXPECT_FALSE(byName.count("Skipped"));
  const TImportFolderResult& inbox = byName["Inbox"];
  EXPECT_GT(inbox.found, 0u);
  EXPECT_EQ(inbox.stored + inbox.unreadable, inbox.found);
  EXPECT_EQ(MailKeysOfFolder(Db(), inbox.folder).size(), inbox.stored);
  EXPECT_EQ(SubjectsOf(byName["Linux"].folder),
            (std::multiset<std::string>{"Linux 0", "Linux 1", "Linux 2", "Linux 3"}));
  const int64_t top = ParentOf(inbox.folder);
  EXPECT_EQ(ParentOf(top), kInFolderKey);
  EXPECT_EQ(ParentOf(byName["Linux"].folder), byName["Lists"].folder);

  // The window shows the imported mail in its list, all of it read.
  ui::TMainWindow window(Signals());
  EXPECT_EQ(window.FolderModel().IndexOfKey(top).data().toString().toStdString(), "From Netscape");
  window.SelectFolder(inbox.folder);
  Settle();
  EXPECT_EQ(window.MailModel().Folder(), inbox.folder);
  EXPECT_EQ(static_cast<uint64_t>(Dbi().TblLstEMail.TotalCount()), inbox.stored);
  EXPECT_EQ(window.FolderModel().IndexOfKey(inbox.folder).data(ui::TFolderTreeModel::OwnUnreadRole).toLongLong(), 0);
}

TEST_F(ImportWizardTest, AStoppedRunKeepsExactlyWhatItStored) {
  WriteMbox(dir + "/Inbox", 20000);
  auto w = MakeWizard();
  int asked = 0;
  w->Confirm = [&](const QString& q) {
    ++asked;
    EXPECT_EQ(q.toStdString(), "Are you sure you want to stop importing ?");
    return asked > 1;  // the first time the user answers No
  };
  WalkToImport(*w, "Halfway");
  w->TryThread().setChecked(false);
  w->StartButton().click();
  EXPECT_EQ(w->StartButton().text().toStdString(), "Click here to stop the import");
  // Some mail is in, then the user stops.
  ASSERT_TRUE(ProcessUntil([&] { return w->CurrentBar().value() > 0; }, 120000));
  w->StartButton().click();
  EXPECT_TRUE(w->Running()) << "No keeps the import going";
  w->StartButton().click();
  ASSERT_TRUE(ProcessUntil([&] { return !w->Running(); }, 120000));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(w->StatusLabel().text().toStdString(), "Import stopped by user request");
  EXPECT_EQ(w->CurrentBar().value(), 0);
  EXPECT_EQ(w->TotalBar().value(), 0);
  EXPECT_TRUE(w->DoneButton().isEnabled());
  ASSERT_EQ(w->Result().folders.size(), 1u);
  const TImportFolderResult& r = w->Result().folders[0];
  EXPECT_TRUE(w->Result().stopped);
  EXPECT_LT(r.stored, 20000u);
  EXPECT_GT(r.stored, 0u);
  // What the run reports is what the store holds, each message whole: the
  // stored subjects are the first ones of the file, one per message.
  std::multiset<std::string> subjects = SubjectsOf(r.folder);
  ASSERT_EQ(subjects.size(), r.stored);
  EXPECT_EQ(std::set<std::string>(subjects.begin(), subjects.end()).size(), r.stored);
  for (uint64_t i = 0; i < r.stored; ++i) EXPECT_EQ(subjects.count("Message " + std::to_string(i)), 1u);
  EXPECT_GT(w->ProgressUpdates(), 0);
  RecordProperty("progress_updates", w->ProgressUpdates());
  RecordProperty("longest_progress_gap_ms", static_cast<int>(w->LongestProgressGapMs()));
}

TEST_F(ImportWizardTest, ForeignFolderNamesStayInsideTheMailbox) {
  // A descmap line of an Eudora mailbox naming a file outside its directory
  // is not offered; its text is shown as it is, never as markup.
  fs::create_directories(tmp.Path() + "/outside");
  WriteMbox(tmp.Path() + "/outside/secret.mbx", 1);
  WriteMbox(dir + "/In.mbx", 1);
  WriteMbox(dir + "/b.mbx", 1);
  std::ofstream(dir + "/descmap.pce") << "In,In.mbx,S,R\r\n<b>bold</b>,b.mbx,M,R\r\nEscape,../outside/secret.mbx,M,R\r\n";
  std::ofstream(dir + "/eudora.ini") << "[Settings]\r\nRealName=<i>Ann</i>\r\n";
  auto w = MakeWizard();
  w->ChooseMailboxFile = [this](const QString&) { return QString::fromStdString(dir + "/eudora.ini"); };
  w->NextButton().click();
  w->ImpTypes().setCurrentRow(2);  // "Eudora"
  w->NextButton().click();
  w->AddMailboxButton().click();
  ASSERT_EQ(w->Mailboxes().topLevelItemCount(), 1);
  EXPECT_EQ(w->Mailboxes().topLevelItem(0)->text(0).toStdString(), "<i>Ann</i>");
  w->NextButton().click();
  EXPECT_TRUE(FolderItem(w->Folders(), "<b>bold</b>"));
  EXPECT_FALSE(FolderItem(w->Folders(), "Escape"));
  w->NextButton().click();
  w->StartButton().click();
  ASSERT_TRUE(ProcessUntil([&] { return !w->Running(); }, 60000));
  for (const TImportFolderResult& r : w->Result().folders)
    EXPECT_EQ(r.file.rfind(dir, 0), 0u) << r.file << " lies outside the mailbox";
  ASSERT_EQ(w->ResultList().topLevelItemCount(), static_cast<int>(w->Result().folders.size()));
}

class ImportMenusTest : public ImportWizardTest {
protected:
  void SetUp() override {
    ImportWizardTest::SetUp();
    if (IsSkipped()) return;
    window = std::make_unique<ui::TMainWindow>(Signals());
    menus = window->findChild<ui::TImportExportMenus*>();
    ASSERT_TRUE(menus);
    menus->ShowError = [this](const QString& text) { errors.append(text); };
  }
  void TearDown() override { window.reset(); }

  void ShowFolder(int64_t folder) { ShowFolderIn(*window, folder); }
  void SelectAll() {
    window->MailView().selectAll();
    Settle();
  }

  std::unique_ptr<ui::TMainWindow> window;
  ui::TImportExportMenus* menus = nullptr;
};

TEST_F(ImportMenusTest, ExportedMailImportsAgainAsTheSameMail) {
  const int64_t from = NewFolder("Export source");
  WriteMbox(dir + "/source.mbx", 3, "Same subject/");
  ShowFolder(from);
  menus->OpenFile = [&](const QString& title, const QString&, const QString&) {
    EXPECT_EQ(title.toStdString(), "Select MBX file to import");
    return QString::fromStdString(dir + "/source.mbx");
  };
  window->Action("ImportMbx").trigger();
  ASSERT_EQ(SubjectsOf(from).size(), 3u);
  EXPECT_EQ(window->MailModel().rowCount(), 3) << "the list is read again";

  // To one mbox file and back into another folder.
  SelectAll();
  const std::string mbox = dir + "/out.mbx";
  menus->SaveFile = [&](const QString& title, const QString&, const QString&) {
    EXPECT_EQ(title.toStdString(), "Export MBX file to");
    return QString::fromStdString(mbox);
  };
  window->Action("ExportMbx").trigger();
  ASSERT_TRUE(fs::exists(mbox));
  const int64_t viaMbox = NewFolder("Via mbox");
  ShowFolder(viaMbox);
  menus->OpenFile = [&](const QString&, const QString&, const QString&) { return QString::fromStdString(mbox); };
  window->Action("ImportMbx").trigger();
  EXPECT_EQ(SubjectsOf(viaMbox), SubjectsOf(from));

  // To message files: the subjects' slashes leave the proposals. The first
  // file is asked for (one that exists is refused and asked again, never
  // written over); the chosen directory and extension serve the others,
  // which are written without asking while their proposal is free.
  ShowFolder(from);
  SelectAll();
  const std::string keep = dir + "/keep.msg";
  std::ofstream(keep) << "not to be replaced";
  QStringList proposals;
  std::vector<std::string> answers;
  menus->SaveFile = [&](const QString& title, const QString& proposal, const QString&) {
    EXPECT_EQ(title.toStdString(), "Export EMail text file to");
    proposals.append(proposal);
    if (answers.empty()) return QString();
    std::string next = answers.front();
    answers.erase(answers.begin());
    return QString::fromStdString(next);
  };
  answers = {keep, dir + "/one.txt"};
  window->Action("ExportText").trigger();
  ASSERT_EQ(proposals.size(), 2);
  EXPECT_TRUE(proposals[0].startsWith("Same subject") && proposals[0].endsWith(".msg")) << proposals[0].toStdString();
  EXPECT_EQ(proposals[1], proposals[0]);
  EXPECT_EQ(errors.size(), 1) << "the existing file is refused";
  std::ifstream kept(keep);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not to be replaced");
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".txt") written.push_back(e.path().string());
  ASSERT_EQ(written.size(), 3u);
  // Again: the second mail's proposal exists now, so it is asked for; Cancel
  // ends the export.
  proposals.clear();
  answers = {dir + "/again.txt"};
  window->Action("ExportText").trigger();
  ASSERT_EQ(proposals.size(), 2);
  EXPECT_TRUE(proposals[1].startsWith(QString::fromStdString(dir + "/Same subject")) && proposals[1].endsWith(".txt"))
      << proposals[1].toStdString();
  const int64_t viaText = NewFolder("Via text");
  ShowFolder(viaText);
  menus->OpenFiles = [&](const QString& title, const QString&, const QString&) {
    EXPECT_EQ(title.toStdString(), "Select EMail text files to import");
    QStringList files;
    for (const std::string& f : written) files.append(QString::fromStdString(f));
    return files;
  };
  window->Action("ImportText").trigger();
  EXPECT_EQ(SubjectsOf(viaText), SubjectsOf(from));
  EXPECT_EQ(errors.size(), 1);
}

TEST_F(ImportMenusTest, MenusFollowTheKindOfFolderAndTheWizardFillsTheList) {
  QMenu* import = window->findChild<QMenu*>(QStringLiteral("ImportMenu"));
  QMenu* exportMenu = window->findChild<QMenu*>(QStringLiteral("ExportMenu"));
  ASSERT_TRUE(import && exportMenu);
  const int64_t contacts = CreateSupportFolder(Db(), rtContactsFolder, "Import contacts", kInFolderKey);
  // In a contacts folder only the vCard entries show; in the others only the rest.
  auto shown = [](QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions())
      if (a->isVisible() && !a->isSeparator()) texts << a->text();
    return texts;
  };
  ShowFolder(contacts);
  EXPECT_TRUE(import->isEnabled());
  EXPECT_EQ(shown(import), QStringList{"v&Cards..."});
  EXPECT_EQ(shown(exportMenu), QStringList{"v&Cards..."});
  EXPECT_FALSE(window->Action("ImportWizard").isEnabled());
  ShowFolder(kRulesFolderKey);
  EXPECT_FALSE(import->isEnabled());
  ShowFolder(kInFolderKey);
  EXPECT_TRUE(import->isEnabled());
  EXPECT_TRUE(exportMenu->isEnabled());
  EXPECT_EQ(shown(import), (QStringList{"EMail import Wizard...", "&EMail Text files...", "Text based &MBX file..."}));
  EXPECT_FALSE(window->Action("ImportVCards").isEnabled());

  // The wizard from the menu: its new folder appears in the folder tree.
  WriteMbox(dir + "/Inbox", 5);
  menus->RunWizard = [this](ui::TFrmImportWizard& w) {
    w.Discover = [](const std::string&) { return std::vector<TMailImportDb>{}; };
    w.ChooseMailboxFile = [this](const QString&) { return QString::fromStdString(dir + "/Inbox"); };
    WalkToImport(w, "Wizard folder");
    w.StartButton().click();
    ASSERT_TRUE(ProcessUntil([&] { return !w.Running(); }, 60000));
    w.DoneButton().click();
  };
  window->Action("ImportWizard").trigger();
  EXPECT_EQ(window->CurrentFolder(), kInFolderKey);
  bool found = false;
  for (const QModelIndex& i : window->FolderModel().match(window->FolderModel().index(0, 0), Qt::DisplayRole,
                                                          QStringLiteral("Wizard folder"), 1,
                                                          Qt::MatchRecursive | Qt::MatchExactly))
    found = i.isValid();
  EXPECT_TRUE(found) << "the folder list was read again";
}

TEST_F(ImportMenusTest, ExportedVCardsImportAgainAsTheSameContacts) {
  const int64_t from = CreateSupportFolder(Db(), rtContactsFolder, "Card source", kInFolderKey);
  const int64_t into = CreateSupportFolder(Db(), rtContactsFolder, "Card target", kInFolderKey);
  TMTable contacts(Db(), TStoreFile::Support, rtContact, rtContact);
  DeclareContactFields(contacts);
  contacts.OpenUnpositioned();
  for (const auto& [name, address] : {std::pair{"Jo/Smith", "jo@example.org"}, std::pair{"Jo/Smith", "jo2@example.org"},
                                      std::pair{"Al Brown", "al@example.org"}}) {
    int64_t key = 0;
    TVCard card;
    card.Identification.Name.GivenName = address;  // tells the two "Jo/Smith" apart when read back
    ASSERT_TRUE(SaveContact(contacts, key, from, {name, address, "555 1234", ""}, card));
  }
  ShowFolder(from);
  ui::lists::TSupportList& list = window->ContactsList();
  ASSERT_EQ(list.Model().rowCount(), 3);
  list.View().selectAll();
  Settle();

  // The first file is asked for (an existing one is refused, never written
  // over); the second "Jo/Smith" proposal exists then and is asked for too.
  const std::string keep = dir + "/keep.vcf";
  std::ofstream(keep) << "not to be replaced";
  QStringList proposals;
  std::vector<std::string> answers = {keep, dir + "/first.vcf", dir + "/second.vcf"};
  menus->SaveFile = [&](const QString& title, const QString& proposal, const QString& filter) {
    EXPECT_EQ(title.toStdString(), "Export vCard text file to");
    EXPECT_TRUE(filter.startsWith("vCard files (*.vcf)")) << filter.toStdString();
    proposals.append(proposal);
    if (answers.empty()) return QString();
    std::string next = answers.front();
    answers.erase(answers.begin());
    return QString::fromStdString(next);
  };
  window->Action("ExportVCards").trigger();
  EXPECT_EQ(errors.size(), 1) << "the existing file is refused";
  std::ifstream kept(keep);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not to be replaced");
  ASSERT_GE(proposals.size(), 2);
  EXPECT_FALSE(proposals[0].contains('/')) << "the name's slash leaves the proposal: " << proposals[0].toStdString();
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".vcf" && e.path() != keep) written.push_back(e.path().string());
  ASSERT_EQ(written.size(), 3u);

  ShowFolder(into);
  menus->OpenFiles = [&](const QString& title, const QString&, const QString&) {
    EXPECT_EQ(title.toStdString(), "Select vCard files to import");
    QStringList files;
    for (const std::string& f : written) files.append(QString::fromStdString(f));
    return files;
  };
  window->Action("ImportVCards").trigger();
  ASSERT_TRUE(ProcessUntil([&] { return list.Model().rowCount() == 3; }));
  QStringList got;
  for (int r = 0; r < 3; ++r)
    got << list.Model().index(r, 0).data().toString() + " " + list.Model().index(r, 1).data().toString();
  got.sort();
  EXPECT_EQ(got, (QStringList{"Al Brown al@example.org", "Jo/Smith jo2@example.org", "Jo/Smith jo@example.org"}));
  EXPECT_EQ(errors.size(), 1);
}

}  // namespace
}  // namespace velmor::test
