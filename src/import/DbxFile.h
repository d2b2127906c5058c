// TOEDBXFile: reads the two kinds of Outlook Express 5 DBX file, the folder
// list ("Folders.dbx") and a folder's message store, without changing them.
//
// A DBX file is foreign input and is treated as hostile: every position is
// checked against the file size before it is read, the index tree and each
// chain of text blocks are walked iteratively with a visited set (a loop or a
// second visit of a node fails with "File corrupted"), and a message text is
// never longer than the file.
//
// Message records point at their text in one of two forms: directly (tag
// 0x84, the value is the position of the first block) or indirectly (tag
// 0x04, the value is an offset into the record's data area where the
// position is stored). Both are read.
//
// Threads: one reader belongs to one thread.
#pragma once

#include "platform/EVelmor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

// The three faults of a DBX file; what() is the text shown to the user.
class EDBXError : public EVelmor {
public:
  EDBXError(const std::string& message, std::string method, int64_t position = -1)
      : EVelmor(message, "The Outlook Express file cannot be read.", std::move(method), "TOEDBXFile", false,
                0, position < 0 ? std::string() : std::to_string(position)) {}
  const char* ClassName() const override { return "EDBXError"; }
};

inline constexpr const char* kDbxNotValid = "File is not a valid DBX-file.";
inline constexpr const char* kDbxHeaderCorrupted = "File header corrupted";
inline constexpr const char* kDbxCorrupted = "File corrupted";

struct TOEDBXFolder {
  int64_t id = -1;        // -1 when the record has none
  int64_t parentId = -1;  // -1 when the record has none
  std::string fileName;
  std::string displayName;
};

class TOEDBXFile {
public:
  TOEDBXFile() = default;
  ~TOEDBXFile();
  TOEDBXFile(const TOEDBXFile&) = delete;
  TOEDBXFile& operator=(const TOEDBXFile&) = delete;

  // Opens the file read-only and lists its data records in index order.
  // Raises EFileError when it cannot be opened, EDBXError for a damaged file
  // (the reader is then empty: Count() is 0).
  void Open(const std::string& path);
  // The same for a file already open for reading; the reader takes fd over.
  void OpenFd(int fd);
  // Reads an image held in memory (tests and the fuzz target).
  void OpenBytes(std::string bytes);

  size_t Count() const { return records_.size(); }
  bool IsFolderList() const { return folderList_; }

  // Folder lists only (false otherwise, and once the records are used up).
  // FirstFolder restarts at the first record. EDBXError on a damaged record.
  bool FirstFolder(TOEDBXFolder& folder);
  bool NextFolder(TOEDBXFolder& folder);

  // Message stores only: true while records remain; text receives the raw
  // message (cut at its first zero byte), or nullopt when the record has no
  // message text. EDBXError on a damaged record, after which the cursor has
  // moved on, so the caller may count the message as unreadable and go on.
  bool FirstMessage(std::optional<std::string>& text);
  bool NextMessage(std::optional<std::string>& text);

private:
  void Load();
  void Reset();
  // Reads len bytes at pos into out; "File corrupted" when they are not all
  // inside the file.
  void ReadAt(uint64_t pos, void* out, size_t len, const char* method) const;
  uint32_t U32(uint64_t pos, const char* method) const;
  std::string ZText(uint64_t pos) const;
  void WalkIndex(uint32_t root);
  // The record at records_[cursor_]: its data area start and attribute words.
  void ReadRecord(size_t index, uint64_t& dataStart, std::vector<uint32_t>& attributes, const char* method) const;
  std::string ReadMessageText(uint32_t firstBlock) const;

  int fd_ = -1;
  std::string bytes_;  // the image when read from memory
  bool inMemory_ = false;
  uint64_t size_ = 0;
  bool folderList_ = false;
  std::vector<uint32_t> records_;
  size_t cursor_ = 0;
};

}  // namespace velmor
