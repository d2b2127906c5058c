// velmorctl's live-store commands on a real store, with mail stored in
// process (the message parser is not part of this test).
#include "DbiFixture.h"

namespace velmor::test {
namespace {

class VelmorctlLiveTest : public DbiFixture {
protected:
  TRunResult Ctl(std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", Dir(), "--password", ""});
    return RunVelmorctl(args);
  }
  std::string Ok(std::vector<std::string> args) {
    TRunResult r = Ctl(std::move(args));
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(VelmorctlLiveTest, FoldersListMoveMarkRemoveAndRecentlyReceived) {
  const int64_t top = AddMail(kInFolderKey, "Budget \"2027\"", true);
  const int64_t reply = AddMail(kInFolderKey, "Re: Budget", true, top);
  const int64_t other = AddMail(kInFolderKey, "Other", false);
  dbi->RecentlyReceived().Add(other, 1e9);  // far in the future: never too old
  cfg.RememberAll = true;
  dbi->RecentlyReceived().Save(dbi->DTMain.Db());
  gui.Pump();
  dbi->Close();  // velmorctl has the store to itself

  const std::string folder = Ok({"mkdir", "Projects", "--parent", "1"});
  const std::string f = folder.substr(0, folder.find('\n'));
  EXPECT_FALSE(f.empty());

  std::string list = Ok({"list", "--folder", "1", "--json"});
  EXPECT_TRUE(Has(list, "\"key\": " + std::to_string(reply) + ", \"folder\": 1, \"parent\": " + std::to_string(top) +
                            ", \"depth\": 1"))
      << list;
  EXPECT_TRUE(Has(list, "\"subject\": \"Budget \\\"2027\\\"\"")) << list;

  Ok({"mv", std::to_string(top), "--to", f});  // the reply goes with it
  EXPECT_TRUE(Has(Ok({"list", "--folder", f, "--json"}), "\"key\": " + std::to_string(reply)));
  std::string folders = Ok({"folders", "--json"});
  EXPECT_TRUE(Has(folders, "\"key\": " + f + ", \"type\": \"mail\", \"name\": \"Projects\", \"unreadCount\": 2")) << folders;
  EXPECT_TRUE(Has(folders, "\"key\": 1, \"type\": \"mail\", \"name\": \"In\", \"unreadCount\": 0, \"unreadCountBelow\": 2"))
      << folders;

  // One unknown key: nothing is marked, and the error says so.
  TRunResult unknown = Ctl({"mark", std::to_string(other), "4242", "--unread"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "velmorctl: No such mail: 4242. Nothing was marked.\n");
  EXPECT_TRUE(Has(Ok({"list", "--folder", "1"}), std::to_string(other) + "   Other"));

  Ok({"mark", std::to_string(reply), "--read"});
  EXPECT_TRUE(Has(Ok({"folders", "--json"}), "\"name\": \"Projects\", \"unreadCount\": 1"));

  Ok({"rm", std::to_string(top)});  // into the bin of "In" (key 2), with the reply
  EXPECT_TRUE(Has(Ok({"list", "--folder", "2", "--json"}), "\"key\": " + std::to_string(reply)));
  TRunResult inBin = Ctl({"rm", std::to_string(top)});  // in a bin: only for good
  EXPECT_EQ(inBin.status, 1);
  EXPECT_TRUE(Has(inBin.err, "is in a bin already. Mail in a bin can only be deleted for good.")) << inBin.err;
  Ok({"rm", std::to_string(top), "--for-good"});
  EXPECT_EQ(Ok({"list", "--folder", "2", "--json"}), "[]\n");
  EXPECT_TRUE(Has(Ok({"folders", "--json"}), "\"name\": \"Recycle bin\", \"unreadCount\": 0"));

  std::string rr = Ok({"rr", "--json"});
  EXPECT_TRUE(Has(rr, "\"key\": " + std::to_string(other))) << rr;
  EXPECT_TRUE(Has(rr, "\"subject\": \"Other\", \"from\": ")) << rr;

  EXPECT_EQ(Ctl({"mv", "abc", "--to", "1"}).status, 2);
  EXPECT_NE(Ctl({"mv", std::to_string(other), "--to", "4242"}).status, 0);
  EXPECT_NE(Ctl({"mkdir", "x", "--parent", "2"}).status, 0);  // a bin is no parent
}

}  // namespace
}  // namespace velmor::test
