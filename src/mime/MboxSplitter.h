// Splitting an mbox byte stream into messages, and writing one message as an
// mboxrd entry.
//
// Reading. A message starts at a separator line: "From " followed by what
// mbox writers put there — nothing, "-", an envelope sender, and/or a
// ctime-style date ("From MAILER-DAEMON Fri Jul  8 12:08:34 2011",
// "From - Fri Aug 24 11:55:47 2018", "From 1844347792267117879@xxx",
// "From "). Because mboxo and older writers leave body lines starting with
// "From " unescaped, such a line only splits when it has one of those shapes
// and the line after it is a header field ("Name: value"), or when it carries
// a full date and follows an empty line. "From Russia with love" in a body
// therefore never splits. Leading blank lines and a UTF-8 byte order mark are
// skipped; a first line that is a "From " line is the first separator whatever
// its shape. Text before any separator is a message of its own.
//
// mboxrd quoting is undone: a line matching ^>+From loses one ">" (when
// the "From " lies within the first MaxSeparatorBytes). Line ends
// (LF or CR LF) are kept as they are. The line break in front of a separator
// belongs to the separator, so a message's data ends before it.
//
// Bounds: memory is one block buffer, the current message (at most
// MaxMessageBytes kept; the rest is counted but dropped and the message is
// flagged Truncated) and one separator line (at most MaxSeparatorBytes; a
// longer "From " line is body text). Lines are handled as views into the
// block buffer; nothing is allocated per line or per byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velmor {

struct TMboxLimits {
  size_t MaxMessageBytes = 256u << 20;
  size_t MaxSeparatorBytes = 1024;
};

struct TMboxMessage {
  uint64_t Number = 0;           // 0-based position in the file
  int64_t SeparatorOffset = -1;  // offset of its "From " line; -1 when it had none
  uint64_t BeginOffset = 0;      // offset of its first byte after the separator line
  uint64_t EndOffset = 0;        // offset just past its last byte in the file
  std::string Separator;         // the separator line without its line end
  std::string Data;              // the message bytes, mboxrd quoting undone
  bool Truncated = false;        // Data was cut at MaxMessageBytes
};

// Receives each message; it may move Data out. Returning false stops the split.
using TMboxSink = std::function<bool(TMboxMessage&)>;

// Streaming splitter: feed the file in blocks of any size, then Finish.
// Not thread-safe; one instance reads one stream.
class TMboxSplitter {
public:
  explicit TMboxSplitter(TMboxSink sink, TMboxLimits limits = {});

  // Processes a block. Returns false once the sink has asked to stop (further
  // blocks are ignored).
  bool Feed(std::string_view block);
  // Delivers the last message. Returns false when the sink stopped the split.
  bool Finish();

  uint64_t MessageCount() const { return number_; }

private:
  void Line(std::string_view line);      // a line with its line end, or a piece of a long one
  void BodyLine(std::string_view line);  // a line that separates nothing
  void StartMessage(std::string_view separator, int64_t separatorOffset, uint64_t begin);
  void EndMessage(uint64_t endOffset, size_t dropTail);

  TMboxSink sink_;
  TMboxLimits limits_;
  std::string carry_;      // the start of a line whose end has not arrived yet
  bool midLine_ = false;   // inside a line too long to hold: the rest is body text
  uint64_t offset_ = 0;    // file offset just past the bytes handed to Line
  bool started_ = false;   // a first non-blank line has been seen
  bool inMessage_ = false;
  bool stopped_ = false;
  bool lastLineEmpty_ = true;
  size_t lastEolLength_ = 0;  // line end length of the last line of the current message
  bool pieceEndedWithCr_ = false;  // the last piece of a long line ended with CR
  // A "From " line waiting for the next line to tell whether it separates.
  bool havePending_ = false;
  bool pendingStrong_ = false;
  bool pendingAfterEmpty_ = false;
  uint64_t pendingOffset_ = 0;
  std::string pending_;  // the whole line with its line end
  uint64_t number_ = 0;
  TMboxMessage current_;
};

// Splits a whole mbox file, reading it in 64 KiB blocks. False when the file
// cannot be opened or read (messages delivered before a read error stay
// delivered).
bool SplitMboxFile(const std::string& path, const TMboxSink& sink, TMboxLimits limits = {});

// Classifies a line (without its line end) as a separator candidate: 0 no,
// 1 a short marker ("From ", "From -", "From user@host") that needs a header
// line after it, 2 a marker with a ctime-style date.
int MboxSeparatorShape(std::string_view line);

// Appends one message as an mboxrd entry: the separator line, the message's
// lines with every line matching ^>*From given one more ">", each line ended
// by LF (CR LF in the input becomes LF), and one empty line after the message.
// separatorLine must begin with "From " and hold no line break; a separator
// that does not is replaced by "From MAILER-DAEMON" + the current date.
void AppendMboxrdEntry(std::string& out, std::string_view separatorLine, std::string_view message);

// A ctime-style separator line: "From <sender> Www Mmm dd hh:mm:ss yyyy" in
// UTC. An empty sender, or one holding blanks or control characters, is
// written "MAILER-DAEMON".
std::string MboxSeparatorLine(std::string_view sender, int64_t unixTime);

}  // namespace velmor
