// The file names of velmorctl's exports to a directory: the export naming of
// import/FileExport.h, where the question a save dialog would ask is answered
// with the proposal itself, or, when that file exists, with the first free
// "name (2).ext", "name (3).ext" ... so nothing is ever written over.
#pragma once

#include "import/FileExport.h"

#include <string>
#include <unistd.h>

namespace velmorctl {

inline velmor::TExportNaming CommandLineNaming(const std::string& dir, const std::string& ext) {
  return velmor::TExportNaming(dir, ext, [ext](const std::string& proposal) -> std::optional<std::string> {
    if (::access(proposal.c_str(), F_OK) != 0) return proposal;
    std::string stem = proposal.substr(0, proposal.size() - ext.size());
    for (int n = 2; n < 10000; ++n) {
      std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
      if (::access(candidate.c_str(), F_OK) != 0) return candidate;
    }
    return std::nullopt;
  });
}

}  // namespace velmorctl
