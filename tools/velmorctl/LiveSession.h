// The live store as velmorctl's commands use it: the data module opened on
// this thread, which acts as the GUI thread. Finish() delivers the
// notifications of the changes made (so the folder counters follow them)
// and closes the store.
#pragma once

#include "CmdStoreKeys.h"
#include "Command.h"

#include "app/CfgSections.h"
#include "platform/Files.h"
#include "platform/GuiDispatcher.h"
#include "platform/IniFile.h"
#include "store/DBI.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace velmorctl {

class TLiveSession {
public:
  explicit TLiveSession(TArgs& args)
      : keys_(StoreKeysFor(args)), ini_(velmor::JoinPath(args.DataDir(), "Velmor.ini")), cfg_(ini_) {
    cfg_.Load();
    dbi_ = std::make_unique<velmor::TDBI>(center_, gui_, keys_, cfg_);
    velmor::TDBI::TOpenResult r = dbi_->Open(args.DataDir());
    if (r != velmor::TDBI::TOpenResult::Opened)
      throw velmor::EStoreError(dbi_->OpenError().empty() ? "The store could not be opened" : dbi_->OpenError());
  }
  ~TLiveSession() { Finish(); }

  velmor::TDBI& Dbi() { return *dbi_; }
  // This thread as the GUI thread of background workers (pumped by Finish).
  velmor::TQueueDispatcher& Gui() { return gui_; }
  velmor::TStoreDb& Db() { return dbi_->DTMain.Db(); }
  const velmor::TCfgRR& Cfg() const { return cfg_; }

  void Finish() {
    if (!dbi_) return;
    gui_.Pump();
    dbi_->Close();
    dbi_.reset();
  }

private:
  velmor::TQueueDispatcher gui_;
  velmor::TMDataCenter center_{gui_};
  velmor::TKeyListProvider keys_;
  velmor::TIniFile ini_;
  velmor::TCfgRR cfg_;
  std::unique_ptr<velmor::TDBI> dbi_;
};

// Record keys from positional arguments ("12 13" or "12,13"); EUsage for
// anything that is not a positive number.
inline std::vector<int64_t> ParseKeys(const std::vector<std::string>& args) {
  std::vector<int64_t> keys;
  for (const std::string& a : args) {
    size_t start = 0;
    while (start <= a.size()) {
      size_t comma = a.find(',', start);
      std::string part = a.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!part.empty()) {
        char* end = nullptr;
        long long v = std::strtoll(part.c_str(), &end, 10);
        if (*end != '\0' || v <= 0) throw EUsage("not a record key: " + part);
        keys.push_back(v);
      }
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (keys.empty()) throw EUsage("no record keys given");
  return keys;
}

inline int64_t ParseKeyOption(const std::optional<std::string>& v, const std::string& name) {
  if (!v) throw EUsage(name + " is required");
  return ParseKeys({*v}).front();
}

}  // namespace velmorctl
