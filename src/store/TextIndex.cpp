#include "store/TextIndex.h"

#include "store/AddInfo.h"
#include "store/CompressedText.h"
#include "store/StoreSchema.h"
#include "text/TextUtils.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <array>
#include <unordered_set>

namespace velmor {

namespace {

// Every byte from 0x80 up becomes this one: a byte that never continues a
// UTF-8 sequence, so the engine's own text functions (instr) step over the
// words byte by byte.
constexpr unsigned char kHighByte = 0xFF;

// The byte map of the index: 0 separates words.
constexpr std::array<unsigned char, 256> MakeWordMap() {
  std::array<unsigned char, 256> m{};
  for (int c = 0; c < 256; ++c) {
    if (c >= 'A' && c <= 'Z') m[c] = static_cast<unsigned char>(c + 32);
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) m[c] = static_cast<unsigned char>(c);
    else if (c >= 0x80) m[c] = kHighByte;
  }
  return m;
}
constexpr std::array<unsigned char, 256> kWordMap = MakeWordMap();

// Calls add(word) for each word of text (mapped).
template <class F>
void ForEachWord(std::string_view text, std::string& buffer, F&& add) {
  buffer.clear();
  for (const char ch : text) {
    const unsigned char m = kWordMap[static_cast<unsigned char>(ch)];
    if (m) {
      buffer += static_cast<char>(m);
    } else if (!buffer.empty()) {
      add(buffer);
      buffer.clear();
    }
  }
  if (!buffer.empty()) add(buffer);
}

// The whole split text of a mail field: the short column and the rest kept in
// AddInfo under the field's tag. The cut blank the short part may end with is
// a separator here as it is a blank in the field, so the words agree.
std::string SplitText(sqlite3_value* shortPart, std::string_view addInfo, uint8_t tag) {
  std::string s;
  if (const unsigned char* p = sqlite3_value_text(shortPart))
    s.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(shortPart)));
  std::string rest;
  if (FindAddInfoEntry(addInfo, tag, rest) == TAddInfoResult::Found) s += rest;
  return s;
}

std::string_view BlobOf(sqlite3_value* v) {
  const void* p = sqlite3_value_blob(v);
  return p ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(v)))
           : std::string_view();
}

// Adds each word of `words` (blank-separated) to TextVocab. Returns an
// engine result code. The statement lives for one call only: one kept with
// the connection would keep the connection from ever closing.
int RecordWords(sqlite3* db, std::string_view words) {
  if (words.empty() || sqlite3_db_readonly(db, "main") == 1) return SQLITE_OK;
  sqlite3_stmt* addWord = nullptr;
  int rc = sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO main.TextVocab (Word) VALUES (?1)", -1, &addWord, nullptr);
  size_t pos = 0;
  while (rc == SQLITE_OK && pos < words.size()) {
    size_t end = words.find(' ', pos);
    if (end == std::string_view::npos) end = words.size();
    sqlite3_bind_text(addWord, 1, words.data() + pos, static_cast<int>(end - pos), SQLITE_STATIC);
    rc = sqlite3_step(addWord);
    sqlite3_reset(addWord);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    pos = end + 1;
  }
  sqlite3_finalize(addWord);
  return rc;
}

void ReturnWords(sqlite3_context* ctx, const std::vector<std::string_view>& texts) {
  std::string words = TextIndexWords(texts);
  const int rc = RecordWords(sqlite3_context_db_handle(ctx), words);
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  sqlite3_result_text64(ctx, words.data(), words.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// velmor_mail_words(bReceiver0, bSender1, bSubject2, ttCC, ttBCC, AddInfo,
// Header, Text): the words of every text the search looks in.
void MailWordsFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc != 8) {
    sqlite3_result_error(ctx, "velmor_mail_words takes 8 arguments", -1);
    return;
  }
  const std::string_view addInfo = BlobOf(argv[5]);
  std::vector<std::string> owned;
  owned.reserve(7);
  for (uint8_t tag = 0; tag < 5; ++tag) owned.push_back(SplitText(argv[tag], addInfo, tag));
  owned.push_back(DecodeCompressedText(BlobOf(argv[6])));
  owned.push_back(StripAngleGroups(DecodeCompressedText(BlobOf(argv[7]))));
  ReturnWords(ctx, std::vector<std::string_view>(owned.begin(), owned.end()));
}

// velmor_name_words(FileName): the words of an attachment's name.
void NameWordsFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc != 1) {
    sqlite3_result_error(ctx, "velmor_name_words takes 1 argument", -1);
    return;
  }
  std::string_view name;
  if (const unsigned char* p = sqlite3_value_text(argv[0]))
    name = std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(argv[0])));
  ReturnWords(ctx, {name});
}

// The columns whose change changes a mail's words.
#define VELMOR_MAIL_TEXT_COLUMNS "bReceiver0, bSender1, bSubject2, ttCC, ttBCC, AddInfo, Header, Text"
#define VELMOR_MAIL_TEXT_CHANGED                                                                             \
  "old.RecKey IS NOT new.RecKey OR old.bReceiver0 IS NOT new.bReceiver0 OR old.bSender1 IS NOT new.bSender1 " \
  "OR old.bSubject2 IS NOT new.bSubject2 OR old.ttCC IS NOT new.ttCC OR old.ttBCC IS NOT new.ttBCC "         \
  "OR old.AddInfo IS NOT new.AddInfo OR old.Header IS NOT new.Header OR old.Text IS NOT new.Text"

// An attachment's document number: its mail and its key (keys per mail stay
// below 2^20). Stable across VACUUM, unlike the row's rowid.
#define VELMOR_ATTACH_DOC(row) "(" row ".MsgKey * 1048576 + " row ".AttachKey)"

constexpr const char* kCreateIndexSql =
    "CREATE TABLE main.TextVocab (Word TEXT PRIMARY KEY) WITHOUT ROWID;"
    "CREATE VIEW main.MailTextSource AS SELECT RecKey AS rowid, velmor_mail_words(" VELMOR_MAIL_TEXT_COLUMNS
    ") AS Words FROM main.Mail;"
    "CREATE VIRTUAL TABLE main.MailTextIndex USING fts4(content=\"MailTextSource\", Words);"
    "CREATE VIRTUAL TABLE main.AttachTextIndex USING fts4(Words);"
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

void RegisterTextIndexFunctions(sqlite3* db) {
  int rc = sqlite3_create_function_v2(db, "velmor_mail_words", 8, SQLITE_UTF8, nullptr, MailWordsFunction, nullptr,
                                      nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "velmor_name_words", 1, SQLITE_UTF8, nullptr, NameWordsFunction, nullptr,
                                    nullptr, nullptr);
  if (rc != SQLITE_OK)
    throw EStoreError(std::string("cannot register the text index functions: ") + sqlite3_errstr(rc), "OpenStore", rc);
}

std::string TextIndexWords(const std::vector<std::string_view>& texts) {
  std::unordered_set<std::string> seen;
  std::string out, buffer;
  for (std::string_view text : texts) {
    ForEachWord(text, buffer, [&](const std::string& word) {
      if (!seen.insert(word).second) return;
      if (!out.empty()) out += ' ';
      out += word;
    });
  }
  return out;
}

std::vector<std::string> TextIndexRuns(std::string_view query) {
  std::vector<std::string> runs;
  std::string buffer;
  ForEachWord(query, buffer, [&](const std::string& word) { runs.push_back(word); });
  return runs;
}

bool TextIndexPresent(TStoreDb& db) {
  return ObjectExists(db, "MailTextIndex") && ObjectExists(db, "AttachTextIndex") && ObjectExists(db, "TextVocab");
}

bool CreateTextIndex(TStoreDb& db) {
  if (TextIndexPresent(db)) return false;
  TStoreTransaction t(db);
  db.Exec(kCreateIndexSql);
  t.Commit();
  return true;
}

void BuildTextIndex(TStoreDb& db, const TTextIndexProgress& progress) {
  TStoreTransaction t(db);
  CreateTextIndex(db);
  // Start from nothing: the tables are dropped and made again (the triggers
  // name them and stay).
  db.Exec(
      "DROP TABLE main.MailTextIndex; DROP TABLE main.AttachTextIndex; DELETE FROM main.TextVocab;"
      "CREATE VIRTUAL TABLE main.MailTextIndex USING fts4(content=\"MailTextSource\", Words);"
      "CREATE VIRTUAL TABLE main.AttachTextIndex USING fts4(Words);");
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
                          "SELECT total(length(Word)) FROM main.TextVocab"}) {
    TStoreStatement st(db, sql);
    if (st.Step()) bytes += static_cast<int64_t>(st.Real(0));
  }
  return bytes;
}

std::optional<std::vector<int64_t>> TextIndexCandidates(TStoreDb& db, const TTextCandidateQuery& query) {
  if (!TextIndexPresent(db) || (!query.withMailTexts && !query.withAttachments)) return std::nullopt;
  // Each usable run becomes an OR group of the vocabulary words containing
  // it; the groups are ANDed (the index's standard syntax: OR binds tighter).
  std::string match;
  TStoreStatement vocab(db, "SELECT Word FROM main.TextVocab WHERE instr(Word, ?1) > 0 LIMIT ?2");
  std::unordered_set<std::string> done;
  for (const std::string& run : query.runs) {
    if (!done.insert(run).second) continue;
    vocab.Reset();
    vocab.BindText(1, run).Bind(2, static_cast<int64_t>(query.maxWordsPerRun + 1));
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
