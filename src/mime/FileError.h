// A file the user chose for import or export could not be opened, read or
// written.
#pragma once

#include "platform/EVelmor.h"

#include <string>
#include <system_error>

namespace velmor {

class EFileError : public EVelmor {
public:
  EFileError(const std::string& path, std::error_code error, std::string method = {})
      : EVelmor("Cannot access " + path + ": " + error.message(), "The file could not be opened, read or written.",
                std::move(method), {}, false, 0, path),
        error_(error) {}
  std::error_code Error() const { return error_; }
  const char* ClassName() const override { return "EFileError"; }

private:
  std::error_code error_;
};

}  // namespace velmor
