// Fuzz target: the message interpreter over arbitrary bytes. Besides the
// sanitizers it checks the promises of TITMsg: one-line decoded fields, no
// line breaks inside Body lines, safe non-empty attachment names.
#include "mime/MsgInterpreter.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmor::TInterpreterLimits limits;
  limits.MaxParts = 2000;
  velmor::TITMsgInterpreter interpreter(limits);
  auto m = interpreter.Interpret(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!m) return 0;
  for (const std::string* f : {&m->Subject, &m->From, &m->To, &m->CC})
    if (f->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) std::abort();
  for (std::string_view line : m->Body)
    if (line.find('\n') != std::string::npos) std::abort();
  for (const velmor::TITMsgAttachment& a : m->Attachments)
    if (a.FileName.empty() || a.FileName.find('/') != std::string::npos || a.FileName[0] == '.') std::abort();
  return 0;
}
