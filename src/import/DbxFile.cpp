/*
 * Reads a DBX image, either from a file descriptor via pread or from a byte string. Every read
 * goes through ReadAt, which checks the bounds. Load checks the signature, then WalkIndex flattens
 * the index tree into records_, the positions of the data records in index order. The First/Next
 * methods walk records_ with a shared cursor_ and decode each record's attribute words through
 * ReadRecord. For message stores they also follow the chain of text blocks in ReadMessageText.
 * Reset returns the reader to its empty state and runs before each open.
 */
#include "import/DbxFile.h"

#include "mime/FileError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace velmor {

namespace {

constexpr unsigned char kStoreSignature[8] = {0xCF, 0xAD, 0x12, 0xFE, 0xC5, 0xFD, 0x74, 0x6F};
constexpr unsigned char kFolderSignature[8] = {0xCF, 0xAD, 0x12, 0xFE, 0xC6, 0xFD, 0x74, 0x6F};
constexpr uint64_t kItemCountPos = 0xC4;
constexpr uint64_t kRootPos = 0xE4;
constexpr size_t kNodeHeader = 24;
constexpr size_t kEntrySize = 12;
constexpr size_t kRecordHeader = 12;
constexpr size_t kBlockHeader = 16;
constexpr size_t kMaxText = 1023;

uint32_t LittleEndian32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

TOEDBXFile::~TOEDBXFile() { Reset(); }

void TOEDBXFile::Reset() {
  // The reader owns fd_, so Reset closes it; OpenFd relies on this to release a descriptor it
  // rejects.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  bytes_.clear();
  inMemory_ = false;
  size_ = 0;
  folderList_ = false;
  records_.clear();
  cursor_ = 0;
}

void TOEDBXFile::Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFileError(path, std::error_code(errno, std::generic_category()), "TOEDBXFile.Open");
  OpenFd(fd);
}

void TOEDBXFile::OpenFd(int fd) {
  // Reset first, so a reader reused for another file closes the previous one and drops its
  // records.
  Reset();
  fd_ = fd;
  struct stat st {};
  // Only regular files are accepted. When fstat succeeded on a non-regular file, errno need not
  // describe the fault, so a zero errno is replaced by EINVAL.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = errno ? errno : EINVAL;
    Reset();
    throw EFileError("DBX file", std::error_code(err, std::generic_category()), "TOEDBXFile.Open");
  }
  size_ = static_cast<uint64_t>(st.st_size);
  Load();
}

void TOEDBXFile::OpenBytes(std::string bytes) {
  Reset();
  bytes_ = std::move(bytes);
  inMemory_ = true;
  size_ = bytes_.size();
  Load();
}

void TOEDBXFile::Load() {
  try {
    unsigned char sig[8];
    // An image shorter than the signature is reported as not a DBX file rather than as corrupted.
    if (size_ < sizeof sig) throw EDBXError(kDbxNotValid, "TOEDBXFile.Open");
    ReadAt(0, sig, sizeof sig, "TOEDBXFile.Open");
    if (std::memcmp(sig, kFolderSignature, 8) == 0)
      folderList_ = true;
    else if (std::memcmp(sig, kStoreSignature, 8) != 0)
      throw EDBXError(kDbxNotValid, "TOEDBXFile.Open");
    // The count is read as signed, so a stored value with its top bit set counts as no items and
    // the index is not walked. A zero root also means no records.
    int32_t count = static_cast<int32_t>(U32(kItemCountPos, "TOEDBXFile.Open"));
    uint32_t root = U32(kRootPos, "TOEDBXFile.Open");
    if (count > 0 && root != 0) WalkIndex(root);
  } catch (const EDBXError&) {
    // On any DBX fault the partial record list is dropped, so Count() is 0 after the exception.
    records_.clear();
    cursor_ = 0;
    throw;
  }
}

void TOEDBXFile::ReadAt(uint64_t pos, void* out, size_t len, const char* method) const {
  // pos is checked first so size_ - pos cannot wrap. Example: size_ 100, pos 96, len 8 gives 8 >
  // 4, so the read fails instead of running past the end.
  if (pos > size_ || len > size_ - pos) throw EDBXError(kDbxCorrupted, method, static_cast<int64_t>(pos));
  if (len == 0) return;
  if (inMemory_) {
    std::memcpy(out, bytes_.data() + pos, len);
    return;
  }
  char* p = static_cast<char*>(out);
  size_t done = 0;
  while (done < len) {
    // pread may return fewer bytes than asked, so the loop resumes where it stopped and retries on
    // EINTR. End of file or an error counts as corruption.
    ssize_t n = ::pread(fd_, p + done, len - done, static_cast<off_t>(pos + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EDBXError(kDbxCorrupted, method, static_cast<int64_t>(pos));
    done += static_cast<size_t>(n);
  }
}

uint32_t TOEDBXFile::U32(uint64_t pos, const char* method) const {
  unsigned char b[4];
  ReadAt(pos, b, 4, method);
  return LittleEndian32(b);
}

std::string TOEDBXFile::ZText(uint64_t pos) const {
  if (pos >= size_) throw EDBXError(kDbxCorrupted, "TOEDBXFile.NextFolder", static_cast<int64_t>(pos));
  // Reads at most kMaxText bytes, fewer near the end: at pos = size_ - 10 only 10 bytes are read.
  // The text ends at the first zero byte or at that limit.
  size_t len = static_cast<size_t>(std::min<uint64_t>(kMaxText, size_ - pos));
  std::string text(len, '\0');
  ReadAt(pos, text.data(), len, "TOEDBXFile.NextFolder");
  size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

// In-order walk of the index tree without recursion: a node's header child
// first, then each entry followed by the entry's child.
void TOEDBXFile::WalkIndex(uint32_t root) {
  struct Frame {
    uint32_t pos;
    unsigned count;
    int next;  // -1: the header child is still to be walked
  };
  std::vector<Frame> stack;
  std::unordered_set<uint32_t> visited;
  // enter rejects a node seen before, a node whose first word is not its own position, and a node
  // whose entries would reach past the end of the file. A node that passes is pushed with next =
  // -1.
  auto enter = [&](uint32_t pos) {
    if (!visited.insert(pos).second) throw EDBXError(kDbxCorrupted, "TOEDBXFile.Open", pos);
    unsigned char header[kNodeHeader];
    ReadAt(pos, header, sizeof header, "TOEDBXFile.Open");
    if (LittleEndian32(header) != pos) throw EDBXError(kDbxHeaderCorrupted, "TOEDBXFile.Open", pos);
    unsigned count = header[17];
    if (uint64_t(pos) + kNodeHeader + uint64_t(count) * kEntrySize > size_)
      throw EDBXError(kDbxCorrupted, "TOEDBXFile.Open", pos);
    stack.push_back({pos, count, -1});
  };
  enter(root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < 0) {
      f.next = 0;
      // The header child's position is the word at offset 8. It is walked before any of this
      // node's entries, which keeps records_ in index order.
      uint32_t child = U32(uint64_t(f.pos) + 8, "TOEDBXFile.Open");
      if (child != 0) enter(child);
      continue;
    }
    if (static_cast<unsigned>(f.next) < f.count) {
      // Each 12-byte entry starts with a record position followed by the position of the subtree
      // after it; 0 means no child.
      uint64_t entry = uint64_t(f.pos) + kNodeHeader + uint64_t(f.next) * kEntrySize;
      ++f.next;
      unsigned char e[8];
      ReadAt(entry, e, sizeof e, "TOEDBXFile.Open");
      records_.push_back(LittleEndian32(e));
      uint32_t child = LittleEndian32(e + 4);
      if (child != 0) enter(child);  // may reallocate the stack: f is not used after this
      continue;
    }
    stack.pop_back();
  }
}

void TOEDBXFile::ReadRecord(size_t index, uint64_t& dataStart, std::vector<uint32_t>& attributes,
                            const char* method) const {
  uint32_t pos = records_[index];
  unsigned char header[kRecordHeader];
  ReadAt(pos, header, sizeof header, method);
  // As with index nodes, a record must begin with its own position.
  if (LittleEndian32(header) != pos) throw EDBXError(kDbxHeaderCorrupted, method, pos);
  // Byte 10 gives the number of attribute words, and the data area starts right after them.
  unsigned k = header[10];
  attributes.assign(k, 0);
  std::vector<unsigned char> words(size_t(k) * 4);
  ReadAt(uint64_t(pos) + kRecordHeader, words.data(), words.size(), method);
  for (unsigned i = 0; i < k; ++i) attributes[i] = LittleEndian32(words.data() + 4 * i);
  dataStart = uint64_t(pos) + kRecordHeader + uint64_t(k) * 4;
}

bool TOEDBXFile::FirstFolder(TOEDBXFolder& folder) {
  cursor_ = 0;
  return NextFolder(folder);
}

bool TOEDBXFile::NextFolder(TOEDBXFolder& folder) {
  if (!folderList_ || cursor_ >= records_.size()) return false;
  // The cursor advances before the record is read, so after a damaged record the next call moves
  // on to the following one.
  size_t index = cursor_++;
  folder = TOEDBXFolder{};
  uint64_t data = 0;
  std::vector<uint32_t> attributes;
  ReadRecord(index, data, attributes, "TOEDBXFile.NextFolder");
  for (uint32_t a : attributes) {
    // Each attribute word holds a tag in its low byte and a 24-bit value above it. For 0x80 and
    // 0x81 the value is used as is; for 0x00 to 0x03 it is an offset into the data area. A later
    // attribute of the same kind overwrites an earlier one.
    uint32_t value = a >> 8;
    switch (a & 0xFF) {
      case 0x80: folder.id = value; break;
      case 0x81: folder.parentId = value; break;
      case 0x00: folder.id = U32(data + value, "TOEDBXFile.NextFolder"); break;
      case 0x01: folder.parentId = U32(data + value, "TOEDBXFile.NextFolder"); break;
      case 0x02: folder.displayName = ZText(data + value); break;
      case 0x03: folder.fileName = ZText(data + value); break;
      default: break;
    }
  }
  return true;
}

bool TOEDBXFile::FirstMessage(std::optional<std::string>& text) {
  cursor_ = 0;
  return NextMessage(text);
}

bool TOEDBXFile::NextMessage(std::optional<std::string>& text) {
  text.reset();
  if (folderList_ || cursor_ >= records_.size()) return false;
  size_t index = cursor_++;
  uint64_t data = 0;
  std::vector<uint32_t> attributes;
  ReadRecord(index, data, attributes, "TOEDBXFile.NextMessage");
  for (uint32_t a : attributes) {
    uint32_t value = a >> 8;
    // The first text attribute found decides. A record with neither tag still returns true, with
    // text left empty.
    if ((a & 0xFF) == 0x84) {
      text = ReadMessageText(value);
      break;
    }
    if ((a & 0xFF) == 0x04) {
      text = ReadMessageText(U32(data + value, "TOEDBXFile.NextMessage"));
      break;
    }
  }
  return true;
}

std::string TOEDBXFile::ReadMessageText(uint32_t firstBlock) const {
  std::string text;
  std::unordered_set<uint32_t> visited;
  uint32_t pos = firstBlock;
  while (pos != 0) {
    if (!visited.insert(pos).second) throw EDBXError(kDbxCorrupted, "TOEDBXFile.NextMessage", pos);
    unsigned char header[kBlockHeader];
    ReadAt(pos, header, sizeof header, "TOEDBXFile.NextMessage");
    if (LittleEndian32(header) != pos) throw EDBXError(kDbxHeaderCorrupted, "TOEDBXFile.NextMessage", pos);
    // The byte count is the little-endian 16-bit value at offset 8, and the next block's position
    // is the word at offset 12; 0 ends the chain.
    size_t count = size_t(header[8]) | size_t(header[9]) << 8;
    uint32_t next = LittleEndian32(header + 12);
    if (count > 0) {
      // Blocks never overlap, so the joined text can never outgrow the file.
      if (text.size() + count > size_) throw EDBXError(kDbxCorrupted, "TOEDBXFile.NextMessage", pos);
      size_t old = text.size();
      text.resize(old + count);
      ReadAt(uint64_t(pos) + kBlockHeader, text.data() + old, count, "TOEDBXFile.NextMessage");
      // Only the newly read bytes are searched, and a zero byte ends the message even when more
      // blocks follow.
      size_t zero = text.find('\0', old);
      if (zero != std::string::npos) {
        text.resize(zero);
        break;
      }
    }
    pos = next;
  }
  return text;
}

}  // namespace velmor
