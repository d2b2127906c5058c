// The text bodies of the real messages in ../shared/corpora/mime-*, as the
// message interpreter stores them (body text and format), for the tests that
// convert them (tests/body and the window layer's tests/ui).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mime/ITMsg.h"
#include "mime/LineText.h"
#include "mime/MsgInterpreter.h"

namespace velmor::testing {

struct TCorpusBody {
  std::string path;
  int format = FormatPlain;
  std::string text;
};

// Whether the shared corpora are there (a clone elsewhere has none).
inline bool CorpusPresent() { return std::filesystem::is_directory(std::filesystem::path(VELMOR_SHARED_DIR) / "corpora"); }

inline std::vector<TCorpusBody> CorpusBodies() {
  namespace fs = std::filesystem;
  std::vector<TCorpusBody> out;
  const fs::path root = fs::path(VELMOR_SHARED_DIR) / "corpora";
  if (!fs::is_directory(root)) return out;
  for (const fs::directory_entry& top : fs::directory_iterator(root)) {
    if (!top.is_directory() || top.path().filename().string().rfind("mime-", 0) != 0) continue;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(top.path())) {
      if (!e.is_regular_file() || e.path().extension() == ".md") continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      const auto msg = TITMsgInterpreter().Interpret(s.str());
      if (!msg) continue;
      out.push_back({e.path().string(), msg->Format, JoinLines(msg->Body)});
    }
  }
  return out;
}

}  // namespace velmor::testing
