// What the mail commands of velmorctl share: a mail session on the store
// opened with the command's keys, and the key arguments.
#pragma once

#include "CmdStoreKeys.h"
#include "Command.h"

#include "message/MailSession.h"
#include "store/StoreSchema.h"

#include <charconv>
#include <memory>
#include <string>
#include <vector>

namespace velmorctl {

// A positive record key written in decimal; EUsage otherwise.
inline int64_t ParseKey(const std::string& text, const char* what) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0)
    throw EUsage(std::string(what) + " must be a positive number: " + text);
  return value;
}

// The keys and the session they open.
struct TCmdMailSession {
  explicit TCmdMailSession(TArgs& args) : keys(StoreKeysFor(args)), session(args.DataDir(), keys) {}
  velmor::TKeyListProvider keys;
  velmor::TMailSession session;
};

// Keys of the folder's mail in the order it was stored.
inline std::vector<int64_t> FolderMailKeys(velmor::TStoreDb& db, int64_t folder) {
  std::string sql = std::string("SELECT RecKey FROM ") + velmor::StoreSchemaName(velmor::TStoreFile::Mail) + "." +
                    velmor::StoreTableName(velmor::TStoreFile::Mail) +
                    " WHERE RecType = 0 AND Folder = ?1 ORDER BY RecKey";
  velmor::TStoreStatement st(db, sql);
  st.Bind(1, folder);
  std::vector<int64_t> keys;
  while (st.Step()) keys.push_back(st.Int(0));
  return keys;
}

}  // namespace velmorctl
