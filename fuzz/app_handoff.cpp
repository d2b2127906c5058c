// Hand-off requests as they arrive on the instance socket, byte by byte.
#include "app/Instance.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  velmor::THandOffRequest r;
  if (velmor::DecodeHandOffRequest(bytes, r) == velmor::THandOffDecode::Done) {
    if (r.text.size() > velmor::kMaxHandOffText || r.text.find('\0') != std::string::npos) std::abort();
    if (velmor::EncodeHandOffRequest(r) != bytes) std::abort();
  }
  return 0;
}
