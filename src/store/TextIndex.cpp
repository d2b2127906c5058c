#include "store/TextIndex.h"

#include "store/AddInfo.h"
#include "store/CompressedText.h"
#include "text/TextFold.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace velmor {

namespace {

// Bytes that belong to words: ASCII letters and digits, and every byte from
// 0x80 up (so a word may hold any non-ASCII character, and stray bytes).
struct TWordBytes {
  bool in[256] = {};
  constexpr TWordBytes() {
    for (int c = 0; c < 256; ++c) in[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
  }
};
constexpr TWordBytes kWordBytes;

// Calls add(word) for every word of folded text, in order.
template <class F>
void ForEachWord(std::string_view folded, F&& add) {
  const auto* p = reinterpret_cast<const unsigned char*>(folded.data());
  const size_t n = folded.size();
  size_t i = 0;
  while (i < n) {
    while (i < n && !kWordBytes.in[p[i]]) ++i;
    const size_t start = i;
    while (i < n && kWordBytes.in[p[i]]) ++i;
    if (i > start) add(folded.substr(start, i - start));
  }
}

struct TViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using TWordIds = std::unordered_map<std::string, int64_t, TViewHash, std::equal_to<>>;

// Posting keys by WordId, as collected (unsorted, maybe repeated).
using TPostings = std::unordered_map<int64_t, std::vector<uint64_t>>;

// Words past this many known on one connection start the map again: it only
// saves lookups, and must not grow without bound.
constexpr size_t kMaxKnownWords = 400000;
// The log is folded into the postings when it holds this many commits or
// bytes, or at once when one commit has this many postings.
constexpr int64_t kMaxLogRows = 64;
constexpr int64_t kMaxLogBytes = 512 * 1024;
constexpr size_t kDirectPostings = 20000;
// Collected postings are written out as a segment past this many (memory).
constexpr size_t kMaxHeldPostings = 4000000;
// Recorded rows read while the transaction goes on, this many at a time.
constexpr size_t kCollectRows = 32;
// Rows between progress reports of a rebuild.
constexpr int64_t kBuildBatch = 500;

uint64_t MailPosting(int64_t key) { return static_cast<uint64_t>(key) << 1; }
uint64_t NamePosting(int64_t key) { return (static_cast<uint64_t>(key) << 1) | 1; }

void PutVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

// Reads a varint at `at`; false at the end or on a damaged one.
bool GetVarint(std::string_view s, size_t& at, uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64 && at < s.size(); shift += 7) {
    const auto b = static_cast<uint8_t>(s[at++]);
    v |= static_cast<uint64_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

void SortUnique(std::vector<uint64_t>& keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// Ascending distinct keys as deltas.
void PutKeys(std::string& out, const std::vector<uint64_t>& keys) {
  uint64_t prev = 0;
  for (uint64_t k : keys) {
    PutVarint(out, k - prev);
    prev = k;
  }
}

void GetKeys(std::string_view s, std::vector<uint64_t>& out) {
  size_t at = 0;
  uint64_t prev = 0, v = 0;
  while (at < s.size() && GetVarint(s, at, v)) out.push_back(prev += v);
}

// A log row: per word, WordId, count and the count keys as deltas.
std::string EncodeLog(TPostings& postings) {
  std::string out;
  for (auto& [id, keys] : postings) {
    SortUnique(keys);
    PutVarint(out, static_cast<uint64_t>(id));
    PutVarint(out, keys.size());
    PutKeys(out, keys);
  }
  return out;
}

// Calls add(WordId, key) for every posting of a log row.
template <class F>
void ForEachLogPosting(std::string_view s, F&& add) {
  size_t at = 0;
  uint64_t id = 0, count = 0, v = 0;
  while (GetVarint(s, at, id) && GetVarint(s, at, count)) {
    uint64_t prev = 0;
    for (uint64_t i = 0; i < count && GetVarint(s, at, v); ++i) add(static_cast<int64_t>(id), prev += v);
  }
}

// The indexed columns of Mail: the split fields by their AddInfo tag (0 to
// 4), AddInfo, Header and body.
#define VELMOR_MAIL_TEXT_COLUMNS "bReceiver0, bSender1, bSubject2, ttCC, ttBCC, AddInfo, Header, Text"
constexpr int kMailTextColumns = 8;

// One mail's indexed columns as read.
struct TMailTexts {
  std::string col[kMailTextColumns];
  void Read(const TStoreStatement& st, int first) {
    for (int i = 0; i < kMailTextColumns; ++i) col[i] = i < 5 ? st.Text(first + i) : st.Blob(first + i);
  }
  int64_t Digest() const {
    uint64_t h = 1469598103934665603ull;
    for (const std::string& c : col) h = (h ^ std::hash<std::string_view>{}(c)) * 1099511628211ull + c.size();
    return static_cast<int64_t>(h >> 1);
  }
};

constexpr const char* kCreateSql =
    "CREATE TABLE IF NOT EXISTS main.TextWords (WordId INTEGER PRIMARY KEY, Word TEXT NOT NULL UNIQUE) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS main.TextPostings (WordId INTEGER NOT NULL, Seg INTEGER NOT NULL, Keys BLOB NOT NULL, "
    "PRIMARY KEY (WordId, Seg)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS main.TextLog (Seq INTEGER PRIMARY KEY, Data BLOB NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS main.TextIndexed (RecKey INTEGER PRIMARY KEY, Digest INTEGER NOT NULL) WITHOUT ROWID;";

// Drops the index of this build and the FTS4 index of earlier builds.
constexpr const char* kDropSql =
    "DROP TRIGGER IF EXISTS main.MailTextInsert; DROP TRIGGER IF EXISTS main.MailTextDelete;"
    "DROP TRIGGER IF EXISTS main.MailTextUpdateOld; DROP TRIGGER IF EXISTS main.MailTextUpdateNew;"
    "DROP TRIGGER IF EXISTS main.AttachTextInsert; DROP TRIGGER IF EXISTS main.AttachTextDelete;"
    "DROP TRIGGER IF EXISTS main.AttachTextUpdate; DROP TABLE IF EXISTS main.MailTextIndex;"
    "DROP TABLE IF EXISTS main.AttachTextIndex; DROP VIEW IF EXISTS main.MailTextSource;"
    "DROP TABLE IF EXISTS main.TextVocab;"
    "DROP TABLE IF EXISTS main.TextWords; DROP TABLE IF EXISTS main.TextPostings;"
    "DROP TABLE IF EXISTS main.TextLog; DROP TABLE IF EXISTS main.TextIndexed;";

constexpr const char* kPresentSql =
    "SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name IN "
    "('TextWords', 'TextPostings', 'TextLog', 'TextIndexed')";

bool ObjectExists(TStoreDb& db, const char* name) {
  TStoreStatement st(db, "SELECT 1 FROM main.sqlite_master WHERE name = ?1");
  st.BindText(1, name);
  return st.Step();
}

int64_t Count(TStoreDb& db, const char* sql) {
  TStoreStatement st(db, sql);
  return st.Step() ? st.Int(0) : 0;
}

}  // namespace

struct TTextIndexConnection::TState {
  explicit TState(TStoreDb* store) : db(store) {}
  TStoreDb* db;
  // Recorded rows: RecKey * 2 of Mail, rowid * 2 + 1 of Attachments.
  std::vector<int64_t> rows;
  TWordIds known;  // in TextWords, committed
  TWordIds added;  // inserted by the open transaction
  bool loaded = false;  // known was filled from TextWords once
  int64_t nextId = -1;  // the next new WordId in the open transaction, once known
  // The schema the known words and the presence were found under: a
  // vocabulary dropped and made again forgets them.
  int64_t schema = -1;
  bool present = false;
  // Scratch, kept between calls.
  std::string folded, rest;
  std::unordered_set<std::string_view> seen;
  TPostings postings;
  size_t held = 0;  // postings collected

  void Clear() {
    rows.clear();
    added.clear();
    nextId = -1;
  }

  // Appends text folded, followed by a separator.
  void AddText(std::string_view text) {
    const size_t at = folded.size();
    folded.append(text);
    folded += ' ';
    auto* p = reinterpret_cast<unsigned char*>(folded.data()) + at;
    FoldBytes(p, text.size(), p);
  }

  // Fills `seen` with the distinct words of `folded`.
  void CollectWords() {
    seen.clear();
    ForEachWord(folded, [&](std::string_view w) { seen.insert(w); });
  }

  // The folded words of a mail's texts: the split fields' rest kept in
  // AddInfo joins its short part (the cut blank the short part may end with
  // separates words as the blank does in the field). The body's
  // angle-bracket groups are not blanked: that only removes words.
  void MailWords(const TMailTexts& m) {
    folded.clear();
    const std::string& addInfo = m.col[5];
    for (uint8_t tag = 0; tag < 5; ++tag) {
      AddText(m.col[tag]);
      if (!addInfo.empty() && FindAddInfoEntry(addInfo, tag, rest) == TAddInfoResult::Found) {
        folded.pop_back();  // the rest continues the short part
        AddText(rest);
      }
    }
    AddText(DecodeCompressedText(m.col[6]));
    AddText(DecodeCompressedText(m.col[7]));
    CollectWords();
  }

  void NameWords(std::string_view name) {
    folded.clear();
    AddText(name);
    CollectWords();
  }

  // Whether the index tables are there; forgets the known words when the
  // schema changed since they were found.
  bool Present() {
    TStoreStatement& version = db->Cached("PRAGMA main.schema_version");
    const int64_t now = version.Step() ? version.Int(0) : -2;
    version.Reset();
    if (now != schema) {
      known.clear();
      loaded = false;
      TStoreStatement& st = db->Cached(kPresentSql);
      present = st.Step() && st.Int(0) == 4;
      st.Reset();
      schema = now;
    }
    return present;
  }

  int64_t WordId(std::string_view w) {
    if (!loaded) {
      loaded = true;
      if (Count(*db, "SELECT count(*) FROM main.TextWords") <= static_cast<int64_t>(kMaxKnownWords)) {
        TStoreStatement all(*db, "SELECT WordId, Word FROM main.TextWords");
        while (all.Step()) known.emplace(all.Text(1), all.Int(0));
      }
    }
    if (auto it = known.find(w); it != known.end()) return it->second;
    if (auto it = added.find(w); it != added.end()) return it->second;
    TStoreStatement& find = db->Cached("SELECT WordId FROM main.TextWords WHERE Word = ?1");
    find.BindText(1, w);
    if (find.Step()) {
      const int64_t id = find.Int(0);
      find.Reset();
      if (known.size() >= kMaxKnownWords) known.clear();
      known.emplace(std::string(w), id);  // committed before this transaction
      return id;
    }
    find.Reset();
    if (nextId < 0) nextId = Count(*db, "SELECT ifnull(max(WordId), 0) + 1 FROM main.TextWords");
    const int64_t id = nextId++;
    TStoreStatement& add = db->Cached("INSERT INTO main.TextWords (WordId, Word) VALUES (?1, ?2)");
    add.Bind(1, id).BindText(2, w);
    add.Step();
    added.emplace(std::string(w), id);
    return id;
  }

  void AddPostings(uint64_t key) {
    for (std::string_view w : seen) postings[WordId(w)].push_back(key);
    held += seen.size();
  }

  // Writes the collected postings as one new segment per word.
  void WriteSegments() {
    std::vector<int64_t> ids;
    ids.reserve(postings.size());
    for (const auto& p : postings) ids.push_back(p.first);
    std::sort(ids.begin(), ids.end());  // in the tree's order: neighbouring pages
    TStoreStatement& put = db->Cached(
        "INSERT INTO main.TextPostings (WordId, Seg, Keys) VALUES (?1, "
        "(SELECT ifnull(max(Seg), 0) + 1 FROM main.TextPostings WHERE WordId = ?1), ?2)");
    std::string blob;
    for (int64_t id : ids) {
      std::vector<uint64_t>& keys = postings[id];
      SortUnique(keys);
      blob.clear();
      PutKeys(blob, keys);
      put.Reset();
      put.Bind(1, id).BindBlob(2, blob);
      put.Step();
    }
    postings.clear();
    held = 0;
  }

  // Writes what a commit collected: into the log while it is small, else the
  // log and the commit together into the postings.
  void WriteCommit() {
    if (postings.empty()) return;
    int64_t logRows = 0, logBytes = 0;
    {
      TStoreStatement& st = db->Cached("SELECT count(*), total(length(Data)) FROM main.TextLog");
      if (st.Step()) {
        logRows = st.Int(0);
        logBytes = static_cast<int64_t>(st.Real(1));
      }
      st.Reset();
    }
    if (held < kDirectPostings && logRows < kMaxLogRows && logBytes < kMaxLogBytes) {
      TStoreStatement& put =
          db->Cached("INSERT INTO main.TextLog (Seq, Data) VALUES ((SELECT ifnull(max(Seq), 0) + 1 FROM main.TextLog), ?1)");
      put.BindBlob(1, EncodeLog(postings));
      put.Step();
      postings.clear();
      held = 0;
      return;
    }
    if (logRows > 0) {
      TStoreStatement& log = db->Cached("SELECT Data FROM main.TextLog");
      while (log.Step()) ForEachLogPosting(log.Blob(0), [&](int64_t id, uint64_t key) { postings[id].push_back(key); });
      log.Reset();
      db->Exec("DELETE FROM main.TextLog");
    }
    WriteSegments();
  }

  // Indexes the mail if its texts changed since it was indexed.
  void IndexMail(int64_t key) {
    TMailTexts m;
    {
      TStoreStatement& row = db->Cached("SELECT " VELMOR_MAIL_TEXT_COLUMNS " FROM main.Mail WHERE RecKey = ?1");
      row.Bind(1, key);
      const bool there = row.Step();
      if (there) m.Read(row, 0);
      row.Reset();
      if (!there) return;  // deleted again
    }
    const int64_t digest = m.Digest();
    {
      TStoreStatement& old = db->Cached("SELECT Digest FROM main.TextIndexed WHERE RecKey = ?1");
      old.Bind(1, key);
      const bool same = old.Step() && old.Int(0) == digest;
      old.Reset();
      if (same) return;  // flags, folder or thread changed, not the words
    }
    TStoreStatement& put = db->Cached("INSERT OR REPLACE INTO main.TextIndexed (RecKey, Digest) VALUES (?1, ?2)");
    put.Bind(1, key).Bind(2, digest);
    put.Step();
    MailWords(m);
    AddPostings(MailPosting(key));
  }

  void IndexAttachment(int64_t rowid) {
    TStoreStatement& row = db->Cached("SELECT MsgKey, FileName FROM main.Attachments WHERE rowid = ?1");
    row.Bind(1, rowid);
    if (row.Step()) {
      const int64_t msgKey = row.Int(0);
      NameWords(row.Text(1));
      AddPostings(NamePosting(msgKey));
    }
    row.Reset();
  }

  // Reads the recorded rows and collects their postings.
  void Collect() {
    if (rows.empty()) return;
    std::vector<int64_t> todo;
    todo.swap(rows);
    if (!Present()) return;  // a store without the index: searches scan
    std::sort(todo.begin(), todo.end());
    todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
    for (int64_t r : todo) {
      if (r & 1)
        IndexAttachment(r >> 1);
      else
        IndexMail(r >> 1);
      if (held > kMaxHeldPostings) WriteSegments();
    }
  }
};

TTextIndexConnection::TTextIndexConnection(TStoreDb& db) : state_(std::make_unique<TState>(&db)) {}

TTextIndexConnection::~TTextIndexConnection() = default;

void TTextIndexConnection::RowWritten(bool mail, int64_t rowid) { state_->rows.push_back(rowid * 2 + (mail ? 0 : 1)); }

size_t TTextIndexConnection::Mark() const { return state_->rows.size(); }

void TTextIndexConnection::UndoTo(size_t mark) {
  if (mark < state_->rows.size()) state_->rows.resize(mark);
}

void TTextIndexConnection::CollectSome() {
  if (state_->rows.size() >= kCollectRows) state_->Collect();
}

void TTextIndexConnection::BeforeCommit() {
  try {
    state_->Collect();
    state_->WriteCommit();
  } catch (...) {
    state_->postings.clear();
    state_->held = 0;
    throw;
  }
}

void TTextIndexConnection::Committed() {
  TState& s = *state_;
  if (s.known.size() + s.added.size() > kMaxKnownWords) s.known.clear();
  s.known.merge(s.added);
  s.Clear();
}

void TTextIndexConnection::RolledBack() {
  state_->Clear();
  state_->postings.clear();
  state_->held = 0;
}

void TTextIndexConnection::Forget() {
  state_->Clear();
  state_->known.clear();
  state_->loaded = false;
  state_->schema = -1;
}

void TTextIndexConnection::Release() { state_->Clear(); }

std::string TextIndexWords(const std::vector<std::string_view>& texts) {
  TTextIndexConnection::TState s(nullptr);
  for (std::string_view text : texts) s.AddText(text);
  std::string words;
  s.seen.clear();
  ForEachWord(s.folded, [&](std::string_view w) {
    if (!s.seen.insert(w).second) return;
    if (!words.empty()) words += ' ';
    words += w;
  });
  return words;
}

std::vector<std::string> TextIndexRuns(std::string_view query) {
  std::vector<std::string> runs;
  ForEachWord(FoldText(query), [&](std::string_view word) { runs.emplace_back(word); });
  return runs;
}

bool TextIndexPresent(TStoreDb& db) { return Count(db, kPresentSql) == 4; }

bool CreateTextIndex(TStoreDb& db) {
  if (TextIndexPresent(db)) return false;
  TStoreTransaction t(db);
  db.Exec(kCreateSql);
  t.Commit();
  if (db.TextIndex()) db.TextIndex()->Forget();
  return true;
}

bool DropTextIndex(TStoreDb& db) {
  TStoreTransaction t(db);
  const bool hadFts = ObjectExists(db, "MailTextIndex");
  db.Exec(kDropSql);
  t.Commit();
  if (db.TextIndex()) db.TextIndex()->Forget();
  return hadFts;
}

namespace {

// Rewrites every word's segments as one (WordId ranges at a time, so memory
// stays bounded).
void MergeSegments(TStoreDb& db) {
  constexpr int64_t kRange = 20000;
  const int64_t maxId = Count(db, "SELECT ifnull(max(WordId), 0) FROM main.TextWords");
  TStoreStatement read(db,
                       "SELECT WordId, Keys FROM main.TextPostings WHERE WordId IN (SELECT WordId FROM "
                       "main.TextPostings WHERE WordId BETWEEN ?1 AND ?2 GROUP BY WordId HAVING count(*) > 1) "
                       "ORDER BY WordId, Seg");
  TStoreStatement drop(db, "DELETE FROM main.TextPostings WHERE WordId = ?1");
  TStoreStatement put(db, "INSERT INTO main.TextPostings (WordId, Seg, Keys) VALUES (?1, 1, ?2)");
  for (int64_t lo = 0; lo <= maxId; lo += kRange) {
    TPostings merged;
    read.Reset();
    read.Bind(1, lo).Bind(2, lo + kRange - 1);
    while (read.Step()) GetKeys(read.Blob(1), merged[read.Int(0)]);
    std::string blob;
    for (auto& [id, keys] : merged) {
      SortUnique(keys);
      blob.clear();
      PutKeys(blob, keys);
      drop.Reset();
      drop.Bind(1, id).Step();
      put.Reset();
      put.Bind(1, id).BindBlob(2, blob).Step();
    }
  }
}

}  // namespace

void BuildTextIndex(TStoreDb& db, const TTextIndexProgress& progress) {
  TStoreTransaction t(db);
  db.Exec(kCreateSql);
  // Start from nothing but the vocabulary: it only grows, so the WordIds
  // other connections know stay right.
  db.Exec("DELETE FROM main.TextPostings; DELETE FROM main.TextLog; DELETE FROM main.TextIndexed;");
  TTextIndexConnection::TState s(&db);
  s.Present();
  const int64_t total = Count(db, "SELECT (SELECT count(*) FROM main.Mail) + (SELECT count(*) FROM main.Attachments)");
  int64_t done = 0;
  auto step = [&] {
    if (++done % kBuildBatch == 0 && progress) progress(done, total);
    if (s.held > kMaxHeldPostings) s.WriteSegments();
  };
  {
    TStoreStatement mails(db, "SELECT RecKey, " VELMOR_MAIL_TEXT_COLUMNS " FROM main.Mail ORDER BY RecKey");
    TStoreStatement put(db, "INSERT INTO main.TextIndexed (RecKey, Digest) VALUES (?1, ?2)");
    TMailTexts m;
    while (mails.Step()) {
      const int64_t key = mails.Int(0);
      m.Read(mails, 1);
      put.Reset();
      put.Bind(1, key).Bind(2, m.Digest()).Step();
      s.MailWords(m);
      s.AddPostings(MailPosting(key));
      step();
    }
  }
  {
    TStoreStatement names(db, "SELECT MsgKey, FileName FROM main.Attachments");
    while (names.Step()) {
      s.NameWords(names.Text(1));
      s.AddPostings(NamePosting(names.Int(0)));
      step();
    }
  }
  s.WriteSegments();
  MergeSegments(db);
  // What this connection recorded so far is in the rebuilt index; the words
  // it added are known once the transaction commits (the connection's own
  // state learns them as it meets them).
  if (db.TextIndex()) db.TextIndex()->Forget();
  if (progress) progress(total, total);
  t.Commit();
}

void CheckTextIndex(TStoreDb& db) {
  if (!TextIndexPresent(db)) throw EStoreError("The store has no text index", "CheckTextIndex");
  TPostings all;
  {
    TStoreStatement st(db, "SELECT WordId, Keys FROM main.TextPostings");
    while (st.Step()) GetKeys(st.Blob(1), all[st.Int(0)]);
    TStoreStatement log(db, "SELECT Data FROM main.TextLog");
    while (log.Step()) ForEachLogPosting(log.Blob(0), [&](int64_t id, uint64_t key) { all[id].push_back(key); });
    for (auto& p : all) SortUnique(p.second);
  }
  TWordIds vocab;
  {
    TStoreStatement st(db, "SELECT WordId, Word FROM main.TextWords");
    while (st.Step()) vocab.emplace(st.Text(1), st.Int(0));
  }
  TTextIndexConnection::TState s(&db);
  auto expectWords = [&](uint64_t posting, int64_t key) {
    for (std::string_view w : s.seen) {
      auto id = vocab.find(w);
      auto keys = id == vocab.end() ? all.end() : all.find(id->second);
      if (keys == all.end() || !std::binary_search(keys->second.begin(), keys->second.end(), posting))
        throw EStoreError("The text index misses the word \"" + std::string(w) + "\" of mail " + std::to_string(key),
                          "CheckTextIndex");
    }
  };
  TStoreStatement mails(db,
                        "SELECT m.RecKey, i.Digest, " VELMOR_MAIL_TEXT_COLUMNS
                        " FROM main.Mail m LEFT JOIN main.TextIndexed i ON i.RecKey = m.RecKey");
  TMailTexts m;
  while (mails.Step()) {
    const int64_t key = mails.Int(0);
    m.Read(mails, 2);
    if (mails.IsNull(1) || mails.Int(1) != m.Digest())
      throw EStoreError("The text index missed a change of mail " + std::to_string(key), "CheckTextIndex");
    s.MailWords(m);
    expectWords(MailPosting(key), key);
  }
  TStoreStatement names(db, "SELECT MsgKey, FileName FROM main.Attachments");
  while (names.Step()) {
    s.NameWords(names.Text(1));
    expectWords(NamePosting(names.Int(0)), names.Int(0));
  }
}

int64_t TextIndexBytes(TStoreDb& db) {
  if (!TextIndexPresent(db)) return 0;
  // The stored values and, per row, its keys (an estimate of the engine's
  // record overhead: a few bytes per row).
  return Count(db,
               "SELECT (SELECT ifnull(sum(length(Keys) + 6), 0) FROM main.TextPostings) + "
               "(SELECT ifnull(sum(length(Data) + 4), 0) FROM main.TextLog) + "
               "(SELECT ifnull(sum(2 * length(CAST(Word AS BLOB)) + 8), 0) FROM main.TextWords) + "
               "(SELECT count(*) * 12 FROM main.TextIndexed)");
}

std::optional<std::vector<int64_t>> TextIndexCandidates(TStoreDb& db, const TTextCandidateQuery& query) {
  if (!TextIndexPresent(db) || (!query.withMailTexts && !query.withAttachments)) return std::nullopt;
  // Each usable run: the postings of every vocabulary word containing it
  // (united); the runs' sets intersected. Words compare as bytes: a run may
  // start inside a character.
  TStoreStatement vocab(db, "SELECT WordId FROM main.TextWords WHERE instr(CAST(Word AS BLOB), ?1) > 0 LIMIT ?2");
  TStoreStatement segs(db, "SELECT Keys FROM main.TextPostings WHERE WordId = ?1");
  std::optional<TPostings> log;  // read once, when first needed
  std::unordered_set<std::string> done;
  std::optional<std::vector<uint64_t>> result;
  for (const std::string& run : query.runs) {
    if (!done.insert(run).second) continue;
    vocab.Reset();
    vocab.BindBlob(1, run).Bind(2, static_cast<int64_t>(query.maxWordsPerRun + 1));
    std::vector<int64_t> ids;
    while (vocab.Step()) ids.push_back(vocab.Int(0));
    if (ids.size() > query.maxWordsPerRun) continue;  // too common to narrow
    if (!log) {
      log.emplace();
      TStoreStatement st(db, "SELECT Data FROM main.TextLog");
      while (st.Step()) ForEachLogPosting(st.Blob(0), [&](int64_t id, uint64_t key) { (*log)[id].push_back(key); });
    }
    std::vector<uint64_t> keys;
    for (int64_t id : ids) {
      segs.Reset();
      segs.Bind(1, id);
      while (segs.Step()) GetKeys(segs.Blob(0), keys);
      if (auto it = log->find(id); it != log->end()) keys.insert(keys.end(), it->second.begin(), it->second.end());
    }
    // A mail's own texts and its attachment names each must hold every run.
    std::erase_if(keys, [&](uint64_t k) { return (k & 1) ? !query.withAttachments : !query.withMailTexts; });
    SortUnique(keys);
    if (result) {
      std::vector<uint64_t> both;
      std::set_intersection(result->begin(), result->end(), keys.begin(), keys.end(), std::back_inserter(both));
      result = std::move(both);
    } else {
      result = std::move(keys);
    }
    if (result->empty()) break;
  }
  if (!result) return std::nullopt;
  std::vector<int64_t> mails;
  mails.reserve(result->size());
  for (uint64_t k : *result) mails.push_back(static_cast<int64_t>(k >> 1));
  mails.erase(std::unique(mails.begin(), mails.end()), mails.end());  // ascending already
  return mails;
}

}  // namespace velmor
