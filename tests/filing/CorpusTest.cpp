// Mailing-list archives delivered as downloaded mail: every reply whose
// In-Reply-To names a message delivered before it lands under that message.
#include "FilingFixture.h"

#include "mime/HeaderFields.h"
#include "mime/MboxSplitter.h"
#include "mime/MsgInterpreter.h"
#include "mime/Subjects.h"

#include <algorithm>
#include <filesystem>

#include <map>

namespace velmor {
namespace {

using test::FilingFixture;

class ListArchives : public FilingFixture {};

// Archives list their mail in any order; the analyzer gets it as it arrives,
// oldest first.
TEST_F(ListArchives, RepliesLandUnderTheirParents) {
  if (!std::filesystem::is_directory(std::string(VELMOR_SHARED_DIR) + "/corpora/mbox"))
    GTEST_SKIP() << "the shared corpora (../shared/corpora) are absent";
  const char* files[] = {"mimekit-content-length.mbox.txt", "eudora2unix-test1.mbox", "iped-test_mbox.mbox"};
  size_t byReference = 0, bySubject = 0;
  for (const char* name : files) {
    SCOPED_TRACE(name);
    struct TArrival {
      std::string raw;
      std::unique_ptr<TITMsg> msg;
    };
    std::vector<TArrival> mail;
    TITMsgInterpreter interpreter;
    ASSERT_TRUE(SplitMboxFile(std::string(VELMOR_SHARED_DIR) + "/corpora/mbox/" + name, [&](TMboxMessage& m) {
      std::unique_ptr<TITMsg> msg = interpreter.Interpret(m.Data);
      mail.push_back({std::move(m.Data), std::move(msg)});
      return true;
    }));
    ASSERT_FALSE(mail.empty());
    std::stable_sort(mail.begin(), mail.end(),
                     [](const TArrival& a, const TArrival& b) { return a.msg->Date < b.msg->Date; });
    std::map<std::string, int64_t> byId;
    std::map<std::string, int64_t> bySubjectSeen;  // normalised subject of mail delivered so far
    for (size_t i = 0; i < mail.size(); ++i) {
      const TITMsg& msg = *mail[i].msg;
      SCOPED_TRACE(msg.Subject);
      const std::string id = GetHeaderField(msg.Headers, "Message-ID");
      const std::string inReplyTo = GetHeaderField(msg.Headers, "In-Reply-To");
      const std::string subject = LowerAscii(NormalizeSubject(msg.ThreadSubject));
      TFiledMessage m = Deliver(mail[i].raw, std::string(name) + "#" + std::to_string(i));
      ASSERT_FALSE(m.failed) << m.failure;
      ASSERT_GT(m.outcome.key, 0);
      if (!inReplyTo.empty() && byId.count(inReplyTo)) {
        EXPECT_EQ(m.outcome.parent, byId[inReplyTo]) << inReplyTo;
        EXPECT_EQ(ParentOf(m.outcome.key), byId[inReplyTo]);
        ++byReference;
      } else if (IsReplySubject(msg.Subject) && bySubjectSeen.count(subject)) {
        ASSERT_GT(m.outcome.parent, 0);
        EXPECT_EQ(LowerAscii(NormalizeSubject(SubjectOf(m.outcome.parent))), subject);
        ++bySubject;
      }
      if (!id.empty()) byId.emplace(id, m.outcome.key);
      bySubjectSeen.emplace(subject, m.outcome.key);
    }
  }
  // The archives hold replies that name earlier messages; replies found only
  // by subject are checked where they occur.
  EXPECT_GE(byReference, 1u);
  RecordProperty("repliesBySubject", static_cast<int>(bySubject));
}

}  // namespace
}  // namespace velmor
