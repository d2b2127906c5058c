// velmorctl info [--json]: the store's files, schema version, record counts
// and next keys.
#include "CmdStoreKeys.h"
#include "Command.h"

#include "platform/Files.h"
#include "store/StoreStats.h"

#include <cstdio>
#include <sys/stat.h>

namespace velmorctl {
namespace {

struct TFileInfo {
  std::string name;
  long long size = -1;
  unsigned mode = 0;
};

std::string ModeText(unsigned mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", mode);
  return buf;
}

int RunInfo(TArgs& args) {
  bool json = args.Flag("--json");
  if (!args.Positionals().empty()) throw EUsage("info takes no arguments");
  velmor::TKeyListProvider keys = StoreKeysFor(args);
  velmor::TStoreDb db(args.DataDir(), keys);
  velmor::TStoreStats stats = velmor::GetStoreStats(db);

  std::vector<TFileInfo> files;
  for (velmor::TStoreFile f : velmor::kAllStoreFiles) {
    TFileInfo fi{velmor::StoreFileName(f)};
    struct stat st {};
    if (::stat(db.FilePath(f).c_str(), &st) == 0) {
      fi.size = static_cast<long long>(st.st_size);
      fi.mode = st.st_mode & 07777;
    }
    files.push_back(fi);
  }

  if (!json) {
    std::printf("data directory: %s\nschema version: %d\n", args.DataDir().c_str(), stats.schemaVersion);
    for (size_t i = 0; i < files.size(); ++i) {
      const velmor::TStoreFileStats& s = stats.files[i];
      std::printf("%s: %lld bytes, mode %s, %s %lld records", files[i].name.c_str(), files[i].size,
                  ModeText(files[i].mode).c_str(), velmor::StoreTableName(s.file), static_cast<long long>(s.records));
      for (auto [type, count] : s.byRecType)
        std::printf(", type %lld: %lld", static_cast<long long>(type), static_cast<long long>(count));
      if (s.nextKey) std::printf(", next key %lld", static_cast<long long>(*s.nextKey));
      std::printf("\n");
    }
    return 0;
  }

  std::string out = "{\"dataDir\": " + JsonString(args.DataDir()) +
                    ", \"schemaVersion\": " + std::to_string(stats.schemaVersion) + ", \"files\": [";
  for (size_t i = 0; i < files.size(); ++i) {
    const velmor::TStoreFileStats& s = stats.files[i];
    out += i ? ", " : "";
    out += "{\"name\": " + JsonString(files[i].name) + ", \"size\": " + std::to_string(files[i].size) +
           ", \"mode\": " + JsonString(ModeText(files[i].mode)) + ", \"table\": " +
           JsonString(velmor::StoreTableName(s.file)) + ", \"schemaVersion\": " + std::to_string(s.schemaVersion) +
           ", \"records\": " + std::to_string(s.records) + ", \"byRecType\": {";
    bool first = true;
    for (auto [type, count] : s.byRecType) {
      out += (first ? "\"" : ", \"") + std::to_string(type) + "\": " + std::to_string(count);
      first = false;
    }
    out += "}, \"nextKey\": " + (s.nextKey ? std::to_string(*s.nextKey) : std::string("null")) + "}";
  }
  out += "]}\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}

TCommandRegistration reg("info", "info [--json]",
                         "show the store's files, schema version, record counts and next keys", RunInfo);

}  // namespace
}  // namespace velmorctl
