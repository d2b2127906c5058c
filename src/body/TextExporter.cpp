/*
 * Writes a Document as flowed plain text. Export joins the text items of lines into paragraphs and
 * splits them at hard breaks and quote-depth changes; WriteParagraph then breaks each paragraph
 * into prefixed lines of about MaxLength, ending soft breaks with a blank.
 */
#include "body/TextExporter.h"

#include "text/TextUtils.h"

namespace velmor::body {

namespace {

// A line whose content a reader would take for something else gets one blank
// in front: a leading blank (stuffing), a quote mark, or "From ".
bool NeedsStuffing(std::string_view line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '>' || line.starts_with("From "));
}

}  // namespace

void TRvTextExporter::WriteParagraph(std::string& out, std::string text, int depth) const {
  const std::string prefix(static_cast<size_t>(depth), '>');
  const std::string trimmed = TrimRight(text);
  std::string_view rest = trimmed;
  // Signed, so a depth larger than MaxLength gives a negative room instead of wrapping around.
  const long room = static_cast<long>(MaxLength) - depth;
  for (;;) {
    size_t cut;
    if (static_cast<long>(rest.size()) <= room) {
      cut = rest.size();
    } else {
      // Cutting behind the blank leaves it at the line's end as the soft-break mark. Example: room
      // 68, last fitting blank at 60: a 61-character line goes out and the rest is wrapped again.
      size_t blank = room > 0 ? rest.rfind(' ', static_cast<size_t>(room) - 1) : std::string::npos;
      if (blank == std::string::npos) blank = rest.find(' ', room > 0 ? static_cast<size_t>(room) : 0);
      cut = blank == std::string::npos ? rest.size() : blank + 1;
    }
    const std::string_view piece = rest.substr(0, cut);
    out += prefix;
    if (NeedsStuffing(piece)) out += ' ';
    out += piece;
    out += "\r\n";
    rest.remove_prefix(cut);
    // An empty paragraph still writes one line, the prefix alone.
    if (rest.empty()) return;
  }
}

std::string TRvTextExporter::Export(const Document& doc) const {
  std::string out;
  std::string pending;
  int depth = 0;
  bool first = true;
  for (const Item& item : doc.items) {
    if (item.kind == ItemKind::Picture) continue;
    std::string_view text = item.text;
    if (item.StartsLine()) {
      int marks = 0;
      while (!text.empty() && text.front() == '>') {
        text.remove_prefix(1);
        ++marks;
      }
      // A paragraph ends where the previous line had no trailing blank (a hard break) or where the
      // quote depth changes.
      if (!first && (pending.empty() || pending.back() != ' ' || marks != depth)) {
        WriteParagraph(out, std::move(pending), depth);
        // A moved-from string has no defined content, so it is emptied before reuse.
        pending.clear();
      }
      depth = marks;
    }
    first = false;
    pending += text;
  }
  if (!pending.empty() || depth > 0) WriteParagraph(out, std::move(pending), depth);
  return out;
}

}  // namespace velmor::body
