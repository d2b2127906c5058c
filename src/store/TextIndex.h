// The text index of the store: which mail holds which words, kept inside the
// encrypted store file (it reveals content) and changed in the same
// transaction as the mail itself.
//
// Words. A text is cut into words by one byte map: ASCII letters fold to lower
// case, ASCII letters and digits stay, every byte from 0x80 up becomes 0x80,
// and every other byte separates words. The map agrees with both ways the
// search compares text (the folded substring search folds ASCII letters and
// changes only bytes from 0x80 up; pattern literals fold ASCII letters and
// compare other bytes exactly), so text that a search finds a query in always
// holds, for every word-run of the query, a word containing that run. That is
// all the index promises: it narrows the mail to candidates, and the search
// still checks each candidate exactly.
//
// Tables (created by CreateTextIndex):
//   MailTextIndex    FTS4 over the distinct words of a mail's Subject, Sender,
//                    Receiver, CC, BCC, Header and body (angle-bracket groups
//                    blanked, as the search reads it); docid = RecKey.
//   AttachTextIndex  FTS4 over the words of an attachment's FileName; docid =
//                    the attachment row's rowid.
//   MailTextSource, AttachTextSource
//                    views that compute those words from the rows; they are
//                    the FTS tables' external content, so no text is stored
//                    twice (FTS reads the view to remove a row's old words).
//   TextVocab        every word ever indexed: a query's word-runs are looked
//                    up here (substrings inside words) and then in the index.
// Triggers on Mail and Attachments keep the index current for every insert,
// delete and change of an indexed column, whatever code writes the row; they
// call the SQL functions that RegisterTextIndexFunctions installs on every
// connection the store opens (OpenKeyedStoreFile). A connection without them
// cannot write mail at all, so the index is never left behind.
//
// Threads: as the connection.
#pragma once

#include "store/StoreDb.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace velmor {

// Installs the index's SQL functions on a connection. Raises EStoreError.
void RegisterTextIndexFunctions(sqlite3* db);

// The distinct words of the texts, each once, separated by blanks.
std::string TextIndexWords(const std::vector<std::string_view>& texts);

// The word-runs of a query under the same byte map, in order (a run may
// repeat).
std::vector<std::string> TextIndexRuns(std::string_view query);

// True when the store has the index tables.
bool TextIndexPresent(TStoreDb& db);

// Creates the index tables, views and triggers when missing (in the caller's
// transaction, if any). Returns true when it created them; the index is then
// empty until BuildTextIndex fills it.
bool CreateTextIndex(TStoreDb& db);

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
  size_t maxWordsPerRun = 200;
};
std::optional<std::vector<int64_t>> TextIndexCandidates(TStoreDb& db, const TTextCandidateQuery& query);

}  // namespace velmor
