// Signatures: plain-text files "<title>.txt" in the data directory's "Sigs"
// folder, and the rows of the signature dialog that edits them.
//
// TSignatureList is the dialog without its window: it loads the rows, takes
// the edits, and writes nothing until Commit(). Commit first checks every
// title (present, usable as one file name inside the folder, unique in any
// case), then deletes the removed signatures, then renames and writes the
// changed rows in list order. Deleting before writing keeps a signature that
// was deleted and added again under the same title. A rename never replaces
// an existing file, and a new signature never overwrites a file it did not
// load; such a row keeps its old name (or gets no file) and is reported.
//
// Not thread-safe: one dialog at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

inline constexpr size_t kSignatureLineWidth = 72;
inline constexpr size_t kMaxSignatureTitle = 200;        // bytes, without ".txt"
inline constexpr size_t kMaxSignatureFileSize = 1 << 20;  // larger files load read-only, cut short

inline constexpr const char* kTitleMandatory = "A title is mandatory.";
inline constexpr const char* kDefaultSignatureTitle = "Standard";

struct TSignatureRow {
  std::string title;       // as edited
  std::string text;        // lines end in CR LF
  std::string storedName;  // the file it came from without ".txt"; empty for a new row
  bool readOnly = false;
  bool modified = false;
};

struct TSignatureProblem {
  size_t row = 0;
  std::string message;
};

struct TSignatureCommitResult {
  // Set when a title check failed: nothing was written; select that row.
  std::optional<TSignatureProblem> problem;
  // Rows whose rename or write failed (the rest was written).
  std::vector<TSignatureProblem> failures;
  bool ok() const { return !problem && failures.empty(); }
};

// data directory + "Sigs".
std::string SignatureDir(const std::string& dataDir);

// The titles of the stored signatures (regular files "*.txt" whose name is a
// usable title; links are not followed), sorted.
std::vector<std::string> ListSignatures(const std::string& dataDir);

// Why a title cannot name a signature file ("" when it can): empty, too long,
// ".", "..", a leading ".", a "/", or a control character.
std::string CheckSignatureTitle(const std::string& trimmedTitle);

// Text broken into lines of at most `width` characters at the last blank
// that fits (a word longer than the line stays whole); lines end in CR LF;
// no line end is added after the last line.
std::string WrapPlainText(const std::string& text, size_t width);

class TSignatureList {
public:
  // Loads the rows; creates the folder (mode 0700) when missing. Without any
  // file there is one row "Standard". Throws std::system_error when the
  // folder cannot be created.
  explicit TSignatureList(std::string dataDir);

  const std::vector<TSignatureRow>& Rows() const { return rows_; }
  const std::string& Dir() const { return dir_; }
  // The row titled `title`, the exact spelling preferred over other cases.
  std::optional<size_t> Find(const std::string& title) const;

  // Appends an empty, modified row and returns its index.
  size_t Add();
  // "&Delete" is offered only while there is more than one row.
  bool CanDelete() const { return rows_.size() > 1; }
  // Removes the row, remembering its file for deletion; returns the index of
  // the row to select next (the count when none is left).
  size_t Delete(size_t row);
  // Both return false (and change nothing) for a read-only row.
  bool SetTitle(size_t row, const std::string& title);
  // Takes the editor's plain text: lines broken at kSignatureLineWidth.
  bool SetText(size_t row, const std::string& plainText);

  // The first row that cannot be stored, with the message to show.
  std::optional<TSignatureProblem> Validate() const;
  TSignatureCommitResult Commit();

private:
  std::string dir_;
  std::vector<TSignatureRow> rows_;
  std::vector<std::string> deleted_;
};

}  // namespace velmor
