// Importing messages from outside: a single message file, a list of lines
// holding several messages (a clipboard or dropped text), and an mbox file.
// Each message is handed to a raw-message store (StoreRawMessage), which
// interprets it and writes the mail; a message it cannot interpret is
// skipped. File paths are the user's choice; nothing read from a message
// names a file.
#pragma once

#include "mime/MboxSplitter.h"
#include "text/TextUtils.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace velmor {

// Whoever stores one raw message as a mail (TMessageStore in the program, a
// recorder in tests). Returns the new mail's key, or -1 when nothing was
// stored.
class IRawMessageStore {
public:
  virtual ~IRawMessageStore() = default;
  virtual int64_t StoreRawMessage(TStringList lines, int64_t folder, std::string_view defaultSubject, bool tryThread,
                                  bool unread) = 0;
  // The same for a message given as its text (lines end in LF or CR LF),
  // which a store may consume as it is rather than as separate lines.
  virtual int64_t StoreRawMessageText(std::string message, int64_t folder, std::string_view defaultSubject,
                                      bool tryThread, bool unread);
  // An importer of many messages calls BeginBulk before the first and EndBulk
  // after the last (also when it stops on an error): the store may then keep
  // several messages in one change. EndBulk makes everything stored so far
  // permanent; a failing message never takes earlier ones with it.
  virtual void BeginBulk() {}
  virtual void EndBulk() {}
};

// True for a line that separates messages in a list of lines: it begins,
// in any case, with "from ???@???" or "</x-html>from ???@???".
bool IsMessageListSeparator(std::string_view line);

// Reads the file (at most kMaxMessageFileBytes; lines end at LF or CR LF) as
// one message and stores it, read and unthreaded, with the file's name
// (with its extension) as the default subject. Returns the key or -1. A file
// that cannot be read, or is larger, raises EFileError.
constexpr uint64_t kMaxMessageFileBytes = 256u << 20;
int64_t ImportTextFile(IRawMessageStore& store, const std::string& path, int64_t folder);

// Splits lines into messages at separator lines and stores each one,
// unthreaded, with the given unread state, the last message first. Leading
// blank lines and a first separator are skipped; a separator directly after
// another (or at the end) is kept as an ordinary line of the message. Returns
// the number of messages stored.
size_t ImportMessageList(IRawMessageStore& store, const TStringList& lines, int64_t folder, bool unread);

struct TMboxImportOptions {
  // Numbers (from 0, in file order) of messages not to store.
  const std::set<uint64_t>* skip = nullptr;
  // Look for each message's thread parent in the folder.
  bool tryThread = false;
  // Called after every block read with the bytes read so far and the size.
  std::function<void(uint64_t position, uint64_t size)> progress;
  // Polled before each message is stored and after each block; true stops
  // the import (the message being read is not stored).
  std::function<bool()> cancelled;
  // What the splitter holds of one message at most.
  TMboxLimits limits;
};

struct TMboxImportResult {
  uint64_t found = 0;   // messages met (stored, skipped or not interpretable)
  uint64_t stored = 0;  // messages stored as mail
  // Messages longer than the splitter holds (TMboxLimits): stored cut short.
  uint64_t truncated = 0;
  bool cancelled = false;
};

// Imports an mbox file as read mail. Messages are split as TMboxSplitter
// splits them (">From " quoting undone); inside a message, a line beginning
// "<x-html>" (any case) starts HTML mode, in which a line containing
// "</x-html>from ???@???" (any case) also ends a message, as some mailboxes
// join the end of an HTML body and the next separator in one line (the line
// itself is dropped). CR and SUB (26) bytes are removed. Only the current
// message is held in memory. A file that cannot be opened or read raises
// EFileError; errors of the store propagate (messages stored before stay).
// Each message goes to the store as text (StoreRawMessageText), taken over
// from the splitter without a copy unless HTML mode cut it.
TMboxImportResult ImportMboxFile(IRawMessageStore& store, const std::string& path, int64_t folder,
                                 const TMboxImportOptions& options = {});

}  // namespace velmor
