/*
 * Keeps signature files in the Sigs folder and mirrors them as editable rows. ScanFolder lists the
 * usable regular .txt files. TSignatureList loads them through it and collects edits in its rows
 * and removed names in deleted_. Commit runs Validate before touching the disk. New rows go
 * through CreateNewFile; stored rows go through RenameNoReplace and WriteWholeFileAtomic, so an
 * existing file is replaced only under its own name. A row's storedName ties it to its file, and
 * modified marks what Commit still has to write.
 */
#include "app/Signatures.h"

#include "text/TextUtils.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor {

namespace {

const std::string kExt = ".txt";

struct TStoredFile {
  std::string title;
  bool readOnly = false;
};

std::vector<TStoredFile> ScanFolder(const std::string& dir) {
  std::vector<TStoredFile> files;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return files;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.size() <= kExt.size() || name.compare(name.size() - kExt.size(), kExt.size(), kExt) != 0) continue;
    struct stat st {};
    // Links are skipped: a signature is a file of this folder.
    if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string title = name.substr(0, name.size() - kExt.size());
    // Names that could not be written back as a title are skipped, so each listed title passes
    // CheckSignatureTitle.
    if (!CheckSignatureTitle(title).empty()) continue;
    // A file without owner write permission loads as read-only.
    files.push_back({title, (st.st_mode & S_IWUSR) == 0});
  }
  ::closedir(d);
  std::sort(files.begin(), files.end(), [](const TStoredFile& a, const TStoredFile& b) { return a.title < b.title; });
  return files;
}

// Every line followed by CR LF (a line ends at LF or CR LF).
std::string ToCrLfLines(const std::string& data) {
  std::string out;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    size_t next = end == std::string::npos ? data.size() : end + 1;
    if (end == std::string::npos) end = data.size();
    size_t lineEnd = end;
    // Each line, the last included, gets CR LF: "a\nb\r\nc" becomes "a\r\nb\r\nc\r\n", and an
    // empty string stays empty.
    if (lineEnd > pos && data[lineEnd - 1] == '\r') --lineEnd;
    out.append(data, pos, lineEnd - pos);
    out += "\r\n";
    pos = next;
  }
  return out;
}

// Moves `from` to `to` in dir unless `to` exists.
bool RenameNoReplace(const std::string& dir, const std::string& from, const std::string& to) {
  std::string a = JoinPath(dir, from), b = JoinPath(dir, to);
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL or ENOSYS means the flag itself is unsupported. Any other error, EEXIST included, is a
  // real refusal, and errno is left for the caller.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: link() refuses an existing target.
  if (::link(a.c_str(), b.c_str()) != 0) return false;
  ::unlink(a.c_str());
  return true;
}

// Writes a file that must not exist yet, whole or not at all. Returns "" on
// success, else why it could not.
std::string CreateNewFile(const std::string& dir, const std::string& name, const std::string& data) {
  // The temporary name begins with ".", so ScanFolder never lists it. It carries the process id,
  // so two processes saving one title use different files.
  std::string tmpName = ".new-" + name + "-" + std::to_string(::getpid());
  std::string tmp = JoinPath(dir, tmpName);
  try {
    ::unlink(tmp.c_str());
    WriteWholeFileAtomic(tmp, data, 0600);
  } catch (const std::exception& e) {
    return e.what();
  }
  if (RenameNoReplace(dir, tmpName, name)) return {};
  // errno is still the one from RenameNoReplace here, read before unlink can change it.
  const std::string why = errno == EEXIST ? "a file of that name exists" : std::strerror(errno);
  ::unlink(tmp.c_str());
  return why;
}

}  // namespace

std::string SignatureDir(const std::string& dataDir) { return JoinPath(dataDir, "Sigs"); }

std::vector<std::string> ListSignatures(const std::string& dataDir) {
  std::vector<std::string> titles;
  for (const TStoredFile& f : ScanFolder(SignatureDir(dataDir))) titles.push_back(f.title);
  return titles;
}

std::string CheckSignatureTitle(const std::string& title) {
  if (title.empty()) return kTitleMandatory;
  if (title.size() > kMaxSignatureTitle)
    return "A title may be at most " + std::to_string(kMaxSignatureTitle) + " characters long.";
  // A leading "." also rules out "." and ".." and the temporary files of CreateNewFile.
  if (title[0] == '.') return "A title may not begin with \".\".";
  for (char c : title) {
    if (c == '/') return "A title may not contain \"/\".";
    if (static_cast<unsigned char>(c) < 32 || c == 0x7F) return "A title may not contain control characters.";
  }
  return {};
}

std::string WrapPlainText(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    while (line.size() > width) {
      // Breaks at the last blank at or before index width, so the kept part fits. Width 5 and "aaa
      // bbb ccc" give "aaa", "bbb" and "ccc".
      size_t cut = line.find_last_of(' ', width);
      // With a blank only at index 0, or none in reach, the break is at the first blank after
      // width. That leaves a long line rather than splitting a word.
      if (cut == std::string::npos || cut == 0) cut = line.find(' ', width);
      if (cut == std::string::npos) break;  // one word longer than the line
      size_t keep = cut;
      while (keep > 0 && line[keep - 1] == ' ') --keep;
      lines.push_back(line.substr(0, keep));
      line.erase(0, cut + 1);
    }
    lines.push_back(line);
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
  // A text ending in LF keeps one final CR LF; otherwise the result has no final line end.
  if (!text.empty() && text.back() == '\n') out += "\r\n";
  return out;
}

TSignatureList::TSignatureList(std::string dataDir) : dir_(SignatureDir(dataDir)) {
  if (!DirectoryExists(dir_)) EnsurePrivateDirectory(dir_);
  for (const TStoredFile& f : ScanFolder(dir_)) {
    TSignatureRow row;
    row.title = row.storedName = f.title;
    row.readOnly = f.readOnly;
    std::string data;
    ReadWholeFile(JoinPath(dir_, f.title + kExt), data);
    // The oversized file is cut to kMaxSignatureFileSize and made read-only, so SetTitle and
    // SetText refuse it and Commit never rewrites it.
    if (data.size() > kMaxSignatureFileSize) {
      data.resize(kMaxSignatureFileSize);
      row.readOnly = true;  // never write a shortened copy back
    }
    // Text is turned into CR LF lines on load, so a file with LF line ends is saved with CR LF
    // once its row is written.
    row.text = ToCrLfLines(data);
    rows_.push_back(std::move(row));
  }
  // This placeholder row has storedName "Standard" and is not modified. It writes nothing unless
  // edited, and an edit writes Standard.txt through the stored-row path.
  if (rows_.empty()) rows_.push_back({kDefaultSignatureTitle, "", kDefaultSignatureTitle, false, false});
}

std::optional<size_t> TSignatureList::Find(const std::string& title) const {
  const std::string wanted = Trim(title);
  // An exact match comes first: with rows "Work" and "work", Find("work") returns the second.
  for (size_t i = 0; i < rows_.size(); ++i)
    if (Trim(rows_[i].title) == wanted) return i;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (EqualsNoCase(Trim(rows_[i].title), wanted)) return i;
  return std::nullopt;
}

size_t TSignatureList::Add() {
  // A row marked modified with no storedName is created by Commit, unless both its title and its
  // text stay empty.
  rows_.push_back({"", "", "", false, true});
  return rows_.size() - 1;
}

size_t TSignatureList::Delete(size_t row) {
  if (row >= rows_.size()) return rows_.size();
  // A new row has no file, so only stored rows are queued for deletion.
  if (!rows_[row].storedName.empty()) deleted_.push_back(rows_[row].storedName);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  // Selects the row that moved into the removed slot, else the new last row. Deleting row 2 of 3
  // selects row 1.
  return row < rows_.size() ? row : (rows_.empty() ? 0 : rows_.size() - 1);
}

bool TSignatureList::SetTitle(size_t row, const std::string& title) {
  if (row >= rows_.size() || rows_[row].readOnly) return false;
  rows_[row].title = title;
  rows_[row].modified = true;
  return true;
}

bool TSignatureList::SetText(size_t row, const std::string& plainText) {
  if (row >= rows_.size() || rows_[row].readOnly) return false;
  // The stored text is the wrapped CR LF form, not the editor's own line breaks.
  rows_[row].text = WrapPlainText(plainText, kSignatureLineWidth);
  rows_[row].modified = true;
  return true;
}

std::optional<TSignatureProblem> TSignatureList::Validate() const {
  // Rows stored as they are need no check; a new row left without title and
  // text is dropped.
  auto needsCheck = [this](size_t i) {
    const TSignatureRow& r = rows_[i];
    std::string title = Trim(r.title);
    if (title.empty() && r.storedName.empty() && Trim(r.text).empty()) return false;
    // An unmodified row with an unchanged title counts as stored. A title change alone, or any
    // edit, forces the check.
    return r.modified || title != r.storedName;
  };
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!needsCheck(i)) continue;
    std::string title = Trim(rows_[i].title);
    std::string why = CheckSignatureTitle(title);
    // A bad title stops at this row. The duplicate check then compares, ignoring case, against
    // each earlier row and each later row that is not checked itself. With checked rows 1 and 3
    // both titled "Home", row 3 is reported.
    if (!why.empty()) return TSignatureProblem{i, why};
    // Of two checked rows with one title, the later one is to be corrected.
    for (size_t j = 0; j < rows_.size(); ++j)
      if (j != i && (j < i || !needsCheck(j)) && EqualsNoCase(Trim(rows_[j].title), title))
        return TSignatureProblem{i, "There is another signature titled \"" + title + "\"."};
  }
  return std::nullopt;
}

TSignatureCommitResult TSignatureList::Commit() {
  TSignatureCommitResult result;
  result.problem = Validate();
  // On a failed check nothing is written or deleted, and deleted_ is kept for the next attempt.
  if (result.problem) return result;

  for (const std::string& name : deleted_) {
    // Only names that pass the title check are unlinked, so each path stays a plain file name
    // inside dir_. Unlink errors are ignored.
    if (CheckSignatureTitle(name).empty()) ::unlink(JoinPath(dir_, name + kExt).c_str());
  }
  deleted_.clear();

  for (size_t i = 0; i < rows_.size(); ++i) {
    TSignatureRow& r = rows_[i];
    if (!r.modified) continue;
    r.title = Trim(r.title);
    // A new row left blank is skipped and stays in the list unsaved.
    if (r.title.empty() && r.storedName.empty()) continue;
    if (r.storedName.empty()) {
      // On failure the row stays modified and without storedName, so a later Commit checks it and
      // tries again.
      const std::string why = CreateNewFile(dir_, r.title + kExt, r.text);
      if (why.empty()) {
        r.storedName = r.title;
        r.modified = false;
      } else {
        result.failures.push_back({i, "The signature \"" + r.title + "\" could not be created: " + why + "."});
      }
      continue;
    }
    // A failed rename keeps storedName, so the text below is written under the old name.
    if (r.title != r.storedName) {
      if (RenameNoReplace(dir_, r.storedName + kExt, r.title + kExt))
        r.storedName = r.title;
      else
        result.failures.push_back({i, "The signature \"" + r.storedName + "\" could not be renamed to \"" +
                                          r.title + "\"; its text is kept under the old name."});
    }
    try {
      // Runs for each modified stored row, renamed or not. A row whose write fails stays modified.
      WriteWholeFileAtomic(JoinPath(dir_, r.storedName + kExt), r.text, 0600);
      r.modified = false;
    } catch (const std::exception& e) {
      result.failures.push_back({i, "The signature \"" + r.storedName + "\" could not be written: " + e.what()});
    }
  }
  return result;
}

}  // namespace velmor
