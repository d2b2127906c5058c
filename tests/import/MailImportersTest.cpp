// The mailbox importers on their folder layouts: folder trees, folder
// creation, imports with counts, and names from foreign files that try to
// leave the mailbox directory.
#include "import/DbxBuilder.h"
#include "import/MbxImporters.h"
#include "import/OE5Importer.h"

#include "platform/Files.h"
#include "support/RawMessageRecorder.h"
#include "support/TestSupport.h"

#include <unistd.h>

namespace velmor::test {
namespace {

// Records the folders an import creates, giving keys from 100.
class TFolderRecorder final : public IImportFolders {
public:
  // Each created folder or bin takes the next key, starting at 100 and shared by both methods.
  // Each call is logged as a line that later checks compare.
  int64_t CreateFolder(const std::string& name, int64_t parent, int sortOrder) override {
    made.push_back(name + " in " + std::to_string(parent) + " at " + std::to_string(sortOrder));
    return next++;
  }
  int64_t CreateBin(const std::string& name, int64_t owner) override {
    made.push_back("bin " + name + " of " + std::to_string(owner));
    return next++;
  }
  std::vector<std::string> made;
  int64_t next = 100;
};

// The tree as "name[file](checked)" lines, indented by depth.
std::string Shape(const TImpFolderTree& tree) {
  std::string out;
  std::vector<std::pair<const TImpFolderNode*, int>> todo;
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) todo.push_back({&*it, 0});
  while (!todo.empty()) {
    auto [n, depth] = todo.back();
    todo.pop_back();
    out += std::string(2 * depth, ' ') + n->name;
    if (!n->rel.empty()) {
      std::string rel;
      for (const std::string& c : n->rel) rel += (rel.empty() ? "" : "/") + c;
      out += "[" + rel + "]";
    }
    out += n->checked ? "(x)\n" : "( )\n";
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) todo.push_back({&*it, depth + 1});
  }
  return out;
}

std::string Mbox(int count, const std::string& tag) {
  std::string out;
  for (int i = 1; i <= count; ++i)
    out += "From ???@??? Mon Jan 01 00:00:00 2001\r\nFrom: a@example.com\r\nSubject: " + tag + " " +
           std::to_string(i) + "\r\n\r\nbody\r\n";
  return out;
}

// Formats each folder result as "name -> store key: found/stored/unreadable/skipped".
std::vector<std::string> Counts(const TImportResult& r) {
  std::vector<std::string> out;
  for (const auto& f : r.folders)
    out.push_back(f.name + " -> " + std::to_string(f.folder) + ": " + std::to_string(f.found) + "/" +
                  std::to_string(f.stored) + "/" + std::to_string(f.unreadable) + "/" + std::to_string(f.skipped));
  return out;
}

TEST(CreateStoreFolders, IntoInAndIntoANewFolder) {
  auto tree = [] {
    TImpFolderTree t;
    TImpFolderNode& in = t.emplace_back();
    in.name = "In";
    in.checked = true;
    in.Add("A").Add("A1", false);
    in.Add("B", false).Add("B1");
    in.Add("C", false);
    TImpFolderNode& bin = t.emplace_back();
    bin.name = "Recycle bin";
    bin.checked = true;
    return t;
  };
  TImpFolderTree t = tree();
  TFolderRecorder into;
  // With into=true, "In" maps to the store's folder 1 and the bin to folder 2. A is created under
  // 1. B is unchecked but created because its child B1 is checked, and B1 goes under B's key 101.
  // C has nothing checked and gets data 0.
  EXPECT_EQ(TMailImporter::CreateStoreFolders(t, true, "", into), 4);  // In, A, B1, the bin
  // Sort orders fall by 10 for each folder created: 50, 40, 30.
  EXPECT_EQ(into.made, (std::vector<std::string>{"A in 1 at 50", "B in 1 at 40", "B1 in 101 at 30"}));
  EXPECT_EQ(t[0].data, 1);
  EXPECT_EQ(t[1].data, 2);
  EXPECT_EQ(t[0].children[2].data, 0);  // C counts not

  TImpFolderTree n = tree();
  TFolderRecorder fresh;
  // The new folder name is trimmed of spaces and created under 1 at sort order 0, taking key 100.
  // The other folders go under it, and the bin becomes "Imported: Recycle bin" owned by 100. That
  // gives keys 100 Imported, 101 A, 102 B, 103 B1 and 104 the bin.
  TMailImporter::CreateStoreFolders(n, false, "  Imported ", fresh);
  EXPECT_EQ(fresh.made, (std::vector<std::string>{"Imported in 1 at 0", "A in 100 at 50", "B in 100 at 40",
                                                  "B1 in 102 at 30", "bin Imported: Recycle bin of 100"}));
  EXPECT_EQ(n[1].data, 104);
}

TEST(EudoraImporter, CorpusFolderTreeAndMessages) {
  VELMOR_REQUIRE_SHARED();
  TEudoraMailImporter importer(nullptr);
  std::string dir = SharedDir() + "/corpora/eudora/win-7.1";
  // The path is given with a trailing slash, but the item's path comes back without it.
  ASSERT_TRUE(importer.AddMailbox(dir + "/", true));  // finds Eudora.ini in any case
  EXPECT_EQ(importer.Item(0).path, dir);
  EXPECT_EQ(importer.Item(0).name, "Eudora Test");
  EXPECT_EQ(importer.Item(0).account, "eudtest@mailboxes.arlut.utexas.edu");
  TImpFolderTree tree;
  importer.BuildFolderTree(dir, tree, "Imported", true);
  // Trash.mbx becomes the recycle bin and starts unchecked, so it is missing from the counts
  // below.
  EXPECT_EQ(Shape(tree), "In[In.mbx](x)\n  Out[Out.mbx](x)\n  Junk[Junk.mbx](x)\nRecycle bin[Trash.mbx]( )\n");
  TFolderRecorder folders;
  TMailImporter::CreateStoreFolders(tree, true, "", folders);
  TRecorder store;
  TImportControl control;
  TImportResult r = importer.ImportFolders(tree, store, control);
  // Into the store: In maps to 1, Out gets key 100 and Junk gets 101.
  EXPECT_EQ(Counts(r), (std::vector<std::string>{"In -> 1: 5/5/0/0", "Out -> 100: 0/0/0/0", "Junk -> 101: 0/0/0/0"}));
  ASSERT_EQ(store.calls.size(), 5u);
  EXPECT_FALSE(store.calls[0].unread);
}

// Eudora for the Mac: no descmap.pce, files without extension, lines ended
// by CR alone, resource forks beside the mailboxes.
TEST(EudoraImporter, MacCorpusFolder) {
  VELMOR_REQUIRE_SHARED();
  TEudoraMailImporter importer(nullptr);
  TImpFolderTree tree;
  // Without descmap.pce, the folders are read from the files in the directory, so the order
  // differs from the Windows corpus: Junk comes before Out.
  importer.BuildFolderTree(SharedDir() + "/corpora/eudora/mac-6.2.4/Mail Folder", tree, "Imported", true);
  EXPECT_EQ(Shape(tree), "In[In](x)\n  Junk[Junk](x)\n  Out[Out](x)\nRecycle bin[Trash]( )\n");
  TFolderRecorder folders;
  TMailImporter::CreateStoreFolders(tree, true, "", folders);
  TRecorder store;
  TImportControl control;
  EXPECT_EQ(Counts(importer.ImportFolders(tree, store, control)),
            (std::vector<std::string>{"In -> 1: 5/5/0/0", "Junk -> 100: 0/0/0/0", "Out -> 101: 0/0/0/0"}));
  ASSERT_EQ(store.calls.size(), 5u);
  // Lines ended by CR alone must still be split. Many lines show the message was not kept as one
  // line.
  EXPECT_GT(store.calls[0].lines.size(), 10u);  // split into lines, not one long line
}

// The entries Up, Abs, Back and Dots, which point outside the box or at "..", are dropped from the
// tree. The two symlinks stay in the tree, but they must yield nothing.
TEST(EudoraImporter, DescmapNamesStayInsideTheMailbox) {
  TTempDir tmp;
  std::string box = tmp.File("box"), outside = tmp.File("outside");
  MakeDirectories(box + "/Real.fol", 0700);
  MakeDirectories(outside, 0700);
  WriteFile(outside + "/secret.mbx", Mbox(1, "secret"));
  WriteFile(outside + "/descmap.pce", "Secret,secret.mbx,S,N\r\n");
  WriteFile(box + "/descmap.pce",
            "In,In.mbx,S,Y\r\nUp,../outside/secret.mbx,S,N\r\nAbs,/etc/passwd,S,N\r\nBack,..\\x.mbx,S,N\r\n"
            "Dots,..,F,N\r\nLinkDir,Link.fol,F,N\r\nLinkFile,link.mbx,S,N\r\nReal,Real.fol,F,N\r\n");
  WriteFile(box + "/In.mbx", Mbox(2, "in"));
  WriteFile(box + "/Real.fol/descmap.pce", "Sub,Sub.mbx,S,N\r\n");
  WriteFile(box + "/Real.fol/Sub.mbx", Mbox(1, "sub"));
  ASSERT_EQ(::symlink(outside.c_str(), (box + "/Link.fol").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/secret.mbx").c_str(), (box + "/link.mbx").c_str()), 0);
  TEudoraMailImporter importer(nullptr);
  TImpFolderTree tree;
  importer.BuildFolderTree(box, tree, "Imported", true);
  EXPECT_EQ(Shape(tree),
            "In[In.mbx](x)\n  LinkDir[Link.fol](x)\n  LinkFile[link.mbx](x)\n  Real[Real.fol](x)\n"
            "    Sub[Real.fol/Sub.mbx](x)\nRecycle bin( )\n");
  TFolderRecorder folders;
  TMailImporter::CreateStoreFolders(tree, true, "", folders);
  TRecorder store;
  TImportControl control;
  TImportResult r = importer.ImportFolders(tree, store, control);
  // The link to a file outside is not opened; nothing of "outside" is read.
  EXPECT_EQ(Counts(r), (std::vector<std::string>{"In -> 1: 2/2/0/0", "Sub -> 103: 1/1/0/0"}));
}

TEST(NetscapeImporter, CorpusFolders) {
  VELMOR_REQUIRE_SHARED();
  TNetscapeMailImporter importer(nullptr);
  TImpFolderTree tree;
  // The corpus "In" has no file of its own; only the two named mailboxes are imported, into keys
  // 100 and 101.
  importer.BuildFolderTree(SharedDir() + "/corpora/netscape-mozilla", tree, "Imported", true);
  EXPECT_EQ(Shape(tree), "In(x)\n  bugmail-1[bugmail-1](x)\n  migration[migration](x)\nRecycle bin( )\n");
  TFolderRecorder folders;
  TMailImporter::CreateStoreFolders(tree, true, "", folders);
  TRecorder store;
  TImportControl control;
  EXPECT_EQ(Counts(importer.ImportFolders(tree, store, control)),
            (std::vector<std::string>{"bugmail-1 -> 100: 1/1/0/0", "migration -> 101: 3/3/0/0"}));
}

// This box has an .msf index, a text file that is not a mailbox, an empty Trash, a ".sbd"
// directory of subfolders and an "evil.sbd" symlink that leads out of the box.
TEST(NetscapeImporter, FoldersWithDotsSubfoldersAndNoLinks) {
  TTempDir tmp;
  std::string box = tmp.File("Mail");
  MakeDirectories(box + "/lists.linux.sbd", 0700);
  MakeDirectories(tmp.File("elsewhere"), 0700);
  WriteFile(box + "/Inbox", Mbox(2, "in"));
  WriteFile(box + "/Inbox.msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->");
  WriteFile(box + "/Trash", "");
  WriteFile(box + "/lists.linux", Mbox(3, "lists"));
  WriteFile(box + "/lists.linux.sbd/kernel.org", Mbox(1, "kernel"));
  WriteFile(box + "/notes.txt", "not a mailbox\n");
  WriteFile(tmp.File("elsewhere/stolen"), Mbox(1, "stolen"));
  ASSERT_EQ(::symlink(tmp.File("elsewhere").c_str(), (box + "/evil.sbd").c_str()), 0);
  WriteFile(box + "/evil", "");
  TNetscapeMailImporter importer(nullptr);
  TImpFolderTree tree;
  importer.BuildFolderTree(box, tree, "Old mail", false);
  EXPECT_EQ(Shape(tree),
            "Old mail(x)\n  Inbox[Inbox](x)\n  evil[evil](x)\n  lists.linux[lists.linux](x)\n"
            "    kernel.org[lists.linux.sbd/kernel.org](x)\nOld mail:Recycle bin[Trash]( )\n");
  // Unchecking evil leaves it out of creation. The keys become 100 Old mail, 101 Inbox, 102
  // lists.linux and 103 kernel.org.
  tree[0].children[1].SetChecked(false);
  TFolderRecorder folders;
  EXPECT_EQ(TMailImporter::CreateStoreFolders(tree, false, "Old mail", folders), 4);
  TRecorder store;
  TImportControl control;
  EXPECT_EQ(Counts(importer.ImportFolders(tree, store, control)),
            (std::vector<std::string>{"Inbox -> 101: 2/2/0/0", "lists.linux -> 102: 3/3/0/0",
                                      "kernel.org -> 103: 1/1/0/0"}));
}

// PocoMail's layout: ".mbx" files, a ".d" list of deleted messages beside
// each, subfolders as directories.
TEST(PocoMailImporter, DeletedListSubfoldersAndStop) {
  TTempDir tmp;
  std::string box = tmp.File("Mail");
  MakeDirectories(box + "/Work", 0700);
  WriteFile(box + "/In.mbx", Mbox(6, "in"));
  WriteFile(box + "/In.d", "2\r\n5\r\n0\r\nx\r\n-3\r\n99\r\n");
  WriteFile(box + "/Trash.mbx", Mbox(1, "trash"));
  WriteFile(box + "/Sent.mbx", Mbox(1, "sent"));
  WriteFile(box + "/Work/Projects.mbx", Mbox(2, "projects"));
  TPocoMailImporter importer(nullptr);
  TImpFolderTree tree;
  importer.BuildFolderTree(box, tree, "Imported", true);
  EXPECT_EQ(Shape(tree),
            "In[In.mbx](x)\n  Sent[Sent.mbx](x)\n  Work(x)\n    Projects[Work/Projects.mbx](x)\n"
            "Recycle bin[Trash.mbx]( )\n");
  // Checking the bin makes it import into the store's folder 2.
  tree[1].checked = true;
  TFolderRecorder folders;
  EXPECT_EQ(TMailImporter::CreateStoreFolders(tree, true, "", folders), 5);
  TRecorder store;
  TImportControl control;
  // Of In's 6 messages, 2 are skipped as deleted. Sent gets 100, Work 101 and Projects 102.
  EXPECT_EQ(Counts(importer.ImportFolders(tree, store, control)),
            (std::vector<std::string>{"In -> 1: 6/4/0/2", "Sent -> 100: 1/1/0/0", "Projects -> 102: 2/2/0/0",
                                      "Recycle bin -> 2: 1/1/0/0"}));
  std::vector<std::string> subjects;
  // The first four store calls are In's stored messages, so their subjects show which numbers were
  // skipped.
  for (size_t i = 0; i < 4; ++i)
    for (const std::string& line : store.calls[i].lines)
      if (line.starts_with("Subject:")) subjects.push_back(line);
  EXPECT_EQ(subjects, (std::vector<std::string>{"Subject: in 1", "Subject: in 3", "Subject: in 4", "Subject: in 6"}));

  // A raised stop flag ends the run before the next message.
  std::atomic<bool> stop{false};
  TImportControl stopping;
  stopping.stop = &stop;
  TRecorder few;
  // The stop flag is raised when Sent's status appears. Only In's four messages get stored before
  // the run ends.
  stopping.status = [&](const std::string& text) {
    if (text == "Importing Sent") stop = true;
  };
  TImportResult r = importer.ImportFolders(tree, few, stopping);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(few.calls.size(), 4u);
}

// Folders.dbx with a folder before its parent, an inbox child, and records
// the tree must leave out.
TEST(OE5Importer, FoldersInAnyOrderAndUnreadableMessagesCounted) {
  TTempDir tmp;
  std::string root = tmp.File("store");
  MakeDirectories(root, 0700);
  TDbxBuilder list(true);
  // The data holds "file\0name\0". 0x03 points at the file name at offset 0, and 0x02 points at
  // the name just past its NUL. A negative parent leaves out the 0x81 attribute.
  auto folder = [&list](int id, int parent, const std::string& file, const std::string& name) {
    std::string data = file + std::string(1, '\0') + name + std::string(1, '\0');
    std::vector<std::pair<uint8_t, uint32_t>> attrs{{0x80, static_cast<uint32_t>(id)},
                                                     {0x03, 0},
                                                     {0x02, static_cast<uint32_t>(file.size() + 1)}};
    if (parent >= 0) attrs.push_back({0x81, static_cast<uint32_t>(parent)});
    return list.Record(attrs, data);
  };
  // Evil names a file outside the store. Orphan has no parent attribute, and Lost has a parent
  // that is not in the list. All three must be left out of the tree.
  std::vector<std::pair<uint32_t, uint32_t>> entries = {
      {folder(21, 20, "Sub.dbx", "Sub"), 0},          // its parent comes later
      {folder(20, 1, "Projects.dbx", "Projects"), 0},
      {folder(4, 1, "Inbox.dbx", "Inbox"), 0},
      {folder(11, 4, "Lists.dbx", "Lists"), 0},
      {folder(12, 1, "../evil.dbx", "Evil"), 0},
      {folder(13, -1, "Orphan.dbx", "No parent"), 0},
      {folder(14, 99, "Lost.dbx", "Parent missing"), 0},
  };
  list.SetHeader(static_cast<int32_t>(entries.size()), list.Node(0, entries));
  WriteFile(root + "/Folders.dbx", list.Image());
  TDbxBuilder inbox;
  uint32_t a = inbox.Record({{0x84, inbox.Block("Subject: one\r\n\r\nfirst")}});
  // A block beyond the end of the file and a record without text are both counted as unreadable,
  // giving 4/2/2/0.
  uint32_t bad = inbox.Record({{0x84, 0x7FFFFF}});
  uint32_t none = inbox.Record({{0x01, 1}});
  // "\r\r" ends lines with CR alone, which the importer must split like CRLF, as checked at the
  // end.
  uint32_t b = inbox.Record({{0x84, inbox.Block("Subject: two\r\rsecond\n")}});
  inbox.SetHeader(4, inbox.Node(0, {{a, 0}, {bad, 0}, {none, 0}, {b, 0}}));
  WriteFile(root + "/Inbox.dbx", inbox.Image());
  WriteFile(root + "/Sub.dbx", TDbxBuilder::Messages({"Subject: s\r\n\r\nx"}));

  TOE5MailImporter importer(nullptr);
  TImpFolderTree tree;
  importer.BuildFolderTree(root, tree, "Imported", true);
  // With into=true the Inbox becomes "In", and folders whose parent is 1 are placed under it next
  // to Lists.
  EXPECT_EQ(Shape(tree), "In[Inbox.dbx](x)\n  Projects[Projects.dbx](x)\n    Sub[Sub.dbx](x)\n  Lists[Lists.dbx](x)\n");
  importer.BuildFolderTree(root, tree, "Imported", false);
  EXPECT_EQ(Shape(tree),
            "Imported(x)\n  Inbox[Inbox.dbx](x)\n    Lists[Lists.dbx](x)\n  Projects[Projects.dbx](x)\n"
            "    Sub[Sub.dbx](x)\n");
  TFolderRecorder folders;
  // The keys are 100 Imported, 101 Inbox, 102 Lists, 103 Projects and 104 Sub. Lists.dbx and
  // Projects.dbx are not written, so they have no count line.
  TMailImporter::CreateStoreFolders(tree, false, "Imported", folders);
  TRecorder store;
  TImportControl control;
  EXPECT_EQ(Counts(importer.ImportFolders(tree, store, control)),
            (std::vector<std::string>{"Inbox -> 101: 4/2/2/0", "Sub -> 104: 1/1/0/0"}));
  // Three messages are stored: two from the Inbox and one from Sub.
  ASSERT_EQ(store.calls.size(), 3u);
  EXPECT_EQ(store.calls[1].lines, (TStringList{"Subject: two", "", "second"}));
}

}  // namespace
}  // namespace velmor::test
