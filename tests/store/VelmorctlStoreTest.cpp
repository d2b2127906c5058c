// velmorctl init, info and passwd on a real store.
#include "support/TestSupport.h"

#include "store/StoreSchema.h"

#include <algorithm>

using namespace velmor::test;

namespace {

class VelmorctlStoreTest : public ::testing::Test {
protected:
  TRunResult Ctl(std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", dir.Path() + "/data"});
    return RunVelmorctl(args);
  }
  // Fails the test unless the run succeeded; never shows a password.
  void ExpectOk(const TRunResult& r, const std::string& secret = "") {
    EXPECT_EQ(r.status, 0) << r.err;
    if (!secret.empty()) {
      EXPECT_EQ(r.out.find(secret), std::string::npos);
      EXPECT_EQ(r.err.find(secret), std::string::npos);
    }
  }
  TTempDir dir;
};

TEST_F(VelmorctlStoreTest, InitThenInfoShowsTheNewStore) {
  ExpectOk(Ctl({"init"}));
  TRunResult info = Ctl({"info", "--json"});
  ExpectOk(info);
  const std::string& j = info.out;
  EXPECT_NE(j.find("\"schemaVersion\": " + std::to_string(velmor::CurrentStoreSchemaVersion())), std::string::npos);
  EXPECT_NE(j.find("\"byRecType\": {\"0\": 1, \"1\": 1, \"2\": 1, \"3\": 1, \"82\": 1}"), std::string::npos) << j;
  EXPECT_NE(j.find("\"table\": \"Mail\", \"schemaVersion\": 1, \"records\": 0, \"byRecType\": {}, \"nextKey\": 11"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("\"mode\": \"0600\""), std::string::npos);
  // A second init leaves the store as it is.
  ExpectOk(Ctl({"init"}));
  EXPECT_EQ(Ctl({"info", "--json"}).out, j);
}

TEST_F(VelmorctlStoreTest, PasswordRoundTrip) {
  ExpectOk(Ctl({"init"}));
  ExpectOk(Ctl({"passwd", "--new", "  secret pw "}), "secret");

  TRunResult locked = Ctl({"info"});
  EXPECT_NE(locked.status, 0);
  EXPECT_EQ(std::count(locked.err.begin(), locked.err.end(), '\n'), 1) << locked.err;
  ExpectOk(Ctl({"--password", "SECRET PW", "info"}), "SECRET");

  TRunResult wrong = Ctl({"--password", "guess", "passwd", "--new", "x"});
  EXPECT_NE(wrong.status, 0);
  EXPECT_EQ(wrong.err,
            "velmorctl: The current password you supplied is not correct. The password is not changed.\n");
  ExpectOk(Ctl({"--password", "SECRET PW", "info"}));

  ExpectOk(Ctl({"--password", "Secret Pw", "passwd", "--new", ""}), "ecret");
  ExpectOk(Ctl({"info"}));
}

}  // namespace
