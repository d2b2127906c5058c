// A Document written back as flowed plain text: quote prefixes, soft line
// breaks marked by a trailing blank, and space-stuffing.
#pragma once

#include <string>

#include "body/Document.h"

namespace velmor::body {

class TRvTextExporter {
 public:
  int MaxLength = 70;  // longest line to write, quote prefix included

  std::string Export(const Document& doc) const;

 private:
  void WriteParagraph(std::string& out, std::string text, int depth) const;
};

}  // namespace velmor::body
