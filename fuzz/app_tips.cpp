// The tips file: offsets and lengths come from the file and must stay inside it.
#include "app/Tips.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmor::ParseTips(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
