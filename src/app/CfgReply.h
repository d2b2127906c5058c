// The "Reply" and "Forward" sections of Velmor.ini, with their header
// templates. A template is the whole text file "<section>.txt" in the data
// directory: read when it exists, written on every save. Templates are held
// and written with CR LF line ends, as every stored multi-line text.
//
// A template file that cannot be read (or is larger than a settings file may
// be) keeps the default in memory and is then never overwritten by Save, so
// that the user's file is not lost; TemplateError() tells what happened.
#pragma once

#include "app/CfgObject.h"

namespace velmor {

class TCfgReply : public TCfgObject {
public:
  // dataDir: the user's data directory, where the template file lives.
  TCfgReply(TIniFile& ini, std::string dataDir, std::string section = "Reply");

  void Load() override;
  // Writes the keys and the template file. Throws std::system_error when the
  // template cannot be written.
  void Save() override;
  void SetDefaults() override;

  std::string TemplateFileName() const;
  // Empty, or why the template file was not read.
  const std::string& TemplateError() const { return templateError_; }

  bool UseIndent;
  std::string Indent;  // kept and written back; quoting always uses ">"
  int MaxLen;          // kept and written back
  bool UseHeader;
  std::string Header;  // the header template, CR LF line ends

protected:
  void Keys(TCfgKeys& keys) override;

private:
  std::string dataDir_;
  std::string templateError_;
};

class TCfgForward final : public TCfgReply {
public:
  TCfgForward(TIniFile& ini, std::string dataDir) : TCfgReply(ini, std::move(dataDir), "Forward") {
    TCfgForward::SetDefaults();
  }
  void SetDefaults() override;
};

// text with every line end (CR LF, LF or a lone CR) made CR LF.
std::string ToCrLf(const std::string& text);

}  // namespace velmor
