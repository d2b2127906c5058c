// Mailto text and command lines as a launcher or another program hands them
// over: parsing must stay bounded and never yield a line break in a field.
#include "app/CommandLine.h"
#include "app/Mailto.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  velmor::TMailtoFields f = velmor::ParseMailto(text);
  for (const std::string* v : {&f.address, &f.subject, &f.cc, &f.bcc})
    if (v->find_first_of(std::string("\r\n\0", 3)) != std::string::npos) std::abort();
  velmor::ReadMailtoArgument(text);
  std::vector<std::string> argv{"velmor"};
  for (size_t pos = 0, end; pos <= text.size(); pos = end + 1) {
    end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    argv.push_back(text.substr(pos, end - pos));
  }
  velmor::ParseCommandLine(argv, "/nonexistent-fuzz-cwd");
  return 0;
}
