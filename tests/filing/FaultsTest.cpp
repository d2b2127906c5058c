// What the analyzer does when filing goes wrong, the attachment files it
// writes, and wake-ups arriving while it works.
#include "FilingFixture.h"

#include "filing/AttachmentFiles.h"
#include "filing/MailFolders.h"
#include "platform/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace velmor {
namespace {

using test::FilingFixture;
using test::TTempDir;

class AnalyzerFaults : public FilingFixture {};

// Refuse adds the folder to FilingRefusals, whose trigger aborts any insert of mail into that
// folder with "the disk is full". The rule's move therefore fails, yet the message is still stored
// in In, unread, and reported.
TEST_F(AnalyzerFaults, AMessageThatCannotBeFiledIsStoredInInAndReported) {
  const int64_t full = Folder("full");
  Refuse(full);
  Rule(kInFolderKey, "to-full", {{raMove, full, ""}});
  TFiledMessage m = Deliver(Message({"Subject: to-full", "Message-ID: <full@t>"}), "uid-full");
  EXPECT_TRUE(m.failed);
  EXPECT_TRUE(m.stored);
  EXPECT_NE(m.failure.find("the disk is full"), std::string::npos) << m.failure;
  ASSERT_GT(m.outcome.key, 0);
  EXPECT_EQ(FolderOf(m.outcome.key), kInFolderKey);
  EXPECT_EQ(SubjectOf(m.outcome.key), "to-full");
  EXPECT_TRUE(UnreadOf(m.outcome.key));
  ASSERT_EQ(owner->Failures().size(), 1u);
  EXPECT_EQ(owner->Failures()[0].uid, "uid-full");
  EXPECT_TRUE(owner->Failures()[0].stored);
  // The UID gets the key of the stored mail, and only that one.
  std::vector<std::pair<std::string, int64_t>> keys = owner->Keys();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], std::make_pair(std::string("uid-full"), m.outcome.key));
  // An empty channel means the record was taken off the queue, unlike the case where nothing at
  // all could be stored.
  EXPECT_EQ(channel.Count(), 0u);
}

// A batch is first filed in one go; a message failing in it sends the whole
// batch the careful way, so the others are filed once and the failure is
// reported once.
TEST_F(AnalyzerFaults, AFailingMessageAmongOthersIsReportedOnceAndTheOthersFiledOnce) {
  const int64_t full = Folder("full");
  Refuse(full);
  Rule(kInFolderKey, "to-full", {{raMove, full, ""}});
  // Counts the Mail rows with SQL of its own, so the check does not rely on what the analyzer
  // reports. -1 stands for a query that returned no row.
  auto mails = [] {
    TStoreStatement count(Db(), "SELECT COUNT(*) FROM main.Mail");
    return count.Step() ? count.Int(0) : -1;
  };
  const int64_t mailsBefore = mails();
  const char* subjects[] = {"before", "to-full", "after"};
  // The records are pushed without a wake-up, so all three wait in the channel and one Wake hands
  // them over as a single batch.
  for (const char* subject : subjects) {
    auto record = std::make_shared<TEMailThreadRecord>();
    record->account = owner;
    record->uid = std::string("uid-") + subject;
    record->message = Message({std::string("Subject: ") + subject});
    channel.Push(record);
  }
  analyzer->Wake();
  WaitIdle();
  ASSERT_EQ(filed.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(filed[i].stored);
    // Only the middle message fails. All three end up in In, the middle one because its move was
    // refused.
    EXPECT_EQ(filed[i].failed, i == 1);
    EXPECT_EQ(SubjectOf(filed[i].outcome.key), subjects[i]);
    EXPECT_EQ(FolderOf(filed[i].outcome.key), kInFolderKey);
  }
  ASSERT_EQ(owner->Failures().size(), 1u);
  EXPECT_EQ(owner->Failures()[0].uid, "uid-to-full");
  ASSERT_EQ(owner->Keys().size(), 3u);
  // Exactly three new rows: retrying the batch after the failure leaves no duplicate mail behind
  // from the first attempt.
  EXPECT_EQ(mails() - mailsBefore, 3);
  EXPECT_EQ(channel.Count(), 0u);
}

TEST_F(AnalyzerFaults, AMessageThatCannotBeStoredAtAllStaysQueued) {
  // Folder 0 in FilingRefusals refuses mail of every folder, so no message can be stored.
  Refuse(0);
  for (const char* uid : {"uid-kept", "uid-behind"}) {
    auto record = std::make_shared<TEMailThreadRecord>();
    record->account = owner;
    record->uid = uid;
    record->message = Message({std::string("Subject: ") + (uid == std::string("uid-kept") ? "kept" : "behind it")});
    channel.Push(record);
  }
  analyzer->Wake();
  WaitIdle();
  ASSERT_EQ(filed.size(), 1u);  // the cycle ends at the first that could not be stored
  EXPECT_TRUE(filed[0].failed);
  EXPECT_FALSE(filed[0].stored);
  // Both records stay queued, including the one that failed, and no UID is given a key.
  EXPECT_EQ(channel.Count(), 2u);
  EXPECT_TRUE(owner->Keys().empty());
  ASSERT_EQ(owner->Failures().size(), 1u);
  EXPECT_FALSE(owner->Failures()[0].stored);

  // With the refusal lifted, a new wake-up files the queue in order: "kept" first, then the
  // message behind it.
  Db().Exec("DELETE FROM main.FilingRefusals");
  analyzer->Wake();
  WaitIdle();
  EXPECT_EQ(channel.Count(), 0u);
  // filed keeps its entries across cycles, so index 0 is still the earlier failure.
  ASSERT_EQ(filed.size(), 3u);
  EXPECT_FALSE(filed[1].failed);
  EXPECT_EQ(SubjectOf(filed[1].outcome.key), "kept");
  EXPECT_EQ(SubjectOf(filed[2].outcome.key), "behind it");
  ASSERT_EQ(owner->Keys().size(), 2u);
  EXPECT_EQ(owner->Keys()[0], std::make_pair(std::string("uid-kept"), filed[1].outcome.key));
}

TEST_F(AnalyzerFaults, NoWakeUpIsLost) {
  constexpr int kCount = 40;
  // Pushes records and wakes the analyzer from a second thread while it may be busy, so wake-ups
  // arrive in the middle of filing. Every message must still be filed.
  std::thread pusher([this] {
    for (int i = 0; i < kCount; ++i) {
      auto record = std::make_shared<TEMailThreadRecord>();
      // These records have no account, so nothing is reported to owner.
      record->message = Message({"Subject: wake " + std::to_string(i)});
      channel.Push(record);
      analyzer->Wake();
    }
  });
  ASSERT_TRUE(Gui().PumpUntil([&] { return filed.size() == kCount; }, std::chrono::seconds(120)));
  pusher.join();
  WaitIdle();
  EXPECT_TRUE(analyzer->IsSuspended());
  EXPECT_EQ(channel.Count(), 0u);
  // Messages are filed in the order they were pushed.
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(SubjectOf(filed[i].outcome.key), "wake " + std::to_string(i));
}

// Builds a multipart/mixed message with a plain-text part and one part per name. A name ending in
// lower-case ".vcf" gets a vCard part holding two cards; the check is case sensitive, so any other
// name, "CARD.VCF" included, gets a small PDF part.
std::string WithAttachments(const std::string& subject, const std::vector<std::string>& names) {
  std::string m = "Subject: " + subject + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                  "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
  for (const std::string& name : names) {
    const bool card = name.ends_with(".vcf");
    m += "--b\r\nContent-Type: " + std::string(card ? "text/x-vcard" : "application/pdf") +
         "\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n" +
         (card ? "BEGIN:VCARD\r\nFN:Ann One\r\nEMAIL:ann@example.com\r\nEND:VCARD\r\n"
                 "BEGIN:VCARD\r\nFN:Bob Two\r\nEMAIL:bob@example.com\r\nEND:VCARD\r\n"
               : "%PDF-1.4 data of " + name + "\r\n");
  }
  return m + "--b--\r\n";
}

// Uses lstat, so a symbolic link reports its own mode, not its target's. The mask keeps the
// permission bits plus setuid, setgid and sticky.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(AnalyzerFaults, AttachmentsOnlyOnDiskGoToPrivateNewFiles) {
  settings.attOnlyOnDisk = true;
  const std::string dir = Tmp().Path() + "/data/Attachments/";
  // "../../escape.pdf" is cut down to its last name. It is stored as escape.pdf inside the
  // attachments directory, never two levels up.
  TFiledMessage first = Deliver(WithAttachments("disk 1", {"report.pdf", "../../escape.pdf", "card.vcf"}));
  ASSERT_FALSE(first.failed) << first.failure;
  // The directory is checked without its trailing slash; it must be private to the owner.
  EXPECT_EQ(ModeOf(dir.substr(0, dir.size() - 1)), 0700u);
  // A planted link is never written through.
  ASSERT_EQ(::symlink((Tmp().Path() + "/victim").c_str(), (dir + "planted.pdf").c_str()), 0);
  // Both names are already taken in the directory, report.pdf by the first mail and planted.pdf by
  // the link, so each new file gets a " (2)" name.
  TFiledMessage second = Deliver(WithAttachments("disk 2", {"report.pdf", "planted.pdf"}));
  EXPECT_FALSE(FileExists(Tmp().Path() + "/victim"));
  EXPECT_FALSE(FileExists(Tmp().Path() + "/data/escape.pdf"));

  // A mail's attachment rows are checked by position: the filter selects that mail's rows, and
  // index steps through them from the first.
  struct Expect {
    int64_t mail;
    size_t index;
    const char* file;  // "" for the bytes in the store
  } expects[] = {
      {first.outcome.key, 0, "report.pdf"},  {first.outcome.key, 1, "escape.pdf"}, {first.outcome.key, 2, ""},
      {second.outcome.key, 0, "report (2).pdf"}, {second.outcome.key, 1, "planted (2).pdf"},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.file);
    TMTable& t = *Dbi().Main.tblAttachments;
    t.SetFilter(fld::MsgKey, e.mail);
    t.First();
    for (size_t i = 0; i < e.index && !t.Eof(); ++i) t.Next();
    ASSERT_FALSE(t.Eof());
    // A file name means the data went to disk: file-only status, a full path inside the directory,
    // mode 0600 and the PDF bytes. An empty name means the vCard stayed in the store even though
    // attOnlyOnDisk is set.
    if (*e.file) {
      EXPECT_EQ(t.FieldByName(fld::Status).AsInteger(), asFileOnly);
      EXPECT_EQ(t.FieldByName(fld::FullPath).AsString(), dir + e.file);
      EXPECT_EQ(ModeOf(dir + e.file), 0600u);
      std::string data;
      ASSERT_TRUE(ReadWholeFile(dir + e.file, data));
      EXPECT_NE(data.find("%PDF"), std::string::npos);
    } else {
      EXPECT_EQ(t.FieldByName(fld::Status).AsInteger(), asInStream);
      EXPECT_NE(t.FieldByName(fld::Stream).AsString().find("BEGIN:VCARD"), std::string::npos);
    }
    // Clears the filter so that the next entry's filter starts from the whole table.
    t.ClearFilter();
  }
}

// A configured directory replaces the default one. A file already there under the same name is
// left as it was, and the new file is given the next numbered name.
TEST_F(AnalyzerFaults, ConfiguredAttachmentDirectoryAndNumberedNames) {
  TTempDir dir;
  settings.attOnlyOnDisk = true;
  settings.dirLaunchAtt = dir.Path();
  { std::ofstream(dir.Path() + "/report.pdf") << "someone else's"; }
  TFiledMessage m = Deliver(WithAttachments("configured", {"report.pdf"}));
  std::string old;
  ASSERT_TRUE(ReadWholeFile(dir.Path() + "/report.pdf", old));
  EXPECT_EQ(old, "someone else's");
  EXPECT_TRUE(FileExists(dir.Path() + "/report (2).pdf"));
  // The number goes before the last extension only: "archive.tar.gz" with 3 gives "archive.tar
  // (3).gz". A name with no dot gets the number at the end.
  EXPECT_EQ(NumberedFileName("archive.tar.gz", 3), "archive.tar (3).gz");
  EXPECT_EQ(NumberedFileName("README", 2), "README (2)");
}

TEST_F(AnalyzerFaults, AttachmentsFlagAndVCardActions) {
  const int64_t contacts = kContactsFolderKey;
  // The rule matches only the subject "cards-in". It adds the message's vCards to the contacts
  // folder, then removes them from the mail.
  Rule(kInFolderKey, "cards-in", {{raAddVCard, contacts, ""}, {raRemoveVCard, 0, ""}});
  struct Case {
    const char* subject;
    std::vector<std::string> names;
    bool vcardIsAtt, flag;
    size_t attachments;
  } cases[] = {
      {"card only", {"card.vcf"}, false, false, 1},
      {"card only counted", {"CARD.VCF"}, true, true, 1},
      {"card and pdf", {"card.vcf", "a.pdf"}, false, true, 2},
      {"cards-in", {"card.vcf", "a.pdf"}, false, true, 1},
  };
  // With vcardIsAtt off, a mail whose only attachment is a vCard is not flagged, though the card
  // still gets an attachment row. In the "cards-in" case the rule's remove action leaves only the
  // PDF row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    // The readSettings hook returns settings when filing runs, so a change made before each
    // Deliver applies to that message.
    settings.vcardIsAtt = c.vcardIsAtt;
    TFiledMessage m = Deliver(WithAttachments(c.subject, c.names));
    ASSERT_FALSE(m.failed) << m.failure;
    EXPECT_EQ(Stored(m.outcome.key).FieldByName(fld::Attachments).AsBoolean(), c.flag);
    TMTable& t = *Dbi().Main.tblAttachments;
    t.SetFilter(fld::MsgKey, m.outcome.key);
    size_t n = 0;
    for (t.First(); !t.Eof(); t.Next()) ++n;
    t.ClearFilter();
    EXPECT_EQ(n, c.attachments);
  }
  // Both cards of the file became contacts.
  TMTable people(Db(), TStoreFile::Support, rtContact, rtContact);
  // Contacts are read as contact records of the Support table, with the contact field set
  // declared.
  DeclareContactFields(people);
  people.Open();
  std::vector<std::string> addresses;
  for (; !people.Eof(); people.Next()) addresses.push_back(people.FieldByName(fld::EMailAccount).AsString());
  EXPECT_EQ(addresses.size(), 2u);
}

// Builds a standalone store with a chain In, x, y, z. FolderAndSubfolders lists a folder first,
// then its subfolders in nesting order.
TEST(MailFolderWalk, ACycleInTheFolderTreeIsWalkedOnce) {
  TTempDir tmp;
  TFixedKeyProvider keys(MakeStoreKey(""));
  CreateStoreTables(tmp.Path(), keys);
  TStoreDb db(tmp.Path(), keys);
  CreateSystemRecords(db);
  const int64_t x = CreateMailFolder(db, "x", kInFolderKey);
  const int64_t y = CreateMailFolder(db, "y", x);
  const int64_t z = CreateMailFolder(db, "z", y);
  EXPECT_EQ(FolderAndSubfolders(db, kInFolderKey), (std::vector<int64_t>{kInFolderKey, x, y, z}));
  // Makes z the parent of x. This closes the loop x, y, z, x and takes x out from under In.
  TStoreStatement st(db, "UPDATE main.Support SET ParentKey = ?1 WHERE RecKey = ?2");
  st.Bind(1, z).Bind(2, x);
  st.Step();
  // The walk from x lists each folder of the loop once and stops. In has no subfolders left.
  EXPECT_EQ(FolderAndSubfolders(db, x), (std::vector<int64_t>{x, y, z}));
  EXPECT_EQ(FolderAndSubfolders(db, kInFolderKey), (std::vector<int64_t>{kInFolderKey}));
}

}  // namespace
}  // namespace velmor
