#include "mime/MsgInterpreter.h"

#include "mime/Base64.h"
#include "mime/Charset.h"
#include "mime/EncodedWords.h"
#include "mime/FileNames.h"
#include "mime/MailDate.h"
#include "mime/MimeHeaderValue.h"
#include "mime/QuotedPrintable.h"
#include "mime/TransferEncoding.h"

#include <algorithm>
#include <new>

namespace velmor {
namespace {

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsAsciiDigit(c);
}

// Removes CR, LF and NUL: decoded values are single lines.
void StripLineBreaks(std::string& s) {
  std::erase_if(s, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Appends a folded continuation line to a field value: one white-space
// character survives the fold unless the value already ends in one. The value
// never grows beyond maxBytes.
void AppendContinuation(std::string& value, std::string_view line, size_t maxBytes) {
  std::string_view trimmed = TrimView(line);
  if (value.empty() || !IsBlankOrTab(value.back())) {
    if (value.size() < maxBytes) value.push_back(line.front());
  }
  if (value.size() < maxBytes) value.append(trimmed.substr(0, maxBytes - value.size()));
}

// "<part7>" -> "pa.t7"; shorter identifiers stay as they are.
std::string NormalizeContentId(std::string_view raw) {
  std::string id = RemoveComments(ParseMimeHeaderValue(raw).Value);
  if (!id.empty() && id.front() == '<') id.erase(0, 1);
  if (!id.empty() && id.back() == '>') id.pop_back();
  StripLineBreaks(id);
  if (id.size() >= 3) id[2] = '.';
  return id;
}

// Reads a hexadecimal X-Mozilla-Status value; anything invalid gives 0.
uint32_t ParseHex(std::string_view s) {
  if (s.empty() || s.size() > 8) return 0;
  uint32_t v = 0;
  for (char c : s) {
    int d = HexValue(c);
    if (d < 0) return 0;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return v;
}

// The extension a part of this type gets when its name has none.
std::string ExtensionForType(std::string_view type) {
  if (StartsWithNoCase(type, "message")) return "msg";
  size_t slash = type.find('/');
  std::string sub = LowerAscii(slash == std::string_view::npos ? type : type.substr(slash + 1));
  std::erase_if(sub, [](char c) { return !IsAlnum(c) && c != '-' && c != '+' && c != '_'; });
  if (sub.size() > 16) sub.resize(16);
  if (sub == "jpeg") return "jpg";
  if (sub == "mpeg") return "mpg";
  return sub;
}

bool IsCidDelimiter(char c) {
  return IsTrimChar(c) || c == '"' || c == '\'' || c == '<' || c == '>' || c == '(' || c == ')' ||
         c == ';' || c == ',';
}

// Per-part values of the walk.
struct TPart {
  std::string type;
  std::string disposition;
  std::string boundary;
  std::string name;
  std::string charset;
  std::string format;
  std::string filename;
  std::string contentId;
  std::string description;
  TTransferEncoding encoding = TTransferEncoding::None;
};

// One open multipart level.
struct TLevel {
  std::string boundary;  // empty never matches
  std::string defaultType;
  std::string defaultDisposition;
  bool alternative = false;
  TBodyLines::TMark keptStart;  // first Body line of the alternative currently chosen
  TBodyLines::TMark bodyStart;  // the end of Body when the level was opened
};

// One Interpret call.
class TInterpretation {
public:
  TInterpretation(const TInterpreterLimits& limits, std::string_view text)
      : limits_(limits), text_(text), msg_(std::make_unique<TITMsg>()) {}

  std::unique_ptr<TITMsg> Run() {
    SplitHeader();
    ReadHeaderFields();
    msg_->Format = FormatPlain;
    Walk();
    if (msg_->Format == FormatPlain) DetectHtml();
    return std::move(msg_);
  }

private:
  // --- lines -------------------------------------------------------------
  bool AtEnd() const { return pos_ >= text_.size(); }

  // The line starting at offset at, without its line end; next is the
  // offset after it.
  std::string_view LineAt(size_t at, size_t& next) const {
    size_t lf = text_.find('\n', at);
    size_t end = lf == std::string_view::npos ? text_.size() : lf;
    next = lf == std::string_view::npos ? text_.size() : lf + 1;
    std::string_view line = text_.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }
  std::string_view Peek(size_t& next) const { return LineAt(pos_, next); }

  // --- header ------------------------------------------------------------
  void SplitHeader() {
    size_t kept = 0;
    while (!AtEnd()) {
      size_t next;
      std::string_view line = Peek(next);
      pos_ = next;
      if (line.empty()) return;
      kept += line.size() + 2;
      if (kept <= limits_.MaxHeaderBytes) msg_->Headers.emplace_back(line);
    }
  }

  void ReadHeaderFields() {
    const TStringList& lines = msg_->Headers;
    std::string value;
    for (size_t i = 0; i < lines.size();) {
      std::string_view line = lines[i];
      size_t colon = line.find(':');
      std::string name = LowerAscii(line.substr(0, colon == std::string_view::npos ? 0 : colon));
      value.assign(colon == std::string_view::npos ? std::string_view()
                                                   : line.substr(colon + 1, limits_.MaxFieldBytes));
      for (++i; i < lines.size() && !lines[i].empty() && IsBlankOrTab(lines[i][0]); ++i)
        AppendContinuation(value, lines[i], limits_.MaxFieldBytes);
      if (!name.empty()) ApplyHeaderField(name, DecodeHeaderWords(TrimView(value)));
    }
  }

  void ApplyHeaderField(const std::string& name, std::string value) {
    TITMsg& m = *msg_;
    StripLineBreaks(value);
    if (name == "date") {
      m.Date = ParseMailDate(value);
    } else if (name == "subject") {
      m.Subject = value;
      m.ThreadSubject = std::move(value);
    } else if (name == "to") {
      m.To = RemoveComments(value);
    } else if (name == "from") {
      m.From = RemoveComments(value);
    } else if (name == "cc") {
      m.CC = RemoveComments(value);
    } else if (name == "mime-version") {
      m.IsMime = RemoveComments(value) == "1.0";
    } else if (name == "content-type") {
      m.ContentType = RemoveComments(value);
      contentTypeSeen_ = true;
    } else if (name == "content-transfer-encoding") {
      m.ContentTransferEncoding = RemoveComments(value);
    } else if (name == "content-disposition") {
      m.ContentDisposition = RemoveComments(value);
    } else if (name == "content-description") {
      m.ContentDescription = RemoveComments(value);
    } else if (name == "x-priority") {
      char c = value.empty() ? ' ' : value[0];
      m.Priority = (c == '1' || c == '2') ? PriorityHigh : (c == '4' || c == '5') ? PriorityLow : PriorityNormal;
    } else if (name == "x-msmail-priority") {
      std::string v = LowerAscii(RemoveComments(value));
      m.Priority = v == "high" ? PriorityHigh : v == "low" ? PriorityLow : PriorityNormal;
    } else if (name == "x-mozilla-status") {
      m.Expunged = (ParseHex(RemoveComments(value)) & 0x0008) != 0;
    }
  }

  // --- part headers ------------------------------------------------------
  void ApplyContentType(std::string_view value, TPart& part) {
    TMimeHeaderValue v = ParseMimeHeaderValue(value);
    part.type = Trim(v.Value);
    part.boundary = v.Param("boundary");
    part.name = v.Param("name");
    part.charset = Trim(v.Param("charset"));
    part.format = v.Param("format");
  }

  void ApplyContentDisposition(std::string_view value, TPart& part) {
    TMimeHeaderValue v = ParseMimeHeaderValue(value);
    part.disposition = Trim(v.Value);
    part.filename = v.Param("filename");
  }

  // The message's own fields describe the only part of level 0.
  void TopPartHeader(TPart& part) {
    const TITMsg& m = *msg_;
    ApplyContentType(m.ContentType, part);
    if (part.type.empty()) part.type = "text/plain";
    if (!contentTypeSeen_) part.charset.clear();  // the default's us-ascii is no declaration
    ApplyContentDisposition(m.ContentDisposition, part);
    if (part.disposition.empty()) part.disposition = "inline";
    part.encoding = ParseTransferEncoding(m.ContentTransferEncoding);
    part.description = Unquote(m.ContentDescription);
  }

  // Reads the header lines of a part up to the empty line that ends them (or
  // a boundary line, which is left for the caller).
  void ReadPartHeader(TPart& part) {
    size_t bytes = 0;
    std::string value;
    while (!AtEnd()) {
      size_t next;
      std::string_view line = Peek(next);
      if (line.empty()) {
        pos_ = next;
        return;
      }
      if (MatchBoundary(line) >= 0) return;
      pos_ = next;
      size_t colon = line.find(':');
      std::string_view name = colon == std::string_view::npos ? std::string_view() : TrimView(line.substr(0, colon));
      value.assign(colon == std::string_view::npos ? std::string_view()
                                                   : line.substr(colon + 1, limits_.MaxFieldBytes));
      while (!AtEnd()) {
        std::string_view cont = Peek(next);
        if (cont.empty() || !IsBlankOrTab(cont[0])) break;
        pos_ = next;
        AppendContinuation(value, cont, limits_.MaxFieldBytes);
      }
      bytes += value.size() + name.size();
      if (bytes > limits_.MaxPartHeaderBytes) continue;  // read past, not interpreted
      if (EqualsNoCase(name, "content-type")) {
        ApplyContentType(value, part);
      } else if (EqualsNoCase(name, "content-disposition")) {
        ApplyContentDisposition(value, part);
      } else if (EqualsNoCase(name, "content-transfer-encoding")) {
        part.encoding = ParseTransferEncoding(value);
      } else if (EqualsNoCase(name, "content-id")) {
        part.contentId = NormalizeContentId(value);
      } else if (EqualsNoCase(name, "content-description")) {
        part.description = Unquote(RemoveComments(DecodeHeaderWords(value)));
      }
    }
  }

  // --- boundaries --------------------------------------------------------
  static bool IsBoundaryLine(std::string_view line, std::string_view boundary, bool& closing) {
    if (boundary.empty() || line.size() < boundary.size() + 2 || line[0] != '-' || line[1] != '-')
      return false;
    if (!EqualsNoCase(line.substr(2, boundary.size()), boundary)) return false;
    std::string_view rest = line.substr(boundary.size() + 2);
    closing = rest.starts_with("--");
    if (closing) rest.remove_prefix(2);
    return std::all_of(rest.begin(), rest.end(), IsTrimChar);
  }

  // The innermost open level whose boundary the line is, or -1.
  int MatchBoundary(std::string_view line, bool* closing = nullptr) const {
    if (boundariesOff_ || line.size() < 3 || line[0] != '-' || line[1] != '-') return -1;
    bool c = false;
    for (int k = static_cast<int>(levels_.size()) - 1; k >= 1; --k) {
      if (IsBoundaryLine(line, levels_[k].boundary, c)) {
        if (closing) *closing = c;
        return k;
      }
    }
    return -1;
  }

  // The offset of the next boundary line of an open level at or after the
  // cursor, or the end; lines receives the number of lines before it.
  size_t ContentEnd(size_t& lines) const {
    size_t at = pos_;
    lines = 0;
    while (at < text_.size()) {
      size_t next;
      if (MatchBoundary(LineAt(at, next)) >= 0) break;
      at = next;
      ++lines;
    }
    return at;
  }

  // Moves the cursor to the next boundary line of an open level, or the end.
  void SkipToBoundary() {
    size_t lines;
    pos_ = ContentEnd(lines);
  }

  // Looks for the first boundary line of a multipart part before any
  // boundary of the open levels. Found: the level is opened and the cursor
  // left on that line. Not found: the cursor stays and false is returned.
  bool OpenMultipart(const TPart& part) {
    size_t scan = pos_;
    bool closing = false;
    while (scan < text_.size()) {
      size_t next;
      std::string_view line = LineAt(scan, next);
      if (IsBoundaryLine(line, part.boundary, closing)) {
        TLevel level;
        level.boundary = part.boundary;
        level.defaultType = StartsWithNoCase(part.type, "multipart/digest") ? "message/rfc822" : "text/plain";
        level.defaultDisposition = part.disposition;
        level.alternative = StartsWithNoCase(part.type, "multipart/alternative");
        level.keptStart = level.bodyStart = msg_->Body.End();
        levels_.push_back(std::move(level));
        pos_ = scan;
        return true;
      }
      if (MatchBoundary(line) >= 0) return false;
      scan = next;
    }
    return false;
  }

  // Leaves the innermost level. Inside an alternative, a nested multipart
  // that produced text replaces the alternative chosen before it.
  void PopLevel() {
    const TBodyLines::TMark bodyStart = levels_.back().bodyStart;
    levels_.pop_back();
    TLevel& parent = levels_.back();
    if (parent.alternative && msg_->Body.size() > bodyStart.lines) msg_->Body.Erase(parent.keptStart, bodyStart);
  }

  // After a part's content the cursor is on a boundary line or at the end.
  // Consumes boundary lines (and epilogues after closing ones) until the
  // next part begins; false at the end of the message.
  bool NextPart() {
    for (;;) {
      if (AtEnd()) {
        while (levels_.size() > 1) PopLevel();
        return false;
      }
      size_t next;
      std::string_view line = Peek(next);
      bool closing = false;
      int k = MatchBoundary(line, &closing);
      if (k < 1) {  // cannot happen: content stops only at boundaries
        pos_ = next;
        continue;
      }
      while (static_cast<int>(levels_.size()) - 1 > k) PopLevel();
      pos_ = next;
      if (!closing) return true;
      PopLevel();
      SkipToBoundary();
    }
  }

  // --- content -----------------------------------------------------------
  // Decodes the lines up to the next boundary line (or the end) into out.
  // Lines are joined by eol; the line break before a boundary line is not
  // content. For text, each quoted-printable line loses one trailing decoded
  // line break. The part's extent is found first, so that out grows once to
  // a size the decoded bytes never exceed.
  void ReadContent(TTransferEncoding encoding, bool text, std::string& out) {
    const size_t begin = pos_;
    size_t lines = 0;
    const size_t end = ContentEnd(lines);
    if (encoding == TTransferEncoding::Base64) {
      // The decoder drops line breaks as it drops any character outside its
      // alphabet, so the part decodes in one piece.
      out.reserve(out.size() + (end - begin) / 4 * 3 + 3);
      TBase64Decoder().Decode(text_.substr(begin, end - begin), out);
      pos_ = end;
      return;
    }
    // Decoding never lengthens a line; only a CR LF in place of an LF does
    // (in attachments here, in text when it becomes Body lines in place).
    out.reserve(out.size() + (end - begin) + lines + 2);
    const std::string_view eol = text ? "\n" : "\r\n";
    bool pendingEol = false;
    bool inGroup = false;
    size_t groupStart = 0;
    while (pos_ < end) {
      size_t next;
      std::string_view line = Peek(next);
      pos_ = next;
      switch (encoding) {
        case TTransferEncoding::Base64:
          break;
        case TTransferEncoding::QuotedPrintable: {
          if (!inGroup) {
            if (pendingEol) out.append(eol);
            pendingEol = false;
            groupStart = out.size();
            inGroup = true;
          }
          while (!line.empty() && IsTrimChar(line.back())) line.remove_suffix(1);
          if (!DecodeQuotedPrintableAppend(line, out)) {
            if (text) {
              if (out.size() >= groupStart + 2 && out.ends_with("\r\n")) out.resize(out.size() - 2);
              else if (out.size() > groupStart && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
            }
            pendingEol = true;
            inGroup = false;
          }
          break;
        }
        case TTransferEncoding::None:
          if (pendingEol) out.append(eol);
          out.append(line);
          pendingEol = true;
          break;
      }
    }
    // At the end of the message the last line break belongs to the part.
    if (end == text_.size() && pendingEol && !text_.empty() && text_.back() == '\n') out.append(eol);
  }

  void TakeAttachment(const TPart& part) {
    TITMsgAttachment a;
    std::string id = !part.contentId.empty() ? part.contentId : part.name;
    StripLineBreaks(id);
    std::string name = SafeAttachmentFileName(!part.filename.empty() ? part.filename : part.name);
    if (name.empty()) name = SafeAttachmentFileName(part.description);
    if (name.empty()) name = "Unknown";
    if (name.find('.') == std::string::npos) {
      std::string ext = ExtensionForType(part.type);
      if (!ext.empty()) name = SafeAttachmentFileName(name + "." + ext);
      if (name.empty()) name = "Unknown";
    }
    a.FileName = std::move(name);
    a.ContentID = !id.empty() ? std::move(id) : a.FileName;
    ReadContent(part.encoding, false, a.Data);
    msg_->Attachments.push_back(std::move(a));
  }

  void TakeText(const TPart& part) {
    TLevel& level = levels_.back();
    const bool plain = StartsWithNoCase(part.type, "text/plain");
    const bool html = StartsWithNoCase(part.type, "text/html");
    const bool enriched = StartsWithNoCase(part.type, "text/enriched");
    if (level.alternative && !plain && !html && !enriched) {
      SkipToBoundary();
      return;
    }
    std::string bytes;
    ReadContent(part.encoding, true, bytes);
    if (part.encoding == TTransferEncoding::Base64) {
      size_t nul = bytes.find('\0');
      if (nul != std::string::npos) bytes.resize(nul);
    }
    TBodyLines& body = msg_->Body;
    if (level.alternative) body.Erase(level.keptStart, body.End());
    msg_->Format = html ? FormatHtml
                   : enriched ? FormatEnriched
                   : plain && StartsWithNoCase(TrimView(part.format), "flowed") ? FormatFlowed
                                                                                 : FormatPlain;
    ConvertToUtf8InPlace(bytes, part.charset);
    AppendLines(std::move(bytes));
  }

  // Splits text at CR LF or LF into Body lines (see TBodyLines::AppendText)
  // and mends the cid: references in them.
  void AppendLines(std::string&& text) {
    TBodyLines& body = msg_->Body;
    const TBodyLines::TMark from = body.End();
    body.AppendText(std::move(text), limits_.MaxBodyLineBytes);
    if (rewriteCids_) body.ForEachLine(from, [](char* line, size_t size) { RewriteCidReferences(line, size); });
  }

  // --- the walk ----------------------------------------------------------
  void Walk() {
    levels_.clear();
    TLevel top;
    top.defaultType = "text/plain";
    top.defaultDisposition = "inline";
    levels_.push_back(std::move(top));
    if (!msg_->IsMime && !contentTypeSeen_) {
      // Not MIME: the body is one text part in the undeclared charset.
      std::string bytes;
      ReadContent(TTransferEncoding::None, true, bytes);
      ConvertToUtf8InPlace(bytes, {});
      AppendLines(std::move(bytes));
      return;
    }
    rewriteCids_ = true;
    bool first = true;
    int parts = 0;
    for (;;) {
      const TLevel& level = levels_.back();
      TPart part;
      part.type = level.defaultType;
      part.disposition = level.defaultDisposition;
      if (first) {
        TopPartHeader(part);
        first = false;
      } else {
        ReadPartHeader(part);
      }
      bool forceAttachment = false;
      if (++parts >= limits_.MaxParts) {
        // The last part allowed takes the rest of the message.
        boundariesOff_ = true;
        forceAttachment = true;
      }
      if (StartsWithNoCase(part.type, "multipart")) {
        if (static_cast<int>(levels_.size()) > limits_.MaxDepth) {
          forceAttachment = true;  // too deep: its raw content is one attachment
        } else if (!forceAttachment && OpenMultipart(part)) {
          if (!NextPart()) break;
          continue;
        } else if (!forceAttachment) {
          part.type = "text/plain";  // no boundary line: its lines are text
        }
      }
      const bool attachment = forceAttachment || !StartsWithNoCase(part.type, "text") ||
                              !EqualsNoCase(part.disposition, "inline") || !part.filename.empty();
      if (attachment) {
        TakeAttachment(part);
      } else {
        TakeText(part);
      }
      if (!NextPart()) break;
    }
  }

  void DetectHtml() {
    for (std::string_view line : msg_->Body) {
      std::string_view t = TrimView(line);
      if (t.empty()) continue;
      if (StartsWithNoCase(t, "<html>") || StartsWithNoCase(t, "<html ") ||
          StartsWithNoCase(t, "<x-html>") || StartsWithNoCase(t, "<!doctype html"))
        msg_->Format = FormatHtml;
      return;
    }
  }

  const TInterpreterLimits& limits_;
  std::string_view text_;
  size_t pos_ = 0;
  std::unique_ptr<TITMsg> msg_;
  std::vector<TLevel> levels_;
  bool boundariesOff_ = false;
  bool contentTypeSeen_ = false;
  bool rewriteCids_ = false;
};

}  // namespace

std::unique_ptr<TITMsg> TITMsgInterpreter::Interpret(std::string_view message) {
  try {
    return TInterpretation(limits_, message).Run();
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<TITMsg> TITMsgInterpreter::Interpret(const TStringList& lines) {
  try {
    size_t size = 0;
    for (const std::string& l : lines) size += l.size() + 1;
    std::string text;
    text.reserve(size);
    for (const std::string& l : lines) {
      text.append(l);
      text.push_back('\n');
    }
    return Interpret(text);
  } catch (...) {
    return nullptr;
  }
}

void RewriteCidReferences(std::string& line) { RewriteCidReferences(line.data(), line.size()); }

void RewriteCidReferences(char* data, size_t size) {
  std::string_view line(data, size);
  for (size_t i = 0; i + 4 <= line.size(); ++i) {
    i = line.find_first_of("cC", i);
    if (i == std::string::npos || i + 4 > line.size()) return;
    if (!EqualsNoCase(line.substr(i, 4), "cid:")) continue;
    if (i > 0) {
      char before = line[i - 1];
      if (IsAlnum(before) || before == '-' || before == '+' || before == '.' || before == '_') continue;
    }
    size_t start = i + 4, end = start;
    while (end < line.size() && !IsCidDelimiter(line[end])) ++end;
    if (end - start >= 3) data[start + 2] = '.';
    i = end > i ? end - 1 : i;
  }
}

}  // namespace velmor
