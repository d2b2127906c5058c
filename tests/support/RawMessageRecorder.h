// A raw-message store that records what the importers hand over instead of
// storing it.
#pragma once

#include "mime/MessageImport.h"

#include <string>
#include <vector>

namespace velmor::test {

class TRecorder final : public IRawMessageStore {
public:
  struct Call {
    TStringList lines;
    int64_t folder;
    std::string defaultSubject;
    bool tryThread, unread;
  };
  int64_t StoreRawMessage(TStringList lines, int64_t folder, std::string_view defaultSubject, bool tryThread,
                          bool unread) override {
    calls.push_back({std::move(lines), folder, std::string(defaultSubject), tryThread, unread});
    return static_cast<int64_t>(calls.size()) + 10;
  }
  // The first line of each message handed over.
  TStringList Firsts() const {
    TStringList out;
    for (const Call& c : calls) out.push_back(c.lines.empty() ? "<none>" : c.lines[0]);
    return out;
  }
  std::vector<Call> calls;
};

}  // namespace velmor::test
