#include "app/StorePassword.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velmor;

namespace {

// A store keyed with one key, opened by connections the way the store layer
// does: ask the source for keys until one fits or the source gives up.
struct TFakeStore {
  std::string key = MakeStoreKey("");

  // Opens one connection; the keys it was offered are appended to offered.
  bool Open(IStoreKeyProvider& source, std::vector<std::string>* offered = nullptr) {
    int own = 0;
    for (int guard = 0; guard < 100; ++guard) {
      std::optional<std::string> k = source.NextKey(own);
      if (!k) return false;
      if (offered) offered->push_back(*k);
      if (*k == key) return true;
    }
    ADD_FAILURE() << "the source never gave up";
    return false;
  }

  // The re-keying the store performs for a password change.
  TRekeyFn Rekey() {
    return [this](const std::string& currentKey, const std::string& newKey) {
      if (currentKey != key) return TRekeyOutcome::WrongCurrentPassword;
      key = newKey;
      return TRekeyOutcome::Done;
    };
  }
};

// An asker that types the given answers in turn and counts the prompts.
struct TTyping {
  std::vector<std::optional<std::string>> answers;
  int prompts = 0;
  TStorePasswordSource::TAsker Asker() {
    return [this]() -> std::optional<std::string> {
      if (prompts >= static_cast<int>(answers.size())) return std::nullopt;
      return answers[prompts++];
    };
  }
};

}  // namespace

TEST(StorePasswordSource, StoreWithoutPasswordNeverAsks) {
  TFakeStore store;
  TStorePasswordSource source;
  TTyping typing;
  source.SetAsker(typing.Asker());
  EXPECT_TRUE(store.Open(source));
  EXPECT_TRUE(store.Open(source));
  EXPECT_EQ(typing.prompts, 0);
  EXPECT_EQ(source.AttemptCount(), 2);
}

TEST(StorePasswordSource, FirstConnectionAsksOnceLaterOnesUseRememberedPassword) {
  TFakeStore store;
  store.key = MakeStoreKey("secret");
  TStorePasswordSource source;
  TTyping typing{{"wrong", " Secret "}};
  source.SetAsker(typing.Asker());

  std::vector<std::string> first;
  ASSERT_TRUE(store.Open(source, &first));
  EXPECT_EQ(first, (std::vector<std::string>{MakeStoreKey(""), MakeStoreKey("wrong"), MakeStoreKey("secret")}));
  EXPECT_EQ(typing.prompts, 2);
  EXPECT_EQ(source.AttemptCount(), 3);

  // The second connection: the prefix (counted in both counts), then the
  // remembered password while its own count is below the process count.
  std::vector<std::string> second;
  ASSERT_TRUE(store.Open(source, &second));
  EXPECT_EQ(second, (std::vector<std::string>{MakeStoreKey(""), MakeStoreKey("secret")}));
  EXPECT_EQ(typing.prompts, 2);
  EXPECT_EQ(source.AttemptCount(), 4);
  EXPECT_TRUE(source.HasRememberedPassword());
}

TEST(StorePasswordSource, RememberedPasswordOfferedOnlyUpToProcessCountThenAsks) {
  TFakeStore store;
  store.key = MakeStoreKey("one");
  TStorePasswordSource source;
  TTyping typing{{"one", "two"}};
  source.SetAsker(typing.Asker());
  ASSERT_TRUE(store.Open(source));  // counts: process 2
  store.key = MakeStoreKey("two");  // a table left with another password
  std::vector<std::string> offered;
  ASSERT_TRUE(store.Open(source, &offered));
  // own 1 < 3: remembered "one", own 2 < 3: "one" again, then the user.
  EXPECT_EQ(offered, (std::vector<std::string>{MakeStoreKey(""), MakeStoreKey("one"), MakeStoreKey("one"),
                                               MakeStoreKey("two")}));
  EXPECT_EQ(typing.prompts, 2);
}

TEST(StorePasswordSource, CancelFailsTheOpen) {
  TFakeStore store;
  store.key = MakeStoreKey("secret");
  TStorePasswordSource source;
  TTyping typing{{std::nullopt}};
  source.SetAsker(typing.Asker());
  EXPECT_FALSE(store.Open(source));
  EXPECT_FALSE(source.HasRememberedPassword());

  TStorePasswordSource noAsker;  // no prompt available: give up instead of asking
  EXPECT_FALSE(store.Open(noAsker));
}

TEST(StorePasswordSource, AskerRunsWithoutLockAndConnectionsMayRunInParallel) {
  TFakeStore store;
  store.key = MakeStoreKey("pw");
  TStorePasswordSource source;
  std::atomic<int> prompts = 0;
  // The prompt runs on the GUI thread, which may itself use the source.
  source.SetAsker([&]() -> std::optional<std::string> {
    ++prompts;
    (void)source.AttemptCount();
    return std::string("pw");
  });
  std::atomic<int> opened = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 25; ++j) opened += store.Open(source) ? 1 : 0;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(opened, 100);
  EXPECT_GE(prompts, 1);
}

TEST(ChangeStorePassword, MismatchChangesNothing) {
  TFakeStore store;
  TStorePasswordSource source;
  bool rekeyed = false;
  auto r = ChangeStorePassword(source, "", "alpha", "beta", [&](const std::string&, const std::string&) {
    rekeyed = true;
    return TRekeyOutcome::Done;
  });
  EXPECT_EQ(r.kind, TChangePasswordResult::TKind::Mismatch);
  EXPECT_EQ(r.text, "The new password you entered twice does not match.");
  EXPECT_FALSE(rekeyed);
  EXPECT_EQ(source.AttemptCount(), 0);
}

TEST(ChangeStorePassword, WrongCurrentPasswordKeepsStoreAndSource) {
  TFakeStore store;
  store.key = MakeStoreKey("old");
  TStorePasswordSource source;
  auto r = ChangeStorePassword(source, "guess", "new", "NEW", store.Rekey());
  EXPECT_EQ(r.kind, TChangePasswordResult::TKind::WrongCurrentPassword);
  EXPECT_EQ(r.text, "The current password you supplied is not correct. \r\nThe password is not changed.");
  EXPECT_EQ(store.key, MakeStoreKey("old"));
  EXPECT_FALSE(source.HasRememberedPassword());
}

TEST(ChangeStorePassword, LowerCaseWithBlanksOpensWhenTypedUpperCase) {
  TFakeStore store;
  TStorePasswordSource running;
  auto r = ChangeStorePassword(running, "", "  open sesame ", "OPEN SESAME", store.Rekey());
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.text, "The password has been changed.");
  EXPECT_EQ(running.AttemptCount(), 2);
  // The running process reopens its connections without asking.
  TTyping none;
  running.SetAsker(none.Asker());
  EXPECT_TRUE(store.Open(running));
  EXPECT_EQ(none.prompts, 0);

  // A later start of the program: the user types it in upper case, no blanks.
  TStorePasswordSource later;
  TTyping typing{{"OPEN SESAME"}};
  later.SetAsker(typing.Asker());
  EXPECT_TRUE(store.Open(later));
  EXPECT_EQ(typing.prompts, 1);
}

TEST(ChangeStorePassword, NoPasswordToPasswordAndBackOpensWithoutAsking) {
  TFakeStore store;
  TStorePasswordSource source;
  ASSERT_TRUE(ChangeStorePassword(source, "", "Secret", "secret", store.Rekey()).Ok());
  EXPECT_EQ(store.key, MakeStoreKey("SECRET"));
  ASSERT_TRUE(ChangeStorePassword(source, "secret", "", "  ", store.Rekey()).Ok());
  EXPECT_EQ(store.key, MakeStoreKey(""));

  TStorePasswordSource later;
  TTyping typing;
  later.SetAsker(typing.Asker());
  EXPECT_TRUE(store.Open(later));
  EXPECT_EQ(typing.prompts, 0);
}

TEST(ChangeStorePassword, FailureOfTheStorePropagatesAndTextsHoldNoPassword) {
  TStorePasswordSource source;
  EXPECT_THROW(ChangeStorePassword(source, "cur", "new", "new",
                                   [](const std::string&, const std::string&) -> TRekeyOutcome {
                                     throw std::runtime_error("disk full");
                                   }),
               std::runtime_error);
  EXPECT_FALSE(source.HasRememberedPassword());

  TFakeStore store;
  for (auto r : {ChangeStorePassword(source, "pw1", "pw2", "pw3", store.Rekey()),
                 ChangeStorePassword(source, "pw1", "pw2", "pw2", store.Rekey()),
                 ChangeStorePassword(source, "", "pw2", "pw2", store.Rekey())}) {
    for (const char* secret : {"pw1", "pw2", "PW2", "pw3"}) EXPECT_EQ(r.text.find(secret), std::string::npos);
  }
}
