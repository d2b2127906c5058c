// The text index of the store: which mail holds which words, kept inside the
// encrypted store file (it reveals content) and changed in the same
// transaction as the mail itself.
//
// Words. A text is folded as the search folds it (text/TextFold.h: ASCII
// letters, the Latin-1 and Latin Extended-A letters to their small letter)
// and cut into words: a word is a run of ASCII letters and digits and of
// bytes from 0x80 up; every other byte separates words. Folding keeps byte
// lengths and the byte classes, so text in which the search finds a query
// (plain text, folded alike; or a pattern literal, which compares even more
// strictly) holds, for every word-run of the query, a word containing that
// run. That is all the index promises: it narrows the mail to candidates,
// and the search still checks each candidate exactly.
//
// A store has the index once `velmorctl reindex` (BuildTextIndex) has built
// it; from then on it is kept. A store without it searches by scanning.
// New stores do not get it on their own yet: the engine's compaction
// (VACUUM) moves the schema entries of triggers, views and virtual tables to
// the end of the file, where losing the file's tail then loses the whole
// schema, and a store must stay salvageable after that.
//
// Tables (created by CreateTextIndex):
//   MailTextIndex    FTS4 over the distinct words of a mail's Subject, Sender,
//                    Receiver, CC, BCC, Header and body; docid = RecKey. Its
//                    content is the view MailTextSource, which computes the
//                    words from the row, so no text is stored twice.
//   AttachTextIndex  FTS4 over the words of an attachment's FileName; docid =
//                    MsgKey * 2^20 + AttachKey.
//   TextVocab        every word ever indexed: a query's word-runs are looked
//                    up here (substrings inside words), then in the index. It
//                    only grows (a word of deleted mail stays): a word in it
//                    that no mail holds narrows to nothing, which is right.
// Triggers on Mail and Attachments keep the index current for every insert,
// delete and change of an indexed column, whatever code writes the row; they
// call the SQL functions each TStoreDb installs on its connection
// (TTextIndexConnection). A connection without them cannot write mail at all,
// so the index is never left behind.
//
// Cost. The words function inflates the stored texts with libdeflate and
// records in TextVocab only words the connection has not seen committed
// there before (a set per connection, filled at commit; what an undone
// statement, savepoint or transaction added is forgotten).
//
// Threads: as the connection.
#pragma once

#include "store/StoreDb.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace velmor {

// The index's state on one connection: the SQL functions the triggers call
// and the words known to be in TextVocab. Owned by the TStoreDb; installs
// the engine's commit and rollback hooks of the connection.
class TTextIndexConnection {
public:
  explicit TTextIndexConnection(sqlite3* db);  // raises EStoreError
  ~TTextIndexConnection();
  TTextIndexConnection(const TTextIndexConnection&) = delete;
  TTextIndexConnection& operator=(const TTextIndexConnection&) = delete;

  // Something of the open transaction was undone (a failed statement, a
  // rolled-back savepoint): words it recorded may be gone again.
  void Undone();
  // The vocabulary was dropped: nothing is known to be in it.
  void Forget();
  // Frees the connection's statements (before the connection closes).
  void Release();

  struct TState;

private:
  std::unique_ptr<TState> state_;
};

// The distinct words of the texts, each once, separated by blanks.
std::string TextIndexWords(const std::vector<std::string_view>& texts);

// The word-runs of a query, folded and cut as the index cuts words, in order
// (a run may repeat).
std::vector<std::string> TextIndexRuns(std::string_view query);

// True when the store has the index tables.
bool TextIndexPresent(TStoreDb& db);

// Creates the index tables, views and triggers when missing (in the caller's
// transaction, if any). Returns true when it created them; the index is then
// empty until BuildTextIndex fills it.
bool CreateTextIndex(TStoreDb& db);

// Removes the index with its triggers and vocabulary (a store then searches
// by scanning); nothing when there is none. Only for a store no other
// connection writes meanwhile: their sets of known words would be stale.
void DropTextIndex(TStoreDb& db);

// Whether a table name belongs to the index (its FTS tables, their shadow
// tables, the vocabulary): such tables are rebuilt, never copied.
bool IsTextIndexTable(std::string_view name);

// (done, total) rows indexed so far.
using TTextIndexProgress = std::function<void(int64_t done, int64_t total)>;

// Rebuilds the whole index from the mail and attachment rows, in one
// transaction (nested in the caller's, if any), reporting progress after each
// batch. Creates the index first when it is missing.
void BuildTextIndex(TStoreDb& db, const TTextIndexProgress& progress = {});

// Runs the index's own consistency check against the rows; raises EStoreError
// when the index disagrees with them.
void CheckTextIndex(TStoreDb& db);

// Bytes the index takes inside the store (its segments, roots, sizes and the
// vocabulary); 0 without an index.
int64_t TextIndexBytes(TStoreDb& db);

// Candidate search. Each run must occur inside some word of a candidate;
// runs that too many vocabulary words contain (maxWordsPerRun) do not narrow.
// Returns nullopt when nothing narrows (no index, or no usable run): every
// mail is then a candidate. Otherwise the RecKeys of the mail whose own texts
// (and, with withAttachments, whose attachment names) hold all runs.
struct TTextCandidateQuery {
  std::vector<std::string> runs;
  bool withMailTexts = true;
  bool withAttachments = false;
  // The index's query balances its OR groups to a depth of 12 (4096 words).
  size_t maxWordsPerRun = 1000;
};
std::optional<std::vector<int64_t>> TextIndexCandidates(TStoreDb& db, const TTextCandidateQuery& query);

}  // namespace velmor
