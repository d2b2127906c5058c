#include "store/TextIndex.h"

#include "store/AddInfo.h"
#include "store/CompressedText.h"
#include "store/StoreSchema.h"
#include "text/TextFold.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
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
using TWordSet = std::unordered_set<std::string, TViewHash, std::equal_to<>>;

// Words past this many known on one connection start the set again: it only
// saves lookups, and must not grow without bound.
constexpr size_t kMaxKnownWords = 400000;

std::string_view TextOf(sqlite3_value* v) {
  const unsigned char* p = sqlite3_value_text(v);
  return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(v)))
           : std::string_view();
}

std::string_view BlobOf(sqlite3_value* v) {
  const void* p = sqlite3_value_blob(v);
  return p ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(v)))
           : std::string_view();
}

}  // namespace

struct TTextIndexConnection::TState {
  sqlite3* db;
  sqlite3_stmt* addWord = nullptr;
  TWordSet known;  // in TextVocab, committed
  TWordSet added;  // recorded by the open transaction
  bool undone = false;  // part of the open transaction was undone
  // The schema the known words were recorded under: a vocabulary dropped and
  // made again (a store's index removed and rebuilt) forgets them. Checked
  // once per transaction.
  int64_t knownSchema = -1;
  bool schemaChecked = false;
  sqlite3_stmt* schemaVersion = nullptr;
  // Scratch of the words function, kept between calls.
  std::string folded, words, rest;
  std::unordered_set<std::string_view> seen;

  // Collects the distinct words of the folded buffer into `words`.
  void CollectWords() {
    seen.clear();
    words.clear();
    ForEachWord(folded, [&](std::string_view w) {
      if (!seen.insert(w).second) return;
      if (!words.empty()) words += ' ';
      words += w;
    });
  }

  // Appends text folded, followed by a separator.
  void AddText(std::string_view text) {
    const size_t at = folded.size();
    folded.append(text);
    folded += ' ';
    auto* p = reinterpret_cast<unsigned char*>(folded.data()) + at;
    FoldBytes(p, text.size(), p);
  }

  // Records the words of `seen` TextVocab does not have yet. An engine code.
  int RecordWords() {
    if (sqlite3_db_readonly(db, "main") == 1) return SQLITE_OK;
    if (!schemaChecked) {
      if (!schemaVersion) {
        const int rc = sqlite3_prepare_v2(db, "PRAGMA main.schema_version", -1, &schemaVersion, nullptr);
        if (rc != SQLITE_OK) return rc;
      }
      const int64_t version = sqlite3_step(schemaVersion) == SQLITE_ROW ? sqlite3_column_int64(schemaVersion, 0) : -2;
      sqlite3_reset(schemaVersion);
      if (version != knownSchema) known.clear();
      knownSchema = version;
      // Within one transaction the schema changes only through this
      // connection, where the index's own calls forget the words.
      schemaChecked = !sqlite3_get_autocommit(db);
    }
    for (std::string_view w : seen) {
      if (known.find(w) != known.end() || added.find(w) != added.end()) continue;
      if (!addWord) {
        const int rc =
            sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO main.TextVocab (Word) VALUES (?1)", -1, &addWord, nullptr);
        if (rc != SQLITE_OK) return rc;
      }
      sqlite3_bind_text(addWord, 1, w.data(), static_cast<int>(w.size()), SQLITE_STATIC);
      const int rc = sqlite3_step(addWord);
      sqlite3_reset(addWord);
      if (rc != SQLITE_DONE) return rc;
      added.emplace(w);
    }
    return SQLITE_OK;
  }

  void Result(sqlite3_context* ctx) {
    CollectWords();
    const int rc = RecordWords();
    if (rc != SQLITE_OK) {
      sqlite3_result_error_code(ctx, rc);
      return;
    }
    sqlite3_result_text64(ctx, words.data(), words.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }

  // The transaction committed: what it recorded is there for good.
  void Committed() {
    if (!undone) {
      if (known.size() + added.size() > kMaxKnownWords) known.clear();
      known.merge(added);
    }
    added.clear();
    undone = false;
    schemaChecked = false;
  }
  void RolledBack() {
    added.clear();
    undone = false;
    schemaChecked = false;
  }
};

namespace {

// velmor_mail_words(bReceiver0, bSender1, bSubject2, ttCC, ttBCC, AddInfo,
// Header, Text): the words of every text the search looks in. The split
// fields' rest kept in AddInfo joins its short part (the cut blank the short
// part may end with separates words as the blank does in the field). The
// body's angle-bracket groups are not blanked: that only removes words.
void MailWordsFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto& s = *static_cast<TTextIndexConnection::TState*>(sqlite3_user_data(ctx));
  if (argc != 8) {
    sqlite3_result_error(ctx, "velmor_mail_words takes 8 arguments", -1);
    return;
  }
  const std::string_view addInfo = BlobOf(argv[5]);
  s.folded.clear();
  for (uint8_t tag = 0; tag < 5; ++tag) {
    s.AddText(TextOf(argv[tag]));
    if (!addInfo.empty() && FindAddInfoEntry(addInfo, tag, s.rest) == TAddInfoResult::Found) {
      s.folded.pop_back();  // the rest continues the short part
      s.AddText(s.rest);
    }
  }
  s.AddText(DecodeCompressedText(BlobOf(argv[6])));
  s.AddText(DecodeCompressedText(BlobOf(argv[7])));
  s.Result(ctx);
}

// velmor_name_words(FileName): the words of an attachment's name.
void NameWordsFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto& s = *static_cast<TTextIndexConnection::TState*>(sqlite3_user_data(ctx));
  if (argc != 1) {
    sqlite3_result_error(ctx, "velmor_name_words takes 1 argument", -1);
    return;
  }
  s.folded.clear();
  s.AddText(TextOf(argv[0]));
  s.Result(ctx);
}

int OnCommit(void* state) {
  static_cast<TTextIndexConnection::TState*>(state)->Committed();
  return 0;
}

void OnRollback(void* state) { static_cast<TTextIndexConnection::TState*>(state)->RolledBack(); }

}  // namespace

TTextIndexConnection::TTextIndexConnection(sqlite3* db) : state_(std::make_unique<TState>()) {
  state_->db = db;
  int rc = sqlite3_create_function_v2(db, "velmor_mail_words", 8, SQLITE_UTF8, state_.get(), MailWordsFunction,
                                      nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "velmor_name_words", 1, SQLITE_UTF8, state_.get(), NameWordsFunction, nullptr,
                                    nullptr, nullptr);
  if (rc != SQLITE_OK)
    throw EStoreError(std::string("cannot register the text index functions: ") + sqlite3_errstr(rc), "OpenStore", rc);
  sqlite3_commit_hook(db, OnCommit, state_.get());
  sqlite3_rollback_hook(db, OnRollback, state_.get());
}

TTextIndexConnection::~TTextIndexConnection() { Release(); }

void TTextIndexConnection::Release() {
  if (!state_->db) return;
  sqlite3_finalize(state_->addWord);
  sqlite3_finalize(state_->schemaVersion);
  state_->addWord = state_->schemaVersion = nullptr;
  sqlite3_commit_hook(state_->db, nullptr, nullptr);
  sqlite3_rollback_hook(state_->db, nullptr, nullptr);
  state_->db = nullptr;
}

void TTextIndexConnection::Undone() { state_->undone = true; }

void TTextIndexConnection::Forget() {
  state_->known.clear();
  state_->added.clear();
  state_->schemaChecked = false;
}

namespace {

// The columns whose change changes a mail's words.
#define VELMOR_MAIL_TEXT_COLUMNS "bReceiver0, bSender1, bSubject2, ttCC, ttBCC, AddInfo, Header, Text"
#define VELMOR_MAIL_TEXT_CHANGED                                                                             \
  "old.RecKey IS NOT new.RecKey OR old.bReceiver0 IS NOT new.bReceiver0 OR old.bSender1 IS NOT new.bSender1 " \
  "OR old.bSubject2 IS NOT new.bSubject2 OR old.ttCC IS NOT new.ttCC OR old.ttBCC IS NOT new.ttBCC "         \
  "OR old.AddInfo IS NOT new.AddInfo OR old.Header IS NOT new.Header OR old.Text IS NOT new.Text"

// An attachment's document number: its mail and its key (keys per mail stay
// below 2^20). Stable across VACUUM, unlike the row's rowid.
#define VELMOR_ATTACH_DOC(row) "(" row ".MsgKey * 1048576 + " row ".AttachKey)"

constexpr const char* kCreateFtsSql =
    "CREATE VIRTUAL TABLE main.MailTextIndex USING fts4(content=\"MailTextSource\", Words);"
    "CREATE VIRTUAL TABLE main.AttachTextIndex USING fts4(Words);";

constexpr const char* kCreateIndexSql =
    "CREATE TABLE IF NOT EXISTS main.TextVocab (Word TEXT PRIMARY KEY) WITHOUT ROWID;"
    "CREATE VIEW main.MailTextSource AS SELECT RecKey AS rowid, velmor_mail_words(" VELMOR_MAIL_TEXT_COLUMNS
    ") AS Words FROM main.Mail;"
    "CREATE TRIGGER main.MailTextInsert AFTER INSERT ON Mail BEGIN "
    "INSERT INTO MailTextIndex (docid, Words) SELECT rowid, Words FROM MailTextSource WHERE rowid = new.RecKey; END;"
    "CREATE TRIGGER main.MailTextDelete BEFORE DELETE ON Mail BEGIN "
    "DELETE FROM MailTextIndex WHERE docid = old.RecKey; END;"
    "CREATE TRIGGER main.MailTextUpdateOld BEFORE UPDATE OF RecKey, " VELMOR_MAIL_TEXT_COLUMNS
    " ON Mail WHEN " VELMOR_MAIL_TEXT_CHANGED " BEGIN DELETE FROM MailTextIndex WHERE docid = old.RecKey; END;"
    "CREATE TRIGGER main.MailTextUpdateNew AFTER UPDATE OF RecKey, " VELMOR_MAIL_TEXT_COLUMNS
    " ON Mail WHEN " VELMOR_MAIL_TEXT_CHANGED " BEGIN "
    "INSERT INTO MailTextIndex (docid, Words) SELECT rowid, Words FROM MailTextSource WHERE rowid = new.RecKey; END;"
    "CREATE TRIGGER main.AttachTextInsert AFTER INSERT ON Attachments BEGIN "
    "INSERT INTO AttachTextIndex (docid, Words) VALUES (" VELMOR_ATTACH_DOC("new") ", velmor_name_words(new.FileName)); END;"
    "CREATE TRIGGER main.AttachTextDelete BEFORE DELETE ON Attachments BEGIN "
    "DELETE FROM AttachTextIndex WHERE docid = " VELMOR_ATTACH_DOC("old") "; END;"
    "CREATE TRIGGER main.AttachTextUpdate AFTER UPDATE OF MsgKey, AttachKey, FileName ON Attachments "
    "WHEN old.MsgKey IS NOT new.MsgKey OR old.AttachKey IS NOT new.AttachKey OR old.FileName IS NOT new.FileName "
    "BEGIN DELETE FROM AttachTextIndex WHERE docid = " VELMOR_ATTACH_DOC("old") "; "
    "INSERT INTO AttachTextIndex (docid, Words) VALUES (" VELMOR_ATTACH_DOC("new") ", velmor_name_words(new.FileName)); END;";

constexpr const char* kDropIndexSql =
    "DROP TRIGGER IF EXISTS main.MailTextInsert; DROP TRIGGER IF EXISTS main.MailTextDelete;"
    "DROP TRIGGER IF EXISTS main.MailTextUpdateOld; DROP TRIGGER IF EXISTS main.MailTextUpdateNew;"
    "DROP TRIGGER IF EXISTS main.AttachTextInsert; DROP TRIGGER IF EXISTS main.AttachTextDelete;"
    "DROP TRIGGER IF EXISTS main.AttachTextUpdate; DROP TABLE IF EXISTS main.MailTextIndex;"
    "DROP TABLE IF EXISTS main.AttachTextIndex; DROP VIEW IF EXISTS main.MailTextSource;";

bool ObjectExists(TStoreDb& db, const char* name) {
  TStoreStatement st(db, "SELECT 1 FROM main.sqlite_master WHERE name = ?1");
  st.BindText(1, name);
  return st.Step();
}

std::vector<int64_t> Keys(TStoreDb& db, const char* sql) {
  std::vector<int64_t> keys;
  TStoreStatement st(db, sql);
  while (st.Step()) keys.push_back(st.Int(0));
  return keys;
}

constexpr size_t kBuildBatch = 500;

}  // namespace

std::string TextIndexWords(const std::vector<std::string_view>& texts) {
  TTextIndexConnection::TState s{nullptr};
  for (std::string_view text : texts) s.AddText(text);
  s.CollectWords();
  return s.words;
}

std::vector<std::string> TextIndexRuns(std::string_view query) {
  std::vector<std::string> runs;
  ForEachWord(FoldText(query), [&](std::string_view word) { runs.emplace_back(word); });
  return runs;
}

bool TextIndexPresent(TStoreDb& db) {
  return ObjectExists(db, "MailTextIndex") && ObjectExists(db, "AttachTextIndex") && ObjectExists(db, "TextVocab");
}

bool IsTextIndexTable(std::string_view name) {
  for (std::string_view prefix : {"MailTextIndex", "AttachTextIndex", "TextVocab", "MailTextSource"})
    if (name.substr(0, prefix.size()) == prefix) return true;
  return false;
}

bool CreateTextIndex(TStoreDb& db) {
  if (TextIndexPresent(db)) return false;
  TStoreTransaction t(db);
  db.Exec(kDropIndexSql);  // whatever part of it there is (the vocabulary stays)
  db.Exec(kCreateIndexSql);
  db.Exec(kCreateFtsSql);
  t.Commit();
  return true;
}

void DropTextIndex(TStoreDb& db) {
  TStoreTransaction t(db);
  db.Exec(kDropIndexSql);
  db.Exec("DROP TABLE IF EXISTS main.TextVocab");
  if (db.TextIndex()) db.TextIndex()->Forget();
  t.Commit();
}

void BuildTextIndex(TStoreDb& db, const TTextIndexProgress& progress) {
  TStoreTransaction t(db);
  CreateTextIndex(db);
  // Start from nothing: the FTS tables are dropped and made again (the
  // triggers name them and stay). The vocabulary stays: it only grows, so
  // the words other connections know to be there stay there.
  db.Exec("DROP TABLE main.MailTextIndex; DROP TABLE main.AttachTextIndex;");
  db.Exec(kCreateFtsSql);
  const std::vector<int64_t> mails = Keys(db, "SELECT RecKey FROM main.Mail ORDER BY RecKey");
  const int64_t attachments = Keys(db, "SELECT count(*) FROM main.Attachments").front();
  const int64_t total = static_cast<int64_t>(mails.size()) + attachments;
  TStoreStatement addMails(db,
                           "INSERT INTO main.MailTextIndex (docid, Words) SELECT rowid, Words FROM "
                           "main.MailTextSource WHERE rowid BETWEEN ?1 AND ?2");
  int64_t done = 0;
  for (size_t i = 0; i < mails.size(); i += kBuildBatch) {
    const size_t last = std::min(mails.size(), i + kBuildBatch) - 1;
    addMails.Reset();
    addMails.Bind(1, mails[i]).Bind(2, mails[last]);
    addMails.Step();
    done += static_cast<int64_t>(last - i + 1);
    if (progress) progress(done, total);
  }
  db.Exec("INSERT INTO main.AttachTextIndex (docid, Words) SELECT " VELMOR_ATTACH_DOC(
      "a") ", velmor_name_words(a.FileName) FROM main.Attachments a");
  // One segment per table: smaller, and a lookup reads one doclist per word.
  db.Exec(
      "INSERT INTO main.MailTextIndex (MailTextIndex) VALUES ('optimize');"
      "INSERT INTO main.AttachTextIndex (AttachTextIndex) VALUES ('optimize');");
  if (progress) progress(total, total);
  t.Commit();
}

void CheckTextIndex(TStoreDb& db) {
  if (!TextIndexPresent(db)) throw EStoreError("The store has no text index", "CheckTextIndex");
  db.Exec(
      "INSERT INTO main.MailTextIndex (MailTextIndex) VALUES ('integrity-check');"
      "INSERT INTO main.AttachTextIndex (AttachTextIndex) VALUES ('integrity-check');");
}

int64_t TextIndexBytes(TStoreDb& db) {
  if (!TextIndexPresent(db)) return 0;
  int64_t bytes = 0;
  for (const char* sql : {"SELECT total(length(block)) FROM main.MailTextIndex_segments",
                          "SELECT total(length(root)) FROM main.MailTextIndex_segdir",
                          "SELECT total(length(size)) FROM main.MailTextIndex_docsize",
                          "SELECT total(length(block)) FROM main.AttachTextIndex_segments",
                          "SELECT total(length(root)) FROM main.AttachTextIndex_segdir",
                          "SELECT total(length(size)) FROM main.AttachTextIndex_docsize",
                          "SELECT total(length(c0Words)) FROM main.AttachTextIndex_content",
                          "SELECT total(length(CAST(Word AS BLOB))) FROM main.TextVocab"}) {
    TStoreStatement st(db, sql);
    if (st.Step()) bytes += static_cast<int64_t>(st.Real(0));
  }
  return bytes;
}

std::optional<std::vector<int64_t>> TextIndexCandidates(TStoreDb& db, const TTextCandidateQuery& query) {
  if (!TextIndexPresent(db) || (!query.withMailTexts && !query.withAttachments)) return std::nullopt;
  // Each usable run becomes an OR group of the vocabulary words containing
  // it; the groups are ANDed (the index's standard syntax: OR binds tighter).
  // Words compare as bytes: a run may start inside a character.
  std::string match;
  TStoreStatement vocab(db,
                        "SELECT Word FROM main.TextVocab WHERE instr(CAST(Word AS BLOB), ?1) > 0 LIMIT ?2");
  std::unordered_set<std::string> done;
  for (const std::string& run : query.runs) {
    if (!done.insert(run).second) continue;
    vocab.Reset();
    vocab.BindBlob(1, run).Bind(2, static_cast<int64_t>(query.maxWordsPerRun + 1));
    std::vector<std::string> words;
    while (vocab.Step()) words.push_back(vocab.Text(0));
    if (words.size() > query.maxWordsPerRun) continue;  // too common to narrow
    if (words.empty()) return std::vector<int64_t>{};  // no mail holds this run
    if (!match.empty()) match += ' ';
    for (size_t i = 0; i < words.size(); ++i) {
      if (i) match += " OR ";
      match += words[i];
    }
  }
  if (match.empty()) return std::nullopt;
  std::vector<int64_t> keys;
  if (query.withMailTexts) {
    TStoreStatement st(db, "SELECT docid FROM main.MailTextIndex WHERE MailTextIndex MATCH ?1");
    st.BindText(1, match);
    while (st.Step()) keys.push_back(st.Int(0));
  }
  if (query.withAttachments) {
    TStoreStatement st(db, "SELECT docid FROM main.AttachTextIndex WHERE AttachTextIndex MATCH ?1");
    st.BindText(1, match);
    while (st.Step()) keys.push_back(st.Int(0) >> 20);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

}  // namespace velmor
