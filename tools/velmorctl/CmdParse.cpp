// velmorctl parse FILE [--mbox] [--json]: interprets one message file (or,
// with --mbox, every message of a mailbox file) and prints what the store
// would keep of it. Needs no store.
#include "Command.h"

#include "mime/MboxSplitter.h"
#include "mime/MsgInterpreter.h"
#include "platform/DateTime.h"
#include "platform/Files.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace velmorctl {
namespace {

// 256 << 20 is 268435456 bytes, which is 256 MiB. The limit is checked only for single message
// files, not for --mbox.
constexpr off_t kMaxMessageFile = 256 << 20;

// Returns the digest as lowercase hex, high nibble first, so a 32-byte SHA-256 digest becomes 64
// characters. If EVP_Digest fails the result is "".
std::string Sha256Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr)) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

// A local date-time as ISO 8601 with its offset, "" for no date.
std::string IsoDate(velmor::TDateTime t) {
  // A zero date-time counts as no date, so the JSON output writes null for it.
  if (t == 0) return {};
  velmor::TDateParts p = velmor::DecodeDateTime(t);
  // The offset is taken at the message's own moment, so the daylight saving in force then applies.
  // An offset of -90 minutes prints as "-01:30".
  int offset = velmor::LocalOffsetMinutes(velmor::LocalToUnix(t));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second, offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
  return buf;
}

// Every body line gets a trailing newline, the last one included. An empty body gives "".
std::string BodyText(const velmor::TITMsg& m) {
  std::string text;
  for (std::string_view line : m.Body) {
    text += line;
    text += '\n';
  }
  return text;
}

// Builds a pretty-printed object. The indent lets the mbox array nest each object two spaces in,
// and each attachment is shown by its size and hash, not its data.
std::string Json(const velmor::TITMsg& m, const std::string& indent) {
  std::string out = indent + "{\n";
  const std::string in = indent + "  ";
  out += in + "\"from\": " + JsonString(m.From) + ",\n";
  out += in + "\"to\": " + JsonString(m.To) + ",\n";
  out += in + "\"cc\": " + JsonString(m.CC) + ",\n";
  out += in + "\"subject\": " + JsonString(m.Subject) + ",\n";
  std::string date = IsoDate(m.Date);
  out += in + "\"date\": " + (date.empty() ? std::string("null") : JsonString(date)) + ",\n";
  out += in + "\"priority\": " + std::to_string(m.Priority) + ",\n";
  out += in + "\"format\": " + std::to_string(m.Format) + ",\n";
  out += in + "\"body\": " + JsonString(BodyText(m)) + ",\n";
  out += in + "\"attachments\": [";
  for (size_t i = 0; i < m.Attachments.size(); ++i) {
    const velmor::TITMsgAttachment& a = m.Attachments[i];
    out += (i ? ",\n" : "\n") + in + "  {";
    out += "\"name\": " + JsonString(a.FileName) + ", \"contentId\": " + JsonString(a.ContentID) +
           ", \"size\": " + std::to_string(a.Data.size()) + ", \"sha256\": \"" + Sha256Hex(a.Data) + "\"}";
  }
  // No attachments gives "[]"; otherwise the closing bracket goes on its own line at the object's
  // inner indent.
  out += m.Attachments.empty() ? "]\n" : "\n" + in + "]\n";
  return out + indent + "}";
}

// The headers come first, then one attachment line each, then a blank line and the body.
void PrintText(const velmor::TITMsg& m) {
  std::printf("From:     %s\nTo:       %s\nCC:       %s\nSubject:  %s\nDate:     %s\n", m.From.c_str(),
              m.To.c_str(), m.CC.c_str(), m.Subject.c_str(), IsoDate(m.Date).c_str());
  std::printf("Priority: %d\nFormat:   %d\n", m.Priority, m.Format);
  for (const velmor::TITMsgAttachment& a : m.Attachments)
    std::printf("Attachment: %s (%zu bytes, id %s, sha256 %s)\n", a.FileName.c_str(), a.Data.size(),
                a.ContentID.c_str(), Sha256Hex(a.Data).c_str());
  std::string body = BodyText(m);
  std::printf("\n");
  // fwrite writes the body with its full length, whatever bytes it holds.
  std::fwrite(body.data(), 1, body.size(), stdout);
}

// Returns 1 only when SplitMboxFile reports failure. Messages the interpreter rejects are skipped
// without output and do not count as errors.
int ParseMbox(const std::string& path, bool json) {
  // One interpreter is reused for all messages of the file.
  velmor::TITMsgInterpreter interpreter;
  bool first = true;
  if (json) std::fputs("[", stdout);
  bool ok = velmor::SplitMboxFile(path, [&](velmor::TMboxMessage& mm) {
    auto m = interpreter.Interpret(mm.Data);
    // A rejected message leaves first unchanged, so the separators still come out right.
    if (!m) return true;
    if (json) {
      std::string out = (first ? "\n" : ",\n") + Json(*m, "  ");
      std::fwrite(out.data(), 1, out.size(), stdout);
    } else {
      std::printf("%s== message %llu at offset %lld\n", first ? "" : "\n",
                  static_cast<unsigned long long>(mm.Number), static_cast<long long>(mm.SeparatorOffset));
      PrintText(*m);
    }
    first = false;
    return true;
  });
  // The array is closed even when reading failed, so stdout still holds complete JSON while the
  // error goes to stderr. No messages gives "[]".
  if (json) std::fputs(first ? "]\n" : "\n]\n", stdout);
  if (!ok) {
    std::fprintf(stderr, "velmorctl: cannot read %s\n", path.c_str());
    return 1;
  }
  return 0;
}

// Returns 0 after printing one message, and 1 for an unreadable, oversized or uninterpretable
// file.
int RunParse(TArgs& args) {
  bool json = args.Flag("--json");
  bool mbox = args.Flag("--mbox");
  std::vector<std::string> files = args.Positionals();
  if (files.size() != 1) throw EUsage("parse needs exactly one FILE");
  struct stat st {};
  // A missing path or anything that is not a regular file, such as a directory, fails here before
  // any reading.
  if (::stat(files[0].c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "velmorctl: cannot read %s\n", files[0].c_str());
    return 1;
  }
  // --mbox returns before the size check, so mailbox files of any size are passed on.
  if (mbox) return ParseMbox(files[0], json);
  if (st.st_size > kMaxMessageFile) {
    std::fprintf(stderr, "velmorctl: %s is larger than 256 MiB\n", files[0].c_str());
    return 1;
  }
  std::string raw;
  if (!velmor::ReadWholeFile(files[0], raw)) {
    std::fprintf(stderr, "velmorctl: cannot read %s\n", files[0].c_str());
    return 1;
  }
  // A message saved from a mailbox may still carry its "From " separator.
  std::string_view text = raw;
  // The separator line is dropped up to and including its first newline. With no newline at all,
  // the whole text is dropped and the interpreter gets empty input.
  if (text.starts_with("From ")) {
    size_t lf = text.find('\n');
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  }
  // A temporary interpreter is enough here, since only one message is read.
  auto msg = velmor::TITMsgInterpreter().Interpret(text);
  if (!msg) {
    std::fprintf(stderr, "velmorctl: %s could not be interpreted\n", files[0].c_str());
    return 1;
  }
  // The JSON object gets a trailing newline because Json() ends at the closing brace.
  if (json) {
    std::string out = Json(*msg, "") + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
  } else {
    PrintText(*msg);
  }
  return 0;
}

TCommandRegistration reg("parse", "parse FILE [--mbox] [--json]",
                         "interpret a message file (or each message of an mbox) and print its fields, body and attachments",
                         RunParse);

}  // namespace
}  // namespace velmorctl
