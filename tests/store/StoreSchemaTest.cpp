// Creating, opening, protecting and upgrading the store; the bins of folders.
#include "StoreFixture.h"

#include "platform/Files.h"
#include "store/FieldNames.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

using namespace velmor;
using namespace velmor::test;

namespace {

// Keeps the permission bits, including setuid, setgid and sticky, and drops the file type. If stat
// fails, a test failure is recorded and the zeroed struct yields 0.
unsigned Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Runs the sqlcipher shell on a file, with the key (if any) and the query on stdin.
TRunResult Sqlcipher(const std::string& file, const std::string& keyPragma, const std::string& query) {
  return RunProgram({"/usr/bin/sqlcipher", file}, keyPragma + query + "\n");
}

std::string KeyPragma(const std::string& key) {
  std::string quoted;
  // Doubling each single quote keeps the key inside the SQL string literal: a key a'b becomes
  // 'a''b'.
  for (char c : key) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return "PRAGMA key = '" + quoted + "';\n";
}

using StoreSchemaTest = StoreFixture;

TEST_F(StoreSchemaTest, CreatedStoreHasSystemFoldersPrivateFilesAndCurrentSchema) {
  EXPECT_EQ(Mode(Dir()), 0700u);
  EXPECT_EQ(Mode(db->FilePath()), 0600u);
  EXPECT_EQ(db->UserVersion(), CurrentStoreSchemaVersion());
  for (TStoreFile f : kAllStoreFiles) EXPECT_TRUE(db->TableExists(f)) << StoreTableName(f);
  // One file holds the store: the three tables' old files are never made.
  for (const char* gone : {"Support.dat", "Attachments.dat"}) EXPECT_FALSE(FileExists(Dir() + "/" + gone)) << gone;
  // The journal companions of an open store are as private as the store.
  EXPECT_EQ(Mode(Dir() + "/Mail.dat-wal"), 0600u);
  EXPECT_EQ(Mode(Dir() + "/Mail.dat-shm"), 0600u);
  for (const char* index : {"SupportPrimary", "ByAddSorter"}) EXPECT_TRUE(db->IndexExists(TStoreFile::Support, index));
  for (const char* index : {"MailPrimary", "ByRecKey", "BySubjectCRC", "ByMsgIDCRC", "ByParentKey", "ByRTFolParAddSorter"})
    EXPECT_TRUE(db->IndexExists(TStoreFile::Mail, index)) << index;

  // The table covers the record types from rtMailFolder to rtContactsFolder, which includes all
  // four system folders checked below.
  TMTable folders(*db, TStoreFile::Support, rtMailFolder, rtContactsFolder);
  DeclareFolderFields(folders, TFolderFieldSet::DataThread);
  folders.Open();
  struct Expect {
    int64_t key;
    int type;
    const char* name;
    int64_t folder;
  };
  for (const Expect& e : {Expect{1, 0, "In", 0}, Expect{2, 1, "Recycle bin", 1}, Expect{3, 3, "Contacts", 1},
                          Expect{4, 2, "Rules", 1}}) {
    ASSERT_TRUE(folders.Locate(e.key)) << e.key;
    EXPECT_EQ(folders.FieldByName(fld::RecType).AsInteger(), e.type);
    EXPECT_EQ(folders.FieldByName(fld::FolderName).AsString(), e.name);
    EXPECT_EQ(folders.FieldByName(fld::Folder).AsInteger(), e.folder);
    EXPECT_EQ(folders.FieldByName(fld::ParentKey).AsInteger(), 0);
  }
  // Creating again changes nothing and adds no second system record.
  auto mails = MailTable();
  AddMail(*mails, "kept");
  mails.reset();
  db.reset();
  TFixedKeyProvider again(Key());
  CreateStoreTables(Dir(), again);
  Open();
  CreateSystemRecords(*db);
  mails = MailTable();
  // A fresh store's Mail sequence stands at 10 (see the next test), so the first mail added gets
  // key 11.
  ASSERT_TRUE(mails->Locate(11));
  EXPECT_EQ(mails->FieldByName(fld::Subject).AsString(), "kept");
  TMTable system(*db, TStoreFile::Support, rtSystem, rtSystem);
  DeclareSystemFields(system);
  system.Open();
  // Exactly one system record: the table is not empty, and one Next reaches the end.
  ASSERT_FALSE(system.Eof());
  system.Next();
  EXPECT_TRUE(system.Eof());
}

TEST_F(StoreSchemaTest, FilesAreEncryptedWithTheDerivedKey) {
  // The connection is closed so the sqlcipher shell reads the file on its own.
  db.reset();
  const std::string support = Dir() + "/Mail.dat";
  // A plain SQLite file begins with this 15-byte header; an encrypted file must not.
  EXPECT_NE(ReadFile(support).substr(0, 15), "SQLite format 3");
  TRunResult ok = Sqlcipher(support, KeyPragma(Key()), "SELECT count(*) FROM Support;");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "5\n");
  TRunResult mail = Sqlcipher(Dir() + "/Mail.dat", KeyPragma(Key()), "SELECT seq FROM sqlite_sequence WHERE name = 'Mail';");
  EXPECT_EQ(mail.out, "10\n") << mail.err;
  // Both a wrong derived key and no key at all must fail with "not a database".
  for (const std::string& pragma : {KeyPragma(MakeStoreKey("guess")), std::string()}) {
    TRunResult bad = Sqlcipher(support, pragma, "SELECT count(*) FROM Support;");
    EXPECT_NE(bad.out, "5\n");
    EXPECT_NE(bad.err.find("not a database"), std::string::npos) << bad.err;
  }
}

TEST_F(StoreSchemaTest, WrongKeysAreAskedAgainAndAMissingStoreFails) {
  db.reset();
  TFixedKeyProvider wrong(MakeStoreKey("nope"));
  try {
    TStoreDb bad(Dir(), wrong);
    FAIL() << "opened with a wrong key";
  } catch (const EStoreWrongKey& e) {
    // The error message names the file but never contains the key that was tried.
    EXPECT_EQ(std::string(e.what()).find(MakeStoreKey("nope")), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("Mail.dat"), std::string::npos);
  }
  // The store keyed with another password: the first key fails, the asked one reads it.
  TTempDir other;
  TFixedKeyProvider otherKey(MakeStoreKey("other"));
  CreateStoreTables(other.Path(), otherKey);
  // Mail.dat is replaced by a store keyed with "other", so the fixture's key no longer opens it.
  std::filesystem::copy_file(other.File("Mail.dat"), Dir() + "/Mail.dat",
                             std::filesystem::copy_options::overwrite_existing);
  TFixedKeyProvider onlyFirst(Key());
  EXPECT_THROW(TStoreDb(Dir(), onlyFirst), EStoreWrongKey);
  int asked = 0;
  // The list key fails first, so the callback is asked exactly once. "OTHER " derives the same key
  // as "other", because case and surrounding blanks are ignored.
  TKeyListProvider both({Key()}, [&]() -> std::optional<std::string> {
    ++asked;
    return MakeStoreKey("OTHER ");
  });
  TStoreDb opened(Dir(), both);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(opened.TableExists(TStoreFile::Mail));
  // The default open mode does not create anything, so a directory with no store throws.
  EXPECT_THROW(TStoreDb(Dir() + "/missing", onlyFirst), EStoreError);
}

TEST_F(StoreSchemaTest, TransactionsRollBackAndConnectionsStayOnTheirThread) {
  auto mails = MailTable();
  {
    TStoreTransaction outer(*db);
    AddMail(*mails, "kept");
    {
      // The inner transaction ends without Commit, so only "dropped" is rolled back and the outer
      // transaction can still commit "kept".
      TStoreTransaction inner(*db);
      AddMail(*mails, "dropped");
    }
    outer.Commit();
  }
  {
    // A transaction destroyed without Commit rolls back everything it wrote.
    TStoreTransaction never(*db);
    AddMail(*mails, "rolled back");
  }
  mails->First();
  std::vector<std::string> subjects;
  for (; !mails->Eof(); mails->Next()) subjects.push_back(mails->FieldByName(fld::Subject).AsString());
  EXPECT_EQ(subjects, std::vector<std::string>{"kept"});

  bool refused = false;
  // The connection refuses use from a thread other than its own, so this fails even for a read.
  std::thread([&] {
    try {
      db->Exec("SELECT 1");
    } catch (const EStoreError&) {
      refused = true;
    }
  }).join();
  EXPECT_TRUE(refused);
}

TEST_F(StoreSchemaTest, AJoinedChangeThatFailsAfterWritingFailsItsEnclosingLevel) {
  using N = TStoreTransaction::TNesting;
  auto mails = MailTable();
  auto subjects = [&] {
    std::vector<std::string> s;
    for (mails->First(); !mails->Eof(); mails->Next()) s.push_back(mails->FieldByName(fld::Subject).AsString());
    std::sort(s.begin(), s.end());
    return s;
  };
  {
    // Failed before it wrote: the enclosing transaction commits normally;
    // a joined change that commits is simply part of it.
    TStoreTransaction outer(*db);
    { TStoreTransaction nothingWritten(*db, N::Join); }
    {
      // A joined change that commits simply becomes part of the enclosing transaction, and
      // "joined" is kept when outer commits.
      TStoreTransaction joined(*db, N::Join);
      AddMail(*mails, "joined");
      joined.Commit();
    }
    outer.Commit();
  }
  EXPECT_EQ(subjects(), std::vector<std::string>{"joined"});
  {
    // Failed after it wrote: the enclosing savepoint refuses to commit and
    // is rolled back alone; the transaction around it still commits.
    TStoreTransaction outer(*db);
    AddMail(*mails, "outer");
    {
      TStoreTransaction savepoint(*db);
      AddMail(*mails, "in savepoint");
      { TStoreTransaction halfDone(*db, N::Join); AddMail(*mails, "half done"); }
      // The joined change wrote and was never committed, so its enclosing savepoint refuses to
      // commit. The savepoint is rolled back on its own, taking "in savepoint" and "half done"
      // with it, and outer still keeps "outer".
      EXPECT_THROW(savepoint.Commit(), EStoreError);
    }
    outer.Commit();
  }
  EXPECT_EQ(subjects(), (std::vector<std::string>{"joined", "outer"}));
  {
    TStoreTransaction outer(*db);
    AddMail(*mails, "lost with the failed part");
    { TStoreTransaction halfDone(*db, N::Join); AddMail(*mails, "half done"); }
    // The same failure at the outermost level makes the whole transaction refuse to commit, so
    // "lost with the failed part" is gone as well.
    EXPECT_THROW(outer.Commit(), EStoreError);
  }
  EXPECT_EQ(subjects(), (std::vector<std::string>{"joined", "outer"}));
  // Not nested, joining means an ordinary transaction.
  {
    // With nothing to join, Join acts as an ordinary transaction, so leaving it without Commit
    // rolls back "alone".
    TStoreTransaction alone(*db, N::Join);
    AddMail(*mails, "alone");
  }
  EXPECT_EQ(subjects(), (std::vector<std::string>{"joined", "outer"}));
}

TEST_F(StoreSchemaTest, TrashCanOfAFolder) {
  TMTable folders(*db, TStoreFile::Support, rtMailFolder, rtBinFolder);
  DeclareFolderFields(folders, TFolderFieldSet::DataThread);
  folders.Open();
  auto add = [&](int type, int64_t folder, int64_t parent) {
    folders.Insert();
    folders.FieldByName(fld::RecType).SetAsInteger(type);
    folders.FieldByName(fld::Folder).SetAsInteger(folder);
    folders.FieldByName(fld::ParentKey).SetAsInteger(parent);
    folders.Post();
    return folders.RecKey();
  };
  // The tree: work and plain sit under folder 1; workBin is a bin whose Folder is work; project
  // and deep sit below work; orphan has parent 0; loopA and loopB are then edited to point at each
  // other.
  int64_t work = add(rtMailFolder, 0, 1);
  int64_t workBin = add(rtBinFolder, work, 0);
  int64_t project = add(rtMailFolder, 0, work);
  int64_t deep = add(rtMailFolder, 0, project);
  int64_t plain = add(rtMailFolder, 0, 1);
  int64_t orphan = add(rtMailFolder, 0, 0);
  int64_t loopA = add(rtMailFolder, 0, 0);
  int64_t loopB = add(rtMailFolder, 0, loopA);
  ASSERT_TRUE(folders.Locate(loopA));
  folders.Edit();
  folders.FieldByName(fld::ParentKey).SetAsInteger(loopB);
  folders.Post();

  // Keys 0 and 1 and plain resolve to 2, the system "Recycle bin"; work and its descendant deep
  // resolve to workBin.
  EXPECT_EQ(GetTrashCan(*db, 0), 2);
  EXPECT_EQ(GetTrashCan(*db, 1), 2);
  EXPECT_EQ(GetTrashCan(*db, work), workBin);
  EXPECT_EQ(GetTrashCan(*db, deep), workBin);
  EXPECT_EQ(GetTrashCan(*db, plain), 2);
  try {
    // A key that does not exist throws ETreeOutOfSynch, and the error names GetTrashCan as its
    // method.
    GetTrashCan(*db, 999);
    FAIL();
  } catch (const ETreeOutOfSynch& e) {
    EXPECT_EQ(e.Method(), "GetTrashCan");
  }
  // A folder with parent 0 throws ESupportFolderNotFound, and the loopA/loopB cycle throws
  // ETreeOutOfSynch rather than searching forever.
  EXPECT_THROW(GetTrashCan(*db, orphan), ESupportFolderNotFound);
  EXPECT_THROW(GetTrashCan(*db, loopB), ETreeOutOfSynch);
}

// A store as it was before sort keys: no AddSorter, no secondary indexes.
class UpgradeTest : public ::testing::Test {
protected:
  // CreateMissing lets an empty directory be opened so the old tables can be written by hand. The
  // contact at key 50 is stored with a NULL ParentKey, and the mail is at key 40.
  void SetUp() override {
    TFixedKeyProvider keys(MakeStoreKey(""));
    TStoreDb db(dir.Path(), keys, TStoreDb::TOpenMode::CreateMissing);
    db.Exec(
        "CREATE TABLE main.Support (RecType INTEGER, Folder INTEGER, ParentKey INTEGER, SortOrder INTEGER,"
        " RecKey INTEGER PRIMARY KEY AUTOINCREMENT, bFirstLabel0 TEXT, bSecLabel1 TEXT, Flags INTEGER,"
        " Integer0 INTEGER, Integer1 INTEGER, AddInfo BLOB);"
        "CREATE TABLE main.Mail (RecType INTEGER, Folder INTEGER, ParentKey INTEGER, CreateDateTime REAL,"
        " RecKey INTEGER PRIMARY KEY AUTOINCREMENT, SendDateTime REAL, Flags INTEGER, bReceiver0 TEXT,"
        " bSender1 TEXT, bSubject2 TEXT, ttCC TEXT, ttBCC TEXT, Header BLOB, Text BLOB, AddInfo BLOB,"
        " CRCMsgID INTEGER, CRCSubject INTEGER);"
        "CREATE TABLE main.Attachments (RecType INTEGER NOT NULL, MsgKey INTEGER NOT NULL,"
        " AttachKey INTEGER NOT NULL, ContentID TEXT NOT NULL, FileName TEXT NOT NULL, Flags INTEGER,"
        " Stream BLOB, AddInfo BLOB, PRIMARY KEY (RecType, MsgKey, AttachKey));"
        "INSERT INTO main.Mail (RecType, Folder, RecKey, bSubject2) VALUES (0, 1, 40, 'old mail');"
        "INSERT INTO main.Support (RecType, Folder, RecKey, bFirstLabel0) VALUES (40, 3, 50, 'old contact');");
  }
  TTempDir dir;
};

TEST_F(UpgradeTest, AddsSortKeysAndIndexesOnceKeepingKeysAndData) {
  std::vector<std::string> labels;
  auto label = [&](const std::string& s) { labels.push_back(s); };
  {
    TFixedKeyProvider keys(MakeStoreKey(""));
    TStoreDb db(dir.Path(), keys);
    // The first upgrade returns true and reports its single progress label through the callback.
    EXPECT_TRUE(UpgradeStore(db, label));
    EXPECT_EQ(labels, std::vector<std::string>{kUpgradeLabelText});
    EXPECT_TRUE(db.ColumnExists(TStoreFile::Mail, "AddSorter"));
    EXPECT_TRUE(db.ColumnExists(TStoreFile::Support, "AddSorter"));
    for (const char* index : {"ByRecKey", "BySubjectCRC", "ByMsgIDCRC", "ByParentKey", "ByRTFolParAddSorter"})
      EXPECT_TRUE(db.IndexExists(TStoreFile::Mail, index)) << index;
    EXPECT_TRUE(db.IndexExists(TStoreFile::Support, "ByAddSorter"));
    for (TStoreFile f : kAllStoreFiles) EXPECT_EQ(db.UserVersion(f), CurrentStoreSchemaVersion());
    // A contact stored without a parent becomes a top-level record.
    TStoreStatement contact(db, "SELECT ParentKey FROM main.Support WHERE RecKey = 50");
    ASSERT_TRUE(contact.Step());
    // The NULL ParentKey has been replaced by 0, not left NULL.
    EXPECT_FALSE(contact.IsNull(0));
    EXPECT_EQ(contact.Int(0), 0);

    TMTable mails(db, TStoreFile::Mail, rtMail, rtMail);
    DeclareMailFields(mails);
    mails.Open();
    ASSERT_TRUE(mails.Locate(40));
    EXPECT_EQ(mails.FieldByName(fld::Subject).AsString(), "old mail");
    mails.Insert();
    mails.FieldByName(fld::AddSorter).SetAsString(std::string(24, '\x7f'));
    mails.Post();
    // Keys keep counting after the existing mail at 40, so the upgrade kept the autoincrement
    // sequence.
    EXPECT_EQ(mails.RecKey(), 41);
  }
  labels.clear();
  TFixedKeyProvider keys(MakeStoreKey(""));
  TStoreDb db(dir.Path(), keys);
  // On an already current store, the upgrade returns false and reports no label.
  EXPECT_FALSE(UpgradeStore(db, label));
  EXPECT_TRUE(labels.empty());
}

}  // namespace
