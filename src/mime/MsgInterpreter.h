// The message interpreter: one raw Internet message in, one TITMsg out.
//
// What it does:
// - Header: the lines up to the first empty line are kept raw in Headers.
//   Fields are unfolded (one white-space character survives each fold),
//   trimmed and decoded (RFC 2047 words to UTF-8, CR/LF/NUL removed). Date,
//   Subject (and ThreadSubject), To, From, Cc (comments removed),
//   MIME-Version, Content-Type/-Transfer-Encoding/-Disposition/-Description,
//   X-Priority, X-MSMail-Priority and X-Mozilla-Status fill the fields; a
//   later field of a name overwrites an earlier one.
// - Body: with "MIME-Version: 1.0", or a Content-Type field (many mailers
//   leave MIME-Version out), the MIME structure is walked; otherwise the
//   body is one text part. Text parts that are taken become Body lines,
//   decoded (base64, quoted-printable) and converted from their declared
//   charset to UTF-8 (see Charset.h). Outside multipart/alternative every
//   text part is taken, in order; inside one, the last text/plain,
//   text/html or text/enriched alternative (or nested multipart that yields
//   text) replaces the earlier ones. Format is that of the last taken part
//   (html 2, enriched 1, plain with format=flowed 3, else 0); without a MIME
//   text part, a first non-blank body line beginning "<html>", "<x-html>" or
//   "<!doctype html" (any case) makes it 2.
// - Attachments: every part that is not text, or has a disposition other
//   than inline, or a filename parameter, in the order met; decoded bytes
//   without charset conversion. FileName is a safe plain name (never a
//   path), from filename, name or description, else "Unknown", with an
//   extension from the type when it has none ("msg" for message/*,
//   "jpeg" -> "jpg", "mpeg" -> "mpg").
// - Content-IDs: "<part7>" is kept as "pa.t7" (the third character replaced
//   by "." when there are at least three), and every real "cid:" reference
//   in a kept text line gets the same change, so references still match.
//
// Multipart handling: boundaries are kept on a stack (no recursion). A line
// is a boundary of an open multipart when it is "--" + its boundary (any
// case) followed by nothing but white space, or by "--" (the closing
// boundary). A boundary line of an enclosing multipart also ends the inner
// ones. An empty boundary never matches. A multipart whose first boundary
// line never comes keeps its lines as text. The line break before a
// boundary line belongs to the boundary, as in RFC 2046.
//
// Bounds (TInterpreterLimits): nesting depth (a deeper multipart is one
// attachment of its raw content), number of parts (the part that reaches
// the limit takes the rest of the message as one attachment), header block
// size and field value size (the excess is ignored), and the length of a
// Body line (a longer one is cut, on a UTF-8 character boundary). Work is linear in the
// message size times the nesting depth; lines are never copied on the way.
//
// Never throws: a message that cannot be interpreted (memory exhaustion)
// gives null. One call at a time per instance; separate instances may run in
// separate threads.
#pragma once

#include "mime/ITMsg.h"

#include <memory>
#include <string_view>

namespace velmor {

struct TInterpreterLimits {
  int MaxDepth = 50;                  // open multipart levels below the message
  int MaxParts = 10000;               // parts of all levels together
  size_t MaxHeaderBytes = 1u << 20;   // header lines kept in Headers and read for fields
  size_t MaxFieldBytes = 256u << 10;  // one unfolded field value
  size_t MaxPartHeaderBytes = 64u << 10;
  size_t MaxBodyLineBytes = 1u << 20;  // longer text lines are cut into lines of this size
};

class TITMsgInterpreter {
public:
  explicit TITMsgInterpreter(TInterpreterLimits limits = {}) : limits_(limits) {}

  // The message as bytes: header lines, an empty line, body lines; lines end
  // in LF or CR LF. Null only when interpretation failed.
  std::unique_ptr<TITMsg> Interpret(std::string_view message);
  // The same for a message given as lines without their line ends.
  std::unique_ptr<TITMsg> Interpret(const TStringList& lines);

private:
  TInterpreterLimits limits_;
};

// Rewrites every "cid:" reference (the scheme in any case, not part of a
// longer word such as "acid:") whose identifier has at least three
// characters: the identifier's third character becomes ".". The identifier
// runs to white space or one of " ' < > ( ) ; , or the line end.
void RewriteCidReferences(std::string& line);
void RewriteCidReferences(char* line, size_t size);

}  // namespace velmor
