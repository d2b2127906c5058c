// velmorctl mkdir NAME --parent KEY: a new mail folder below a mail folder.
#include "LiveSession.h"

#include "store/StoreFolders.h"

#include <cstdio>

namespace velmorctl {
namespace {

int RunMkdir(TArgs& args) {
  const int64_t parent = ParseKeyOption(args.Option("--parent"), "--parent");
  std::vector<std::string> names = args.Positionals();
  if (names.size() != 1 || names[0].empty()) throw EUsage("mkdir takes one folder name");
  TLiveSession s(args);
  const int64_t key = velmor::CreateMailFolder(s.Db(), names[0], parent);
  std::printf("%lld\n", static_cast<long long>(key));
  return 0;
}

TCommandRegistration reg("mkdir", "mkdir NAME --parent KEY", "create a mail folder below folder KEY", RunMkdir);

}  // namespace
}  // namespace velmorctl
