// velmorctl info [--json]: the store file, the schema version, per table
// the record counts and the next key, and the size of the text index. Reads only, so it works on a read-only
// store.
#include "CmdStoreKeys.h"
#include "Command.h"

#include "platform/Files.h"
#include "store/StoreStats.h"
#include "store/TextIndex.h"

#include <cstdio>
#include <sys/stat.h>

namespace velmorctl {
namespace {

// The defaults stay when stat fails, so the output then shows a size of -1 and the mode "0000".
struct TFileInfo {
  std::string name;
  long long size = -1;
  unsigned mode = 0;
};

// Writes the bits as at least four octal digits, so 0644 gives "0644" and 04755 gives "4755".
// After the 07777 mask there are never more than four digits, which fits in buf.
std::string ModeText(unsigned mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", mode);
  return buf;
}

// Prints either text lines or a single JSON object that ends in a newline.
int RunInfo(TArgs& args) {
  bool json = args.Flag("--json");
  if (!args.Positionals().empty()) throw EUsage("info takes no arguments");
  velmor::TKeyListProvider keys = StoreKeysFor(args);
  velmor::TStoreDb db(args.DataDir(), keys);
  velmor::TStoreStats stats = velmor::GetStoreStats(db);
  // Presence and size are fetched separately, and the size is printed only when an index is
  // present.
  const bool hasIndex = velmor::TextIndexPresent(db);
  const int64_t indexBytes = velmor::TextIndexBytes(db);

  // The name shown is the fixed store file name. The full path from db.FilePath() is used only for
  // stat.
  TFileInfo file{velmor::kStoreFileName};
  struct stat st {};
  // A failing stat is not an error; the size and the mode keep their defaults.
  if (::stat(db.FilePath().c_str(), &st) == 0) {
    file.size = static_cast<long long>(st.st_size);
    // The mask keeps the permission bits together with the setuid, setgid and sticky bits, and
    // drops the file type bits.
    file.mode = st.st_mode & 07777;
  }

  if (!json) {
    std::printf("data directory: %s\nschema version: %d\n%s: %lld bytes, mode %s%s\n", args.DataDir().c_str(),
                stats.schemaVersion, file.name.c_str(), file.size, ModeText(file.mode).c_str(),
                db.ReadOnly() ? ", read-only" : "");
    // Each table line has its total, then a count per record type, then the next key only when the
    // stats supply one.
    for (const velmor::TStoreFileStats& s : stats.files) {
      std::printf("  table %s: %lld records", velmor::StoreTableName(s.file), static_cast<long long>(s.records));
      for (auto [type, count] : s.byRecType)
        std::printf(", type %lld: %lld", static_cast<long long>(type), static_cast<long long>(count));
      if (s.nextKey) std::printf(", next key %lld", static_cast<long long>(*s.nextKey));
      std::printf("\n");
    }
    if (hasIndex)
      std::printf("text index: %lld bytes\n", static_cast<long long>(indexBytes));
    else
      std::printf("text index: none (velmorctl reindex builds it)\n");
    return 0;
  }

  // The JSON is built by hand. "files" always holds exactly one entry, the store file.
  std::string out = "{\"dataDir\": " + JsonString(args.DataDir()) +
                    ", \"schemaVersion\": " + std::to_string(stats.schemaVersion) + ", \"files\": [{\"name\": " +
                    JsonString(file.name) + ", \"size\": " + std::to_string(file.size) +
                    ", \"mode\": " + JsonString(ModeText(file.mode)) +
                    ", \"readOnly\": " + (db.ReadOnly() ? "true" : "false") + "}], \"tables\": [";
  for (size_t i = 0; i < stats.files.size(); ++i) {
    const velmor::TStoreFileStats& s = stats.files[i];
    // Puts a comma before every table object except the first.
    out += i ? ", " : "";
    out += "{\"table\": " + JsonString(velmor::StoreTableName(s.file)) +
           ", \"schemaVersion\": " + std::to_string(s.schemaVersion) + ", \"records\": " + std::to_string(s.records) +
           ", \"byRecType\": {";
    bool first = true;
    for (auto [type, count] : s.byRecType) {
      // Record types become quoted object keys, because JSON keys must be strings: types 0 and 3
      // give {"0": 12, "3": 1}.
      out += (first ? "\"" : ", \"") + std::to_string(type) + "\": " + std::to_string(count);
      first = false;
    }
    // A table without a next key writes null rather than leaving out the field.
    out += "}, \"nextKey\": " + (s.nextKey ? std::to_string(*s.nextKey) : std::string("null")) + "}";
  }
  // textIndex is null when no index is present, and otherwise an object with its byte count.
  out += "], \"textIndex\": " + (hasIndex ? "{\"bytes\": " + std::to_string(indexBytes) + "}" : std::string("null")) + "}\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}

TCommandRegistration reg("info", "info [--json]",
                         "show the store file, schema version, record counts, next keys and the text index size", RunInfo);

}  // namespace
}  // namespace velmorctl
