// Changing the store key: the one store file, also across an interruption at
// any point, and never under a connection that has the store open.
#include "StoreFixture.h"

#include "store/StoreRekey.h"
#include "store/FieldNames.h"

#include <filesystem>

using namespace velmor;
using namespace velmor::test;

namespace {

// Thrown from the step callback to stop RekeyStore at a chosen point, as a crash there would.
struct TInterrupted {};

class RekeyTest : public StoreFixture {
protected:
  // Fills the store with 20 mails and one 100000-byte attachment, then closes the connection so
  // each test rekeys a store that nothing has open.
  void SetUp() override {
    StoreFixture::SetUp();
    auto mails = MailTable();
    for (int i = 0; i < 20; ++i) AddMail(*mails, "mail " + std::to_string(i));
    TMTable attachments(*db, TStoreFile::Attachments, rtAttachment, rtAttachment);
    attachments.Open();
    attachments.Insert();
    attachments.FieldByName(fld::MsgKey).SetAsInteger(11);
    attachments.FieldByName(fld::AttachKey).SetAsInteger(1);
    attachments.FieldByName(fld::ContentID).SetAsString("c");
    attachments.FieldByName(fld::FileName).SetAsString("a.bin");
    attachments.FieldByName(fld::Stream).SetAsString(std::string(100000, 'z'));
    attachments.Post();
    db.reset();
  }

  // Opens with exactly this key and checks the data is all there.
  bool OpensWith(const std::string& key) {
    // Returns true only if the key opens the store and all of SetUp's rows, the five Support rows
    // and the current schema version are there. EStoreWrongKey means the key was refused.
    try {
      TFixedKeyProvider keys(key);
      TStoreDb s(Dir(), keys);
      TStoreStatement mails(s, "SELECT count(*) FROM main.Mail");
      TStoreStatement attachments(s, "SELECT length(Stream) FROM main.Attachments");
      TStoreStatement support(s, "SELECT count(*) FROM main.Support");
      return mails.Step() && mails.Int(0) == 20 && attachments.Step() && attachments.Int(0) == 100000 &&
             support.Step() && support.Int(0) == 5 && s.UserVersion(TStoreFile::Mail) == CurrentStoreSchemaVersion();
    } catch (const EStoreWrongKey&) {
      return false;
    }
  }

  // Lists every name in the store directory other than Mail.dat; an empty list means the change
  // left no extra file beside the store.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Dir())) {
      std::string n = e.path().filename().string();
      if (n != "Mail.dat") names.push_back(n);
    }
    return names;
  }

  const std::string newKey = MakeStoreKey("new secret");
};

TEST_F(RekeyTest, ChangesTheKeyOfTheStoreFile) {
  TFixedKeyProvider current(Key());
  RekeyStore(Dir(), current, newKey);
  EXPECT_TRUE(OpensWith(newKey));
  EXPECT_FALSE(OpensWith(Key()));
  EXPECT_TRUE(Leftovers().empty());
  // The rewritten file keeps owner-only read and write permission.
  struct stat st {};
  ASSERT_EQ(::stat(StoreFilePath(Dir()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Back to no password.
  TFixedKeyProvider now(newKey);
  RekeyStore(Dir(), now, Key());
  EXPECT_TRUE(OpensWith(Key()));
}

TEST_F(RekeyTest, AWrongCurrentKeyChangesNothing) {
  TFixedKeyProvider wrong(MakeStoreKey("wrong"));
  EXPECT_THROW(RekeyStore(Dir(), wrong, newKey), EStoreWrongKey);
  EXPECT_TRUE(OpensWith(Key()));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(RekeyTest, InterruptionBeforeTheMarkerKeepsTheOldKey) {
  TFixedKeyProvider current(Key());
  EXPECT_THROW(RekeyStore(Dir(), current, newKey,
                          [](TRekeyStep s) {
                            // Stops after the re-keyed copy is written but before the change is
                            // committed.
                            if (s == TRekeyStep::Exported) throw TInterrupted{};
                          }),
               TInterrupted);
  EXPECT_FALSE(Leftovers().empty());  // the new file, not yet committed
  EXPECT_TRUE(OpensWith(Key()));
  EXPECT_FALSE(OpensWith(newKey));
  // Opening with the old key removed the uncommitted copy.
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(RekeyTest, InterruptionAfterTheMarkerIsRolledForward) {
  // Runs twice: 0 stops right at Committed, and 1 stops at the first Swapped step. Each run leaves
  // the key changed, so the second run changes it back.
  for (int swapsBefore : {0, 1}) {
    SCOPED_TRACE(swapsBefore);
    const std::string from = swapsBefore % 2 ? newKey : Key();
    const std::string to = swapsBefore % 2 ? Key() : newKey;
    TFixedKeyProvider current(from);
    int swaps = 0;
    EXPECT_THROW(RekeyStore(Dir(), current, to,
                            [&](TRekeyStep s) {
                              if (s == TRekeyStep::Committed && swapsBefore == 0) throw TInterrupted{};
                              // swaps counts the Swapped steps, so the interruption hits the
                              // swapsBefore-th one.
                              if (s == TRekeyStep::Swapped && ++swaps == swapsBefore) throw TInterrupted{};
                            }),
                 TInterrupted);
    // The file may already carry the new key; the next open finishes the change.
    EXPECT_TRUE(OpensWith(to));
    // Once the change is rolled forward, the old key no longer opens the store.
    EXPECT_FALSE(OpensWith(from));
    EXPECT_TRUE(Leftovers().empty());
  }
}

TEST_F(RekeyTest, AnOldJournalIsNotReplayedIntoTheNewFile) {
  // A journal written under the old key, as a crash could leave it beside a
  // committed change: replayed into the re-keyed file it would garble it.
  std::string oldWal;
  {
    Open();
    auto mails = MailTable();
    AddMail(*mails, "in the journal");
    // Copies the journal before the connection closes, while it still holds the new mail.
    oldWal = ReadFile(Dir() + "/Mail.dat-wal");
    mails.reset();
    db.reset();
  }
  ASSERT_GT(oldWal.size(), 32u);
  TFixedKeyProvider current(Key());
  EXPECT_THROW(RekeyStore(Dir(), current, newKey,
                          [](TRekeyStep s) {
                            if (s == TRekeyStep::Committed) throw TInterrupted{};
                          }),
               TInterrupted);
  // Puts the old-key journal back beside the committed file before the next open.
  WriteFile(Dir() + "/Mail.dat-wal", oldWal);
  TFixedKeyProvider keys(newKey);
  TStoreDb s(Dir(), keys);
  TStoreStatement count(s, "SELECT count(*) FROM main.Mail");
  ASSERT_TRUE(count.Step());
  // The 20 mails from SetUp plus the one added here: the data is intact, and the stale journal did
  // not garble it.
  EXPECT_EQ(count.Int(0), 21);
}

}  // namespace
