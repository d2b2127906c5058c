// Export file names and exclusive creation.
#include "import/FileExport.h"

#include "mime/FileError.h"
#include "support/TestSupport.h"

#include <cerrno>
#include <unistd.h>

namespace velmor::test {
namespace {

TEST(ExportNaming, TitlesLoseUnsafeAndControlCharactersAndAreCapped) {
  EXPECT_EQ(ExportFileTitle("Re: a/b?c\\d\"e`f,g"), "Re abcdefg");
  EXPECT_EQ(ExportFileTitle("tab\there\x01\x7F and\nnewline"), "tabhere andnewline");
  EXPECT_EQ(ExportFileTitle(".."), "");
  std::string longTitle;
  for (int i = 0; i < 100; ++i) longTitle += "\xC3\xA9";  // 200 bytes of "é"
  std::string capped = ExportFileTitle("x" + longTitle);
  EXPECT_LE(capped.size(), kMaxExportNameBytes);
  EXPECT_EQ(capped.size() % 2, 1u);  // "x" and whole two-byte characters only
}

// Three mails with one subject: the first proposal is asked, the chosen
// extension carries on, and an existing proposal is asked again instead of
// being written over.
TEST(ExportNaming, AsksFirstAndWheneverTheProposalExists) {
  TTempDir tmp;
  std::vector<std::string> asked;
  std::vector<std::optional<std::string>> answers = {tmp.File("Same subject.txt"), tmp.File("second.txt"),
                                                     std::nullopt};
  TExportNaming naming(tmp.Path(), ".msg", [&](const std::string& proposal) {
    asked.push_back(proposal.substr(tmp.Path().size() + 1));
    return answers[asked.size() - 1];
  });
  std::optional<std::string> first = naming.Next("Same: subject");
  ASSERT_TRUE(first);
  ::close(CreateExportFile(*first));
  std::optional<std::string> second = naming.Next("Same: subject");
  ASSERT_EQ(second, tmp.File("second.txt"));
  ::close(CreateExportFile(*second));
  EXPECT_EQ(naming.Next("Same: subject"), std::nullopt);  // cancelled
  EXPECT_EQ(asked, (std::vector<std::string>{"Same subject.msg", "Same subject.txt", "Same subject.txt"}));
  EXPECT_EQ(naming.Extension(), ".txt");

  // A later proposal that does not exist is taken without asking.
  TExportNaming quiet(tmp.Path(), ".msg", [&](const std::string& p) { return std::optional<std::string>(p); });
  ASSERT_TRUE(quiet.Next("one"));
  EXPECT_EQ(quiet.Next("other"), tmp.File("other.msg"));
}

TEST(ExportNaming, ExportFilesAreCreatedNewOnly) {
  TTempDir tmp;
  WriteFile(tmp.File("taken"), "keep");
  ASSERT_EQ(::symlink(tmp.File("target").c_str(), tmp.File("link").c_str()), 0);
  for (const char* name : {"taken", "link"}) {
    try {
      ::close(CreateExportFile(tmp.File(name)));
      ADD_FAILURE() << name << " was opened";
    } catch (const EFileError& e) {
      EXPECT_EQ(e.Error().value(), EEXIST) << name;
    }
  }
  EXPECT_EQ(ReadFile(tmp.File("taken")), "keep");
  EXPECT_FALSE(::access(tmp.File("target").c_str(), F_OK) == 0);
}

}  // namespace
}  // namespace velmor::test
