// The DBX reader on any bytes: opening and reading every folder or message
// must end (no loop, no deep recursion) with records or one of its three
// errors, and a message text is never longer than the file.
#include "import/DbxFile.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmor;
  TOEDBXFile f;
  try {
    f.OpenBytes(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const EDBXError&) {
    if (f.Count() != 0) std::abort();
    return 0;
  }
  if (f.IsFolderList()) {
    TOEDBXFolder folder;
    for (size_t i = 0; i < f.Count(); ++i) {
      try {
        if (!(i == 0 ? f.FirstFolder(folder) : f.NextFolder(folder))) std::abort();
      } catch (const EDBXError&) {
        // A damaged record; the next one is read.
      }
    }
    if (f.NextFolder(folder)) std::abort();
    return 0;
  }
  std::optional<std::string> text;
  for (size_t i = 0; i < f.Count(); ++i) {
    try {
      if (!(i == 0 ? f.FirstMessage(text) : f.NextMessage(text))) std::abort();
      if (text && text->size() > size) std::abort();
    } catch (const EDBXError&) {
      // A damaged record; the next one is read.
    }
  }
  if (f.NextMessage(text)) std::abort();
  return 0;
}
