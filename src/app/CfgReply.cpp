/*
 * Reply and forward sections add a header template file to the usual keys: Header is not among the
 * keys, so it comes only from the file or from the defaults.
 */
#include "app/CfgReply.h"

#include "app/SettingsFiles.h"
#include "platform/Files.h"

namespace velmor {

TCfgReply::TCfgReply(TIniFile& ini, std::string dataDir, std::string section)
    : TCfgObject(ini, std::move(section)), dataDir_(std::move(dataDir)) {
  TCfgReply::SetDefaults();
}

void TCfgReply::SetDefaults() {
  UseIndent = true;
  Indent = ">";
  MaxLen = 73;
  UseHeader = true;
  Header = "At [senddate], you wrote:";
}

void TCfgForward::SetDefaults() {
  // The base defaults come first, so forwarding shares the indent and line settings and differs
  // only in its header.
  TCfgReply::SetDefaults();
  Header =
      "At [senddate], the following EMail was send:\r\nFrom: [From]\r\nTo: [To]\r\nCC: [CC]\r\n"
      "Subject: [Subject]\r\n";
}

void TCfgReply::Keys(TCfgKeys& keys) {
  keys.Bool("UseIndent", UseIndent);
  keys.String("Indent", Indent);
  keys.Int("MaxLen", MaxLen);
  keys.Bool("UseHeader", UseHeader);
}

std::string TCfgReply::TemplateFileName() const { return JoinPath(dataDir_, section_ + ".txt"); }

void TCfgReply::Load() {
  TCfgObject::Load();
  // Cleared on each load, so a later good read lets Save write the template again.
  templateError_.clear();
  std::string text;
  switch (ReadSettingsText(TemplateFileName(), text)) {
    case TReadTextResult::Read: Header = ToCrLf(text); break;
    case TReadTextResult::Missing: break;
    case TReadTextResult::TooLarge: templateError_ = TemplateFileName() + " is too large"; break;
    case TReadTextResult::Failed: templateError_ = TemplateFileName() + " cannot be read"; break;
  }
}

void TCfgReply::Save() {
  TCfgObject::Save();
  // After Missing, the default header is written, which creates the file on the first save.
  if (templateError_.empty()) WriteWholeFileAtomic(TemplateFileName(), ToCrLf(Header), 0600);
}

std::string ToCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // A CR followed by LF is one line end: "a\r\nb", "a\rb" and "a\nb" all give "a\r\nb".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace velmor
