// Address list parsing: any input, always progressing, and formatted entries
// read back as they were.
#include "mime/Addresses.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view list(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  while (pos < list.size()) {
    velmor::TAddressEntry e = velmor::ParseAddressEntry(list, pos);
    if (e.next <= pos || e.next > list.size()) std::abort();
    pos = e.next;
    velmor::FormatHeaderAddress(e.name, e.address);
    velmor::NameOrAddress(velmor::FormatAddress(e.name, e.address));
  }
  for (const velmor::TAddressEntry& e : velmor::ParseAddressList(list)) {
    // A name without an unquoted "@" and an address without specials
    // survive FormatAddress and ParseAddressEntry unchanged.
    if (e.address.find_first_of("\"<>()[],;\\") != std::string::npos) continue;
    velmor::TAddressEntry back = velmor::ParseAddressEntry(velmor::FormatAddress(e.name, e.address), 0);
    if (!e.address.empty() && back.address != e.address) std::abort();
  }
  std::string local, domain;
  velmor::SplitAtSign(list, local, domain);
  return 0;
}
