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
// run. That is all the index promises: a superset. It narrows the mail to
// candidates, and the search still checks each candidate exactly, so a
// deleted mail (no row any more) is simply no candidate and an edit only has
// to add the new words.
//
// Tables (ordinary tables only: no triggers, views or virtual tables, whose
// schema entries compaction moves to the end of the file, where losing the
// file's tail would lose the whole schema). Every new store has them. All are
// WITHOUT ROWID, so writing the index leaves the connection's last inserted
// rowid (the key of the mail just stored) alone:
//   TextWords     (WordId INTEGER PRIMARY KEY, Word TEXT UNIQUE): every word
//                 ever indexed. It only grows, so a WordId once known stays
//                 right on every connection; a query's word-runs are looked
//                 up here by substring ("voice" finds "invoice").
//   TextPostings  (WordId, Seg, Keys BLOB) WITHOUT ROWID, key (WordId, Seg):
//                 the posting keys of a word in segments, each an ascending
//                 list of varint deltas. A posting key is RecKey * 2 for a
//                 mail's own texts (Subject, Sender, Receiver, CC, BCC, Header,
//                 body) and RecKey * 2 + 1 for its attachment names.
//   TextLog       (Seq INTEGER PRIMARY KEY, Data BLOB): the postings of recent
//                 small commits, one row per commit holding all its words.
//                 A commit that files one mail so writes a single row at the
//                 end of one table instead of a row per word scattered over
//                 the postings tree (that scattering is what made the FTS4
//                 index cost +262 % on storing); when the log holds enough it
//                 is folded into TextPostings, one row per distinct word of
//                 all its commits. Searches read the log whole.
//   TextIndexed   (RecKey INTEGER PRIMARY KEY, Digest): a hash of the indexed
//                 columns of each mail as indexed, so a change of flags,
//                 folder or thread (the row is written, the words are not)
//                 costs no reindexing; CheckTextIndex uses it to find a change
//                 the index missed.
// Keys of deleted mail and repeated keys of edited mail stay in the postings
// until BuildTextIndex (reindex, the analysis's compaction) rebuilds them.
//
// Kept from C++, not by the engine: the connection's update hook
// (TStoreDb::OnRowWritten) records which Mail and Attachments rows were
// inserted or changed, whoever wrote them; every few rows (CollectSome, on
// the next statement) those rows are read back while their pages are still
// in the engine's page cache — read later, a batch of big mails would have
// to be read and decrypted again, which nearly doubled the cost of storing
// (+98 % against +31 % measured) — and their words cut; just before the
// outer COMMIT (TStoreTransaction::Commit) BeforeCommit reads the rest and
// writes the postings in the same transaction. A rolled-back
// savepoint forgets what it recorded, a rolled-back transaction everything.
// A data statement run outside any transaction is wrapped in one by TStoreDb,
// so nothing commits unindexed.
//
// Stores from before: an FTS4 index (built by reindex in earlier builds) is
// dropped on upgrade and the new one built in its place during the upgrade;
// a store that had no index gets none on upgrade (building it for a big store
// would hold up the opening): it has no index tables, its searches scan, and
// `velmorctl reindex` or the analysis's compaction builds it. An index is
// thus either complete or absent, never partial.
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

namespace velmor {

// The index's state on one connection: the rows written since the last
// commit and the words known to be in TextWords. Owned by the TStoreDb.
class TTextIndexConnection {
public:
  explicit TTextIndexConnection(TStoreDb& db);
  ~TTextIndexConnection();
  TTextIndexConnection(const TTextIndexConnection&) = delete;
  TTextIndexConnection& operator=(const TTextIndexConnection&) = delete;

  // A row of Mail (its RecKey) or of Attachments (its rowid) was inserted or
  // changed (from the update hook: no statements here).
  void RowWritten(bool mail, int64_t rowid);
  // The rows recorded so far, for a savepoint to return to.
  size_t Mark() const;
  // The savepoint begun at mark was rolled back.
  void UndoTo(size_t mark);
  // Reads the rows recorded so far once there are a few, while their pages
  // are still in the engine's cache, and keeps their words for the commit.
  // Only with no savepoint open: a savepoint rolled back would take words
  // of the vocabulary with it that postings of earlier rows then name.
  // Raises EStoreError.
  void CollectSome();
  // Writes the recorded rows' words into the index (in the open
  // transaction, just before COMMIT). Raises EStoreError.
  void BeforeCommit();
  // The transaction committed / rolled back.
  void Committed();
  void RolledBack();
  // The index tables were dropped or rebuilt by this connection: nothing is
  // known about them and nothing recorded needs writing.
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

// True when the store has the index tables (and so a complete index).
bool TextIndexPresent(TStoreDb& db);

// Creates the empty index tables when missing (in the caller's transaction,
// if any). Only for a store without mail (a new one): an existing store gets
// its index by BuildTextIndex. Returns true when it created them.
bool CreateTextIndex(TStoreDb& db);

// Removes the index and, of stores from earlier builds, the FTS4 index with
// its triggers and view (a store then searches by scanning); nothing when
// there is none. Returns whether an FTS4 index was there.
bool DropTextIndex(TStoreDb& db);

// (done, total) rows indexed so far.
using TTextIndexProgress = std::function<void(int64_t done, int64_t total)>;

// Rebuilds the whole index from the mail and attachment rows, in one
// transaction (nested in the caller's, if any), reporting progress after each
// batch: one segment per word, no keys of deleted mail. Creates the index
// first when it is missing.
void BuildTextIndex(TStoreDb& db, const TTextIndexProgress& progress = {});

// Checks the index against the rows: every mail indexed as it is now, every
// word of every mail and attachment name in the postings of its mail. Raises
// EStoreError when the index disagrees with them.
void CheckTextIndex(TStoreDb& db);

// Bytes the index's rows take inside the store (postings, log, vocabulary,
// digests; without the engine's page overhead); 0 without an index.
int64_t TextIndexBytes(TStoreDb& db);

// Candidate search. Each run must occur inside some word of a candidate;
// runs that too many vocabulary words contain (maxWordsPerRun) do not narrow.
// Returns nullopt when nothing narrows (no index, or no usable run): every
// mail is then a candidate. Otherwise the RecKeys (ascending) of the mail
// whose own texts (and, with withAttachments, whose attachment names) hold
// all runs.
struct TTextCandidateQuery {
  std::vector<std::string> runs;
  bool withMailTexts = true;
  bool withAttachments = false;
  size_t maxWordsPerRun = 1000;
};
std::optional<std::vector<int64_t>> TextIndexCandidates(TStoreDb& db, const TTextCandidateQuery& query);

}  // namespace velmor
