/*
 * Turns stored mails into exported text by building each with BuildMimeText, then writing it to
 * one text file, adding it as an mboxrd entry to a mailbox file, or appending it to a clipboard
 * list. ForEachMail locates each key on `mail` in order, so the table's current record moves, and
 * passes each mail's separator line and lines to a callback. TOutputFile writes into a temporary
 * file beside the target and renames it over the target only in Close. The mbox export therefore
 * has to call Close after its last entry. If an exception leaves first, the destructor deletes the
 * temporary file.
 */
#include "message/MessageExport.h"

#include "mime/FileError.h"
#include "mime/LineText.h"
#include "mime/MailDate.h"
#include "mime/MboxSplitter.h"
#include "message/MessageBuild.h"
#include "mime/TextFiles.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "platform/DateTime.h"
#include "store/FieldNames.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor {

namespace {

// Calls fn(separator, lines) for each mail of keys that is found.
template <class F>
size_t ForEachMail(TMTable& mail, TMTable& attachments, const std::vector<int64_t>& keys, F&& fn) {
  size_t count = 0;
  TStringList lines;
  for (int64_t key : keys) {
    // A key that Locate does not find is skipped and not counted, so the result counts only the
    // mails handed to fn.
    if (!mail.Locate(key)) continue;
    BuildMimeText(mail, attachments, lines);
    // The separator uses SendDateTime, and falls back to CreateDateTime when the mail has no send
    // time (0).
    fn(MboxExportSeparator(mail.FieldByName(fld::SendDateTime).AsFloat(), mail.FieldByName(fld::CreateDateTime).AsFloat()),
       lines);
    ++count;
  }
  return count;
}

// A file written in full before it replaces path: the bytes go to a
// temporary file beside it, which is synced and renamed over path by Close,
// so a failed export leaves the old file as it was. A new file gets mode
// 0600, an existing one keeps its mode. Every failure raises EFileError.
class TOutputFile {
public:
  // mkstemp replaces the six X's of temp_ in place, which is why temp_.data() is passed as a
  // writable buffer.
  TOutputFile(const std::string& path, const char* method) : path_(path), temp_(path + ".tmp-XXXXXX"), method_(method) {
    mode_t mode = 0600;
    struct stat st {};
    // Only a regular file at path passes on its permission bits; a missing path or a non-regular
    // one leaves 0600.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) Fail();
    ::fchmod(fd_, mode);
  }
  // Reached without Close (an exception), this closes the descriptor and unlinks the temporary
  // file, leaving path untouched.
  ~TOutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!done_) ::unlink(temp_.c_str());
  }
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  void Write(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      // An interrupted write is retried; a write of zero bytes counts as a failure, so the loop
      // cannot spin.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail();
      data.remove_prefix(static_cast<size_t>(n));
    }
  }
  void Close() {
    // fd_ is cleared first so the destructor never closes this descriptor a second time, even when
    // a step below throws.
    int fd = fd_;
    fd_ = -1;
    if (::fsync(fd) != 0) {
      // errno is saved before close, which may overwrite it.
      int e = errno;
      ::close(fd);
      Fail(e);
    }
    if (::close(fd) != 0 || ::rename(temp_.c_str(), path_.c_str()) != 0) Fail();
    done_ = true;
  }

private:
  [[noreturn]] void Fail(int error = errno) {
    throw EFileError(path_, std::error_code(error, std::generic_category()), method_);
  }
  std::string path_, temp_;
  const char* method_;
  int fd_ = -1;
  bool done_ = false;
};

}  // namespace

// Example: sendTime 0 with fallback 45000.5 uses 45000.5. When both are 0, the current time is
// used.
std::string MboxExportSeparator(TDateTime sendTime, TDateTime fallback) {
  TDateTime t = sendTime != 0 ? sendTime : fallback;
  return MboxSeparatorLine("???@???", t != 0 ? static_cast<int64_t>(LocalToUnix(t)) : static_cast<int64_t>(std::time(nullptr)));
}

void ExportMailAsText(TMTable& mail, TMTable& attachments, const std::string& path) {
  TStringList lines;
  BuildMimeText(mail, attachments, lines);
  // The whole message is written in one call; a failure code from WriteTextFile becomes an
  // EFileError.
  if (std::error_code error = WriteTextFile(path, JoinLines(lines, "\n")))
    throw EFileError(path, error, "ExportMailAsText");
}

size_t ExportSelectedAsMbox(TMTable& mail, TMTable& attachments, const std::vector<int64_t>& keys,
                            const std::string& path) {
  TOutputFile file(path, "ExportSelectedAsMbox");
  std::string entry;
  // Each entry is written as soon as it is built, and the same buffer is reused, so only one
  // mail's text is held at a time.
  size_t count = ForEachMail(mail, attachments, keys, [&](const std::string& separator, const TStringList& lines) {
    entry.clear();
    AppendMboxrdEntry(entry, separator, JoinLines(lines, "\n"));
    file.Write(entry);
  });
  file.Close();
  return count;
}

void CopySelectedAsText(TMTable& mail, TMTable& attachments, const std::vector<int64_t>& keys, TStringList& out) {
  // out is appended to and never cleared, and lines go in without mbox quoting.
  ForEachMail(mail, attachments, keys, [&](const std::string& separator, const TStringList& lines) {
    out.push_back(separator);
    out.insert(out.end(), lines.begin(), lines.end());
  });
}

}  // namespace velmor
