#include "mime/MboxSplitter.h"

#include "mime/MailDate.h"
#include "text/TextUtils.h"

#include <cstdio>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace velmor {
namespace {

constexpr std::string_view kFrom = "From ";
constexpr size_t kReusedBufferBytes = 4u << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The line without its line end (LF or CR LF); a piece of a line without LF
// is all content.
std::string_view Content(std::string_view line) {
  if (line.empty() || line.back() != '\n') return line;
  line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool IsBlankLine(std::string_view content) {
  for (char c : content)
    if (static_cast<unsigned char>(c) > 32) return false;
  return true;
}

// Splits off the next blank-separated word.
std::string_view NextWord(std::string_view& s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  size_t j = i;
  while (j < s.size() && !IsBlank(s[j])) ++j;
  std::string_view word = s.substr(i, j - i);
  s.remove_prefix(j);
  return word;
}

bool IsMonthName(std::string_view w) {
  for (std::string_view m : MonthNames)
    if (w == m) return true;
  return false;
}

// "h:mm", "hh:mm" or "hh:mm:ss".
bool IsClockTime(std::string_view w) {
  size_t i = 0;
  while (i < w.size() && i < 2 && IsAsciiDigit(w[i])) ++i;
  if (i == 0) return false;
  int groups = 0;
  while (i < w.size()) {
    if (groups == 2 || w.size() - i < 3 || w[i] != ':' || !IsAsciiDigit(w[i + 1]) || !IsAsciiDigit(w[i + 2]))
      return false;
    i += 3;
    ++groups;
  }
  return groups >= 1;
}

bool IsWeekdayName(std::string_view w) {
  static constexpr std::string_view kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (std::string_view d : kDays)
    if (w == d) return true;
  return false;
}

bool IsYear(std::string_view w) {
  return w.size() == 4 && IsAsciiDigit(w[0]) && IsAsciiDigit(w[1]) && IsAsciiDigit(w[2]) && IsAsciiDigit(w[3]);
}

bool IsZone(std::string_view w) {
  if (w.size() == 5 && (w[0] == '+' || w[0] == '-')) {
    for (size_t i = 1; i < 5; ++i)
      if (!IsAsciiDigit(w[i])) return false;
    return true;
  }
  if (w.empty() || w.size() > 5) return false;
  for (char c : w)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

// A date as mbox writers put it after the sender: ctime ("Fri Jul  8 12:08:34
// 2011"), with a zone ("Sat Nov 15 01:17:36 +0000 2014") or a mail date
// ("5 Mar 2003 09:07:02 +0100"). Every word must be a date piece, and a
// month name, a clock time and a year must all be there.
bool LooksLikeDate(std::string_view s) {
  bool month = false, clock = false, year = false;
  for (int words = 0;; ++words) {
    std::string_view w = NextWord(s);
    if (w.empty()) break;
    if (words == 8) return false;
    if (w.back() == ',') w.remove_suffix(1);
    if (IsMonthName(w)) {
      month = true;
    } else if (IsClockTime(w)) {
      clock = true;
    } else if (IsYear(w)) {
      year = true;
    } else if (!IsWeekdayName(w) && !IsZone(w) &&
               !(w.size() <= 2 && IsAsciiDigit(w[0]) && IsAsciiDigit(w.back()))) {
      return false;
    }
  }
  return month && clock && year;
}

// "Name: value": a field name of printable characters other than blank and
// colon, then a colon.
bool LooksLikeHeaderField(std::string_view content) {
  size_t i = 0;
  while (i < content.size() && content[i] != ':') {
    unsigned char c = static_cast<unsigned char>(content[i]);
    if (c <= 32 || c >= 127) return false;
    ++i;
  }
  return i > 0 && i < content.size();
}

// ^>+From : an mboxrd-quoted "From " line.
bool IsQuotedFromLine(std::string_view content) {
  size_t i = 0;
  while (i < content.size() && content[i] == '>') ++i;
  return i > 0 && content.substr(i).starts_with(kFrom);
}

}  // namespace

int MboxSeparatorShape(std::string_view line) {
  line = Content(line);
  if (!line.starts_with(kFrom)) return 0;
  std::string_view afterFrom = line.substr(kFrom.size());
  std::string_view rest = afterFrom;
  std::string_view first = NextWord(rest);
  if (first.empty()) return 1;  // "From " alone
  if (LooksLikeDate(rest)) return 2;  // sender and date
  if ((IsWeekdayName(first) || IsMonthName(first)) && LooksLikeDate(afterFrom)) return 2;
  if (first == "-" || first.find('@') != std::string_view::npos) return 1;
  return 0;
}

TMboxSplitter::TMboxSplitter(TMboxSink sink, TMboxLimits limits)
    : sink_(std::move(sink)), limits_(limits) {}

bool TMboxSplitter::Feed(std::string_view block) {
  // A line longer than this cannot be a separator; its bytes pass on as body
  // text without being held.
  const size_t hold = limits_.MaxSeparatorBytes + 2;
  while (!block.empty() && !stopped_) {
    size_t lf = block.find('\n');
    if (lf == std::string_view::npos) {
      if (midLine_) {
        offset_ += block.size();
        Line(block);
      } else {
        carry_.append(block);
        offset_ += block.size();
        // The first line may carry a byte order mark that is not part of it.
        const size_t bom = offset_ == carry_.size() ? 3 : 0;
        if (carry_.size() > hold + bom) {
          Line(carry_);
          carry_.clear();
          midLine_ = true;
        }
      }
      break;
    }
    std::string_view head = block.substr(0, lf + 1);
    block.remove_prefix(lf + 1);
    offset_ += head.size();
    if (midLine_) {
      Line(head);
      midLine_ = false;
    } else if (!carry_.empty()) {
      carry_.append(head);
      Line(carry_);
      carry_.clear();
    } else {
      Line(head);
    }
  }
  return !stopped_;
}

bool TMboxSplitter::Finish() {
  if (!stopped_ && !carry_.empty() && !midLine_) Line(carry_);
  carry_.clear();
  midLine_ = false;
  if (!stopped_ && havePending_) {
    havePending_ = false;
    std::string pending;
    pending.swap(pending_);
    BodyLine(pending);
  }
  if (!stopped_ && inMessage_) EndMessage(offset_, 0);
  return !stopped_;
}

void TMboxSplitter::Line(std::string_view line) {
  if (stopped_) return;
  if (midLine_) {  // the rest of an over-long line
    BodyLine(line);
    return;
  }
  const uint64_t lineOffset = offset_ - line.size();
  std::string_view content = Content(line);
  if (!started_) {
    if (lineOffset == 0 && content.starts_with("\xEF\xBB\xBF")) {
      line.remove_prefix(3);
      content.remove_prefix(3);
    }
    // Only lines short enough to be held whole are judged; longer ones are
    // body text however the stream is cut into blocks.
    const bool judged = line.size() > content.size() && content.size() <= limits_.MaxSeparatorBytes;
    if (judged && IsBlankLine(content)) return;
    started_ = true;
    if (judged && content.starts_with(kFrom)) {
      StartMessage(content, static_cast<int64_t>(offset_ - line.size()), offset_);
      return;
    }
    StartMessage({}, -1, offset_ - line.size());
  }
  if (havePending_) {
    havePending_ = false;
    if (LooksLikeHeaderField(content.substr(0, limits_.MaxSeparatorBytes)) ||
        (pendingStrong_ && pendingAfterEmpty_)) {
      EndMessage(pendingOffset_ - lastEolLength_, lastEolLength_);
      if (stopped_) return;
      StartMessage(Content(pending_), static_cast<int64_t>(pendingOffset_),
                   pendingOffset_ + pending_.size());
    } else {
      BodyLine(pending_);
    }
  }
  // Only a complete line can be a separator.
  int shape = line.size() > content.size() && content.size() <= limits_.MaxSeparatorBytes
                  ? MboxSeparatorShape(content)
                  : 0;
  if (shape > 0) {
    havePending_ = true;
    pendingStrong_ = shape == 2;
    pendingAfterEmpty_ = lastLineEmpty_;
    pendingOffset_ = lineOffset;
    pending_.assign(line);
    return;
  }
  BodyLine(line);
}

void TMboxSplitter::BodyLine(std::string_view line) {
  if (!inMessage_) StartMessage({}, -1, offset_ - line.size());
  std::string_view content = Content(line);
  // The line end's length, taken before any unquoting shortens the line. The
  // CR of a CR LF may have come at the end of the previous piece of a long line.
  size_t eolLength = line.size() - content.size();
  if (midLine_ && content.empty() && eolLength == 1 && pieceEndedWithCr_) eolLength = 2;
  pieceEndedWithCr_ = !line.empty() && line.back() == '\r';
  // Judged on the first MaxSeparatorBytes only, so that a long line is
  // treated alike however the blocks cut it.
  if (!midLine_ && IsQuotedFromLine(content.substr(0, limits_.MaxSeparatorBytes))) line.remove_prefix(1);
  std::string& data = current_.Data;
  if (current_.Truncated || data.size() + line.size() > limits_.MaxMessageBytes) {
    current_.Truncated = true;
    size_t room = limits_.MaxMessageBytes > data.size() ? limits_.MaxMessageBytes - data.size() : 0;
    data.append(line.substr(0, room));
  } else {
    data.append(line);
  }
  lastEolLength_ = eolLength;
  lastLineEmpty_ = lastEolLength_ > 0 && !midLine_ && content.empty();
}

void TMboxSplitter::StartMessage(std::string_view separator, int64_t separatorOffset, uint64_t begin) {
  // The last message's buffer is reused (when the sink left it) so that the
  // heap does not grow and shrink with every message.
  std::string data = std::move(current_.Data);
  data.clear();
  current_ = TMboxMessage();
  current_.Data = std::move(data);
  current_.Number = number_;
  current_.SeparatorOffset = separatorOffset;
  current_.BeginOffset = begin;
  current_.Separator.assign(separator);
  inMessage_ = true;
  lastLineEmpty_ = true;
  lastEolLength_ = 0;
}

void TMboxSplitter::EndMessage(uint64_t endOffset, size_t dropTail) {
  if (!inMessage_) return;
  inMessage_ = false;
  std::string& data = current_.Data;
  if (!current_.Truncated && dropTail <= data.size()) data.resize(data.size() - dropTail);
  current_.EndOffset = endOffset < current_.BeginOffset ? current_.BeginOffset : endOffset;
  ++number_;
  if (!sink_(current_)) stopped_ = true;
  // A big buffer is not kept for the next message.
  if (current_.Data.capacity() > kReusedBufferBytes) std::string().swap(current_.Data);
}

bool SplitMboxFile(const std::string& path, const TMboxSink& sink, TMboxLimits limits) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  TMboxSplitter splitter(sink, limits);
  std::string block(64 * 1024, '\0');
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!splitter.Feed(std::string_view(block.data(), static_cast<size_t>(n)))) break;
  }
  ::close(fd);
  splitter.Finish();
  return ok;
}

void AppendMboxrdEntry(std::string& out, std::string_view separatorLine, std::string_view message) {
  bool separatorOk = separatorLine.starts_with(kFrom) &&
                     separatorLine.find_first_of("\r\n") == std::string_view::npos;
  if (separatorOk) {
    out.append(separatorLine);
  } else {
    out.append(MboxSeparatorLine({}, static_cast<int64_t>(std::time(nullptr))));
  }
  out.push_back('\n');
  while (!message.empty()) {
    size_t lf = message.find('\n');
    std::string_view line = message.substr(0, lf);
    message.remove_prefix(lf == std::string_view::npos ? message.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t i = 0;
    while (i < line.size() && line[i] == '>') ++i;
    if (line.substr(i).starts_with(kFrom)) out.push_back('>');
    out.append(line);
    out.push_back('\n');
  }
  out.push_back('\n');
}

std::string MboxSeparatorLine(std::string_view sender, int64_t unixTime) {
  bool senderOk = !sender.empty() && sender.size() <= 256;
  for (char c : sender)
    if (static_cast<unsigned char>(c) <= 32 || c == 127) senderOk = false;
  std::string line = "From ";
  line.append(senderOk ? sender : std::string_view("MAILER-DAEMON"));
  // Day and month names are written in English whatever the process locale
  // is: mbox readers look for exactly these.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t t = static_cast<std::time_t>(unixTime);
  std::tm tm {};
  if (::gmtime_r(&t, &tm) && tm.tm_wday >= 0 && tm.tm_wday < 7 && tm.tm_mon >= 0 && tm.tm_mon < 12) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %s %s %2d %02d:%02d:%02d %d", kDays[tm.tm_wday], kMonths[tm.tm_mon], tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
    line.append(buf);
  }
  return line;
}

}  // namespace velmor
