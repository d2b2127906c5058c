// The mail commands on a real store: every key is checked before anything
// changes, the bin rule, moving carries replies, each command is one
// transaction, and the thread walk.
#include "MailSessionFixture.h"

#include "message/MailCommands.h"
#include "store/FolderCounters.h"
#include "store/FolderMail.h"
#include "store/FieldNames.h"

#include <functional>

namespace velmor::test {
namespace {

class MailCommandsTest : public MailSessionFixture {
protected:
  static TMDataTree& Tree() { return Dbi().TblEMail; }

  static int64_t Add(int64_t folder, const std::string& subject, bool unread = false, int64_t parent = 0) {
    TMDataTree& m = Tree();
    m.Insert();
    m.SetFolderKey(folder);
    m.FieldByName(fld::Subject).SetAsString(subject);
    m.FieldByName(fld::Unread).SetAsBoolean(unread);
    if (parent) m.SetParentKey(parent);
    m.Post();
    return m.GetRecKey();
  }
  // Folder, parent and unread state of a mail; folder -1 when it is gone.
  struct TState {
    int64_t folder = -1, parent = 0;
    bool unread = false;
    bool operator==(const TState&) const = default;
  };
  static TState State(int64_t key) {
    if (!Tree().Locate(key)) return {};
    return {Tree().GetFolderKey(), Tree().GetParentKey(), Tree().FieldByName(fld::Unread).AsBoolean()};
  }
  static void ExpectCountersExact() {
    Pump();
    EXPECT_EQ(StoredFolderCounters(Db()), CountFolderUnread(Db()));
  }
  // The message of the EVelmor that fn raises ("" when none).
  static std::string Failure(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const EVelmor& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(MailCommandsTest, AnUnknownKeyChangesNothing) {
  const int64_t f = NewFolder("Unknown"), g = NewFolder("Unknown target");
  const int64_t a = Add(f, "a", true), b = Add(f, "b", false);
  Pump();
  struct Case {
    const char* name;
    std::function<void(const std::vector<int64_t>&)> run;
  };
  for (const Case& c : std::vector<Case>{
           {"into the bin", [](auto& k) { DeleteMail(Tree(), k, TDeleteMode::IntoBin); }},
           {"for good", [](auto& k) { DeleteMail(Tree(), k, TDeleteMode::ForGood); }},
           {"move", [&](auto& k) { MoveMail(Tree(), k, g); }},
           {"mark read", [](auto& k) { MarkMail(Tree(), k, false); }},
           {"mark unread", [](auto& k) { MarkMail(Tree(), k, true); }},
       }) {
    // The unknown key comes last: the keys before it are valid.
    EXPECT_EQ(Failure([&] { c.run({a, b, 999999}); }), "No such mail: 999999") << c.name;
    EXPECT_EQ(State(a), (TState{f, 0, true})) << c.name;
    EXPECT_EQ(State(b), (TState{f, 0, false})) << c.name;
    EXPECT_EQ(Tree().SelectedCount(), 0) << c.name;
  }
  EXPECT_EQ(Failure([] { MarkMail(Tree(), {}, true); }), "No mail given");
  ExpectCountersExact();
}

TEST_F(MailCommandsTest, DeleteFollowsTheBinRule) {
  const int64_t f = NewFolder("With bin"), g = NewFolder("Without bin");
  const int64_t bin = CreateBinFolder(Db(), "Bin of f", f);
  const int64_t a = Add(f, "a", true), reply = Add(f, "Re: a", true, a), c = Add(g, "c");

  // Each mail into the bin of its own folder; a folder without one uses the main bin.
  DeleteMail(Tree(), {a, c}, TDeleteMode::IntoBin);
  EXPECT_EQ(State(a), (TState{bin, 0, true}));
  EXPECT_EQ(State(reply), (TState{bin, a, true}));
  EXPECT_EQ(State(c).folder, kRecycleBinKey);
  ExpectCountersExact();

  // Mail in a bin is deleted only for good: together with other mail, nothing moves.
  const int64_t d = Add(f, "d");
  EXPECT_EQ(Failure([&] { DeleteMail(Tree(), {d, a}, TDeleteMode::IntoBin); }),
            "Mail " + std::to_string(a) + " is in a bin already");
  EXPECT_EQ(State(d).folder, f);
  EXPECT_EQ(State(a).folder, bin);

  DeleteMail(Tree(), {a}, TDeleteMode::ForGood);  // with its reply
  EXPECT_EQ(State(a).folder, -1);
  EXPECT_EQ(State(reply).folder, -1);
  EXPECT_EQ(MailKeysOfFolder(Db(), bin), std::vector<int64_t>{});
  ExpectCountersExact();
}

TEST_F(MailCommandsTest, MoveCarriesTheReplies) {
  const int64_t f = NewFolder("Move from"), g = NewFolder("Move to");
  const int64_t top = Add(f, "top", true), reply = Add(f, "Re: top", false, top), deeper = Add(f, "Re: Re", true, reply);
  const int64_t single = Add(f, "single");

  // The reply is named too: it goes with its top, once.
  MoveMail(Tree(), {reply, top}, g);
  EXPECT_EQ(State(top), (TState{g, 0, true}));
  EXPECT_EQ(State(reply), (TState{g, top, false}));
  EXPECT_EQ(State(deeper), (TState{g, reply, true}));
  EXPECT_EQ(State(single).folder, f);
  ExpectCountersExact();

  // A reply moved on its own becomes a thread top, with its replies below it.
  MoveMail(Tree(), {reply}, f);
  EXPECT_EQ(State(reply), (TState{f, 0, false}));
  EXPECT_EQ(State(deeper), (TState{f, reply, true}));

  // Only mail folders and bins take mail.
  EXPECT_EQ(Failure([&] { MoveMail(Tree(), {single}, kContactsFolderKey); }), "No such mail folder or bin: 3");
  EXPECT_EQ(Failure([&] { MoveMail(Tree(), {single}, 999999); }), "No such mail folder or bin: 999999");
  EXPECT_EQ(State(single).folder, f);
  ExpectCountersExact();
}

TEST_F(MailCommandsTest, MarkIsOneTransaction) {
  const int64_t f = NewFolder("Mark");
  const int64_t a = Add(f, "a", true), refused = Add(f, "refuse me", true), c = Add(f, "c", false);
  Pump();
  // The store refuses the change of the second mail: the first stays unread.
  const std::string table = std::string(StoreSchemaName(TStoreFile::Mail)) + "." + StoreTableName(TStoreFile::Mail);
  Db().Exec("CREATE TEMP TRIGGER RefuseMark BEFORE UPDATE ON " + table +
            " WHEN OLD.bSubject2 = 'refuse me' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW(MarkMail(Tree(), {a, refused, c}, false), EStoreError);
  Db().Exec("DROP TRIGGER temp.RefuseMark");
  EXPECT_TRUE(State(a).unread);
  EXPECT_TRUE(State(refused).unread);
  EXPECT_FALSE(State(c).unread);
  ExpectCountersExact();

  MarkMail(Tree(), {a, refused, c}, false);
  EXPECT_FALSE(State(a).unread);
  EXPECT_FALSE(State(refused).unread);
  MarkMail(Tree(), {c}, true);
  EXPECT_TRUE(State(c).unread);
  ExpectCountersExact();
}

TEST_F(MailCommandsTest, WalkThreadsVisitsEachThreadTopDown) {
  const int64_t f = NewFolder("Walk");
  const int64_t t1 = Add(f, "t1"), r1 = Add(f, "r1", false, t1), rr1 = Add(f, "rr1", false, r1);
  const int64_t r2 = Add(f, "r2", false, t1), t2 = Add(f, "t2");
  TMFolderTree& tree = Dbi().TblFolEMail;
  tree.SetFolder(f);
  std::vector<int64_t> tops;
  for (tree.FirstTop(); !tree.IsEof(); tree.NextTop()) tops.push_back(tree.GetRecKey());
  ASSERT_EQ(tops.size(), 2u);
  // Children come in the tree's order (the primary index walks them newest first).
  std::vector<std::pair<int64_t, int>> expected;
  for (int64_t top : tops) {
    expected.push_back({top, 0});
    if (top == t1) expected.insert(expected.end(), {{r2, 1}, {r1, 1}, {rr1, 2}});
  }
  std::vector<std::pair<int64_t, int>> seen;
  WalkThreads(tree, [&](int depth) { seen.push_back({tree.GetRecKey(), depth}); });
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(tops[0] == t2 || tops[1] == t2);
}

}  // namespace
}  // namespace velmor::test
