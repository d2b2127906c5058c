#include "message/MessageBuild.h"

#include "message/AttachmentItems.h"

#include "mime/Addresses.h"
#include "mime/Base64.h"
#include "mime/Charset.h"
#include "mime/EncodedWords.h"
#include "mime/HeaderFields.h"
#include "mime/ITMsg.h"
#include "mime/LineText.h"
#include "mime/MailDate.h"
#include "mime/QuotedPrintable.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/FieldNames.h"

#include <cmath>

namespace velmor {

const char* const kMimeBoundary = "=_MAIN=_";
const char* const kMimePreamble = "This is a multi-part MIME message.";

namespace {

// Bytes of one base64 line: 51 bytes give 68 characters.
constexpr size_t kBase64ChunkBytes = 51;
// Longest body line sent as it stands (RFC 5322 recommends 78).
constexpr size_t kMaxPlainLine = 78;

const std::string& BoundaryLine() {
  static const std::string line = std::string("--") + kMimeBoundary;
  return line;
}

// True when the lines cannot go out as they stand without losing or changing
// anything.
bool NeedsQuotedPrintable(const TStringList& lines) {
  for (const std::string& line : lines) {
    if (line.size() > kMaxPlainLine || line.starts_with(BoundaryLine())) return true;
    for (char c : line) {
      auto b = static_cast<unsigned char>(c);
      if (b >= 128 || (b < 32 && c != '\t') || b == 127) return true;
    }
  }
  return false;
}

// EncodeQuotedPrintableLines drops the blanks and control characters at the
// end of a line; they carry meaning (format=flowed soft breaks, and the text
// as written), so they are escaped here and added to the line's last piece.
void EncodeQuotedPrintableKeepingEnds(const TStringList& lines, TStringList& out) {
  static const char kHex[] = "0123456789ABCDEF";
  TStringList one(1);
  for (const std::string& line : lines) {
    size_t core = line.size();
    while (core > 0 && IsTrimChar(line[core - 1])) --core;
    one[0].assign(line, 0, core);
    size_t first = out.size();
    EncodeQuotedPrintableLines(one, out);
    if (core == line.size()) continue;
    if (out.size() == first) out.emplace_back();
    for (size_t i = core; i < line.size(); ++i) {
      if (out.back().size() + 3 > 75 && out.back().size() + 1 <= 76 && !out.back().empty()) {
        out.back().push_back('=');
        out.emplace_back();
      }
      auto b = static_cast<unsigned char>(line[i]);
      out.back() += {'=', kHex[b >> 4], kHex[b & 15]};
    }
  }
}

const char* ContentTypeName(int64_t format) {
  switch (format) {
    case FormatEnriched: return "text/enriched";
    case FormatHtml: return "text/html";
    default: return "text/plain";
  }
}

// Printable ASCII without blanks, quotes, angle brackets and backslashes:
// what may stand inside "<...>" of a Content-ID or Message-ID.
bool IsIdChar(char c) {
  return c > 32 && c < 127 && c != '<' && c != '>' && c != '"' && c != '\\' && c != '(' && c != ')' &&
         c != ',' && c != ';' && c != '[' && c != ']';
}

std::string IdText(std::string_view text) {
  std::string out;
  for (char c : TrimView(text))
    if (IsIdChar(c)) out.push_back(c);
  return out;
}

// The filename parameter of a Content-Disposition line: a quoted string for
// ASCII names, RFC 2231 sections of UTF-8 for others.
void AppendFileNameParam(std::string_view name, TStringList& header) {
  std::string clean;
  for (char c : TrimView(name))
    if (static_cast<unsigned char>(c) >= 32 && c != 127) clean.push_back(c);
  if (IsAscii(clean)) {
    std::string line = "Content-Disposition: attachment; filename=\"";
    for (char c : clean) {
      if (c == '"' || c == '\\') line.push_back('\\');
      line.push_back(c);
    }
    header.push_back(line + "\"");
    return;
  }
  static const char kHex[] = "0123456789ABCDEF";
  header.push_back("Content-Disposition: attachment;");
  std::string section;
  int number = 0;
  auto flush = [&](bool last) {
    header.push_back(" filename*" + std::to_string(number) + "*=" + (number == 0 ? "utf-8''" : "") + section +
                     (last ? "" : ";"));
    section.clear();
    ++number;
  };
  for (char c : clean) {
    auto b = static_cast<unsigned char>(c);
    bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || c == '.' ||
                 c == '-' || c == '_';
    if (section.size() >= 60) flush(false);
    if (plain) {
      section.push_back(c);
    } else {
      section.push_back('%');
      section.push_back(kHex[b >> 4]);
      section.push_back(kHex[b & 15]);
    }
  }
  flush(true);
}

void AppendAttachmentBlock(TMTable& attachments, const std::string& data, TStringList& body) {
  std::string fileName = Trim(attachments.FieldByName(fld::FileName).AsString());
  std::string storedId = Trim(attachments.FieldByName(fld::ContentID).AsString());
  std::string contentId = IdText(storedId);
  body.push_back(BoundaryLine());
  body.push_back("Content-type: application/octet-stream");
  // An ID that only repeats the file name was made up when the part had none;
  // written out, a reader would change it, so it is left out.
  if (!contentId.empty() && storedId != fileName) body.push_back("Content-ID: <" + contentId + ">");
  AppendFileNameParam(fileName, body);
  body.push_back("Content-transfer-encoding: base64");
  body.emplace_back();
  for (size_t pos = 0; pos < data.size(); pos += kBase64ChunkBytes)
    body.push_back(Base64Encode(data.data() + pos, std::min(kBase64ChunkBytes, data.size() - pos)));
  body.emplace_back();
}

bool IsFieldNamed(std::string_view line, std::string_view name) {
  if (IsContinuationLine(line)) return false;
  size_t colon = line.find(':');
  return colon != std::string_view::npos && EqualsNoCase(line.substr(0, colon), name);
}

bool HasField(const TStringList& lines, std::string_view name) {
  for (const std::string& line : lines)
    if (IsFieldNamed(line, name)) return true;
  return false;
}

// Removes MIME-Version and every Content-* field (type, transfer encoding,
// disposition, length, ...) with their continuation lines: they describe the
// body as received, which the built body replaces.
void RemoveMimeFields(TStringList& lines) {
  TStringList kept;
  bool dropping = false;
  for (std::string& line : lines) {
    if (!IsContinuationLine(line)) {
      size_t colon = line.find(':');
      std::string_view name = std::string_view(line).substr(0, colon == std::string::npos ? 0 : colon);
      dropping = colon != std::string::npos &&
                 (StartsWithNoCase(name, "content-") || EqualsNoCase(name, "mime-version"));
    }
    if (!dropping) kept.push_back(std::move(line));
  }
  lines = std::move(kept);
}

// Appends "name: value", where value may hold CR LF folds.
void AppendFolded(TStringList& header, std::string_view name, std::string_view value) {
  TStringList lines = SplitLines(std::string(name) + ": " + std::string(value));
  for (std::string& line : lines) header.push_back(std::move(line));
}

// An address list of a stored field as an outgoing header value, folded
// between entries so that lines stay short; "" when the list has no entry.
std::string HeaderAddressList(std::string_view list, size_t usedColumns) {
  std::string value;
  size_t column = usedColumns;
  for (const TAddressEntry& e : ParseAddressList(list)) {
    std::string text = e.address.empty() ? EncodeHeaderWords(e.name) : FormatHeaderAddress(e.name, e.address);
    if (text.empty()) continue;
    if (!value.empty()) {
      value += ",";
      ++column;
      if (column + 1 + text.size() > 76) {
        value += "\r\n";
        column = 0;
      }
      value += " ";
      ++column;
    }
    value += text;
    size_t lastFold = text.rfind('\n');
    column = lastFold == std::string::npos ? column + text.size() : text.size() - lastFold - 1;
  }
  return value;
}

}  // namespace

void BuildMessageBody(TMTable& mail, TMTable& attachments, TStringList& header, TStringList& body) {
  std::string text = mail.FieldByName(fld::Text).AsString();
  TStringList source = SplitLines(text);
  int64_t format = mail.FieldByName(fld::Format).AsInteger();
  bool encode = NeedsQuotedPrintable(source);
  body.clear();

  TStringList content;
  std::string type = std::string("Content-type: ") + ContentTypeName(format) + "; charset=" + BodyCharset(text);
  if (format == FormatFlowed) type += "; format=flowed";
  content.push_back(type);
  if (encode) content.push_back("Content-Transfer-Encoding: quoted-printable");

  TStringList encoded;
  if (encode)
    EncodeQuotedPrintableKeepingEnds(source, encoded);
  else
    encoded = std::move(source);

  attachments.SetFilter(fld::MsgKey, mail.RecKey());
  struct TClearFilter {
    TMTable& t;
    ~TClearFilter() { t.ClearFilter(); }
  } clearFilter{attachments};
  attachments.First();

  header.push_back("MIME-Version: 1.0");
  if (attachments.Eof()) {
    header.insert(header.end(), content.begin(), content.end());
    body = std::move(encoded);
    return;
  }
  header.push_back(std::string("Content-type: multipart/mixed; boundary=\"") + kMimeBoundary + "\"");
  body.push_back(kMimePreamble);
  body.emplace_back();
  body.push_back(BoundaryLine());
  body.insert(body.end(), content.begin(), content.end());
  body.emplace_back();
  body.insert(body.end(), std::make_move_iterator(encoded.begin()), std::make_move_iterator(encoded.end()));
  // The line break before a boundary belongs to the boundary: without this
  // line a text that ends in an empty line would lose it.
  body.emplace_back();
  for (; !attachments.Eof(); attachments.Next()) {
    std::optional<std::string> data = CurrentAttachmentBytes(attachments);
    if (data) AppendAttachmentBlock(attachments, *data, body);
  }
  body.push_back(BoundaryLine() + "--");
}

void BuildMimeText(TMTable& mail, TMTable& attachments, TStringList& out) {
  out.clear();
  // Stored header lines; an empty line (or a bare CR) inside would end the
  // header early and turn the rest into body text.
  for (std::string& line : SplitLines(mail.FieldByName(fld::Header).AsString())) {
    std::erase_if(line, [](char c) { return c == '\r' || c == '\0'; });
    if (!TrimView(line).empty()) out.push_back(std::move(line));
  }
  RemoveMimeFields(out);

  auto add = [&](const char* name, const std::string& value) {
    if (!value.empty() && !HasField(out, name)) AppendFolded(out, name, value);
  };
  TDateTime sent = mail.FieldByName(fld::SendDateTime).AsFloat();
  if (sent != 0) add("Date", FormatMailDate(sent));
  add("From", HeaderAddressList(mail.FieldByName(fld::Sender).AsString(), 6));
  add("Subject", EncodeHeaderWords(Trim(mail.FieldByName(fld::Subject).AsString()), 9));
  add("To", HeaderAddressList(mail.FieldByName(fld::Receiver).AsString(), 4));
  add("cc", HeaderAddressList(mail.FieldByName(fld::CC).AsString(), 4));
  int64_t priority = mail.FieldByName(fld::Priority).AsInteger();
  add("x-priority", priority == PriorityHigh ? "2" : priority == PriorityLow ? "4" : "");

  TStringList body;
  BuildMessageBody(mail, attachments, out, body);
  out.emplace_back();
  out.insert(out.end(), std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
}

std::string MakeMessageId(std::string_view senderAddress, int64_t recKey, TDateTime sendTime, int sequence) {
  // One decimal, rounded, computed in integers so no locale is involved.
  auto tenths = static_cast<long long>(std::llround(sendTime * 10));
  bool negative = tenths < 0;
  unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(tenths) : tenths;
  std::string day = (negative ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
  return "<" + IdText(senderAddress) + "." + std::to_string(recKey) + "." + day + "." + std::to_string(sequence) +
         ">";
}

}  // namespace velmor
