#include "mime/MessageImport.h"

#include "mime/FileError.h"
#include "mime/LineText.h"
#include "mime/MboxSplitter.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor {

namespace {

constexpr std::string_view kListSeparator = "from ???@???";
constexpr std::string_view kHtmlListSeparator = "</x-html>from ???@???";
constexpr size_t kMboxBlockBytes = 64u << 10;

[[noreturn]] void FailFile(const std::string& path, const char* method, int error = errno) {
  throw EFileError(path, std::error_code(error, std::generic_category()), method);
}

// An open file descriptor, closed when it goes.
struct TFd {
  int fd;
  ~TFd() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens a regular file for reading and gives its size; EFileError otherwise.
TFd OpenRegularFile(const std::string& path, const char* method, uint64_t& size) {
  TFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) FailFile(path, method);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) FailFile(path, method);
  if (!S_ISREG(st.st_mode)) FailFile(path, method, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  size = static_cast<uint64_t>(st.st_size);
  return file;
}

// Reads up to `count` bytes; 0 at the end. EFileError on a read error.
size_t ReadSome(const TFd& file, char* buffer, size_t count, const std::string& path, const char* method) {
  for (;;) {
    ssize_t n = ::read(file.fd, buffer, count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) FailFile(path, method);
  }
}

// Cuts the messages of one mbox entry further at the separators of HTML mode
// and hands them to the store, counting and skipping as the options say.
class TMboxImport {
public:
  TMboxImport(IRawMessageStore& store, int64_t folder, const TMboxImportOptions& options, uint64_t fileSize)
      : store_(store), folder_(folder), options_(options), fileSize_(fileSize) {}

  bool Cancelled() {
    if (!result_.cancelled && options_.cancelled && options_.cancelled()) result_.cancelled = true;
    return result_.cancelled;
  }

  bool Entry(TMboxMessage& entry) {
    if (entry.Truncated) ++result_.truncated;
    std::string& text = entry.Data;
    // The empty line that ends every mbox entry belongs to the next
    // separator; after the last entry there is none to take it.
    if (entry.EndOffset >= fileSize_ && text.ends_with("\n")) {
      std::string_view data = std::string_view(text).substr(0, text.size() - 1);
      if (data.ends_with("\r")) data.remove_suffix(1);
      if (data.ends_with("\n")) text.resize(data.size());
    }
    // CR and SUB go; every line ends in LF, a last line whose end went with
    // them included.
    const bool openLastLine = !text.empty() && text.back() != '\n';
    std::erase_if(text, [](char c) { return c == '\r' || c == '\x1a'; });
    if (openLastLine) text.push_back('\n');
    bool html = false;
    size_t start = 0;  // the first line of the message being collected
    for (size_t at = 0; at < text.size();) {
      const size_t lf = text.find('\n', at);
      const std::string_view line = std::string_view(text).substr(at, lf - at);
      const size_t next = lf + 1;
      if (StartsWithNoCase(line, "<x-html>")) html = true;
      if (html && at > start && LowerAscii(line).find(kHtmlListSeparator) != std::string::npos) {
        if (!Deliver(text.substr(start, at - start))) return false;
        start = next;
        html = false;
      }
      at = next;
    }
    if (start == 0) return text.empty() || Deliver(std::move(text));
    return start >= text.size() || Deliver(text.substr(start));
  }

  const TMboxImportResult& Result() const { return result_; }

private:
  bool Deliver(std::string message) {
    uint64_t number = result_.found++;
    if (Cancelled()) return false;
    if (options_.skip && options_.skip->contains(number)) return true;
    if (store_.StoreRawMessageText(std::move(message), folder_, "", options_.tryThread, false) >= 0) ++result_.stored;
    return true;
  }

  IRawMessageStore& store_;
  int64_t folder_;
  const TMboxImportOptions& options_;
  uint64_t fileSize_;
  TMboxImportResult result_;
};

}  // namespace

int64_t IRawMessageStore::StoreRawMessageText(std::string message, int64_t folder, std::string_view defaultSubject,
                                              bool tryThread, bool unread) {
  return StoreRawMessage(SplitLines(message), folder, defaultSubject, tryThread, unread);
}

bool IsMessageListSeparator(std::string_view line) {
  return StartsWithNoCase(line, kListSeparator) || StartsWithNoCase(line, kHtmlListSeparator);
}

int64_t ImportTextFile(IRawMessageStore& store, const std::string& path, int64_t folder) {
  uint64_t size = 0;
  TFd file = OpenRegularFile(path, "ImportTextFile", size);
  if (size > kMaxMessageFileBytes) FailFile(path, "ImportTextFile", EFBIG);
  std::string text;
  text.reserve(size + 1);  // room for the LF a last line may get
  text.resize(size);
  size_t got = 0;
  while (got < text.size()) {
    size_t n = ReadSome(file, text.data() + got, text.size() - got, path, "ImportTextFile");
    if (n == 0) break;
    got += n;
  }
  text.resize(got);
  size_t slash = path.rfind('/');
  std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  return store.StoreRawMessageText(std::move(text), folder, fileName, false, false);
}

size_t ImportMessageList(IRawMessageStore& store, const TStringList& lines, int64_t folder, bool unread) {
  size_t first = 0;
  while (first < lines.size() && TrimView(lines[first]).empty()) ++first;
  if (first < lines.size() && StartsWithNoCase(lines[first], kListSeparator)) ++first;
  size_t stored = 0;
  TStringList buffer;  // the current message, last line first
  auto flush = [&] {
    std::reverse(buffer.begin(), buffer.end());
    if (store.StoreRawMessage(std::move(buffer), folder, "", false, unread) >= 0) ++stored;
    buffer.clear();
  };
  for (size_t i = lines.size(); i > first; --i) {
    const std::string& line = lines[i - 1];
    if (IsMessageListSeparator(line) && !buffer.empty()) {
      flush();
      continue;
    }
    buffer.push_back(line);
  }
  if (!buffer.empty()) flush();
  return stored;
}

TMboxImportResult ImportMboxFile(IRawMessageStore& store, const std::string& path, int64_t folder,
                                 const TMboxImportOptions& options) {
  static const char* const kMethod = "ImportMboxFile";
  uint64_t size = 0;
  TFd file = OpenRegularFile(path, kMethod, size);
  TMboxImport import(store, folder, options, size);
  TMboxSplitter splitter([&](TMboxMessage& entry) { return import.Entry(entry); }, options.limits);
  std::string block(kMboxBlockBytes, '\0');
  uint64_t position = 0;
  bool going = true;
  store.BeginBulk();
  try {
    while (going) {
      size_t n = ReadSome(file, block.data(), block.size(), path, kMethod);
      if (n == 0) break;
      position += n;
      going = splitter.Feed(std::string_view(block.data(), n));
      if (options.progress) options.progress(position, size);
      if (import.Cancelled()) going = false;
    }
    if (going) splitter.Finish();
  } catch (...) {
    // Keep what was stored before the error; the error itself goes on.
    try {
      store.EndBulk();
    } catch (...) {
    }
    throw;
  }
  store.EndBulk();
  return import.Result();
}

}  // namespace velmor
