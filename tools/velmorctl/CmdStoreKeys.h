// How velmorctl's commands get the store key: the key of --password when it
// was given; otherwise the key without a password, then as many passwords as
// the user types at a terminal prompt.
#pragma once

#include "Command.h"

#include "store/StoreDb.h"
#include "store/StoreKey.h"

namespace velmorctl {

inline velmor::TKeyListProvider StoreKeysFor(TArgs& args) {
  if (args.PasswordGiven()) return velmor::TKeyListProvider({velmor::MakeStoreKey(*args.Password())});
  return velmor::TKeyListProvider({velmor::MakeStoreKey("")}, []() -> std::optional<std::string> {
    std::optional<std::string> typed = PromptPassword("Password: ");
    if (!typed) return std::nullopt;
    return velmor::MakeStoreKey(*typed);
  });
}

}  // namespace velmorctl
