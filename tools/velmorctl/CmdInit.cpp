// velmorctl init: creates the data directory, the store and its system folders.
#include "Command.h"

#include "store/StoreDb.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"

#include <cstdio>

namespace velmorctl {
namespace {

int RunInit(TArgs& args) {
  if (!args.Positionals().empty()) throw EUsage("init takes no arguments");
  // A new store is keyed with --password, or without a password.
  const std::string key = velmor::MakeStoreKey(args.PasswordGiven() ? *args.Password() : "");
  velmor::TFixedKeyProvider createKeys(key);
  velmor::CreateStoreTables(args.DataDir(), createKeys);
  velmor::TFixedKeyProvider openKeys(key);
  velmor::TStoreDb db(args.DataDir(), openKeys);
  velmor::UpgradeStore(db);
  velmor::CreateSystemRecords(db);
  std::printf("The store in %s is ready.\n", args.DataDir().c_str());
  return 0;
}

TCommandRegistration reg("init", "init", "create the data directory, the store and its system folders", RunInit);

}  // namespace
}  // namespace velmorctl
