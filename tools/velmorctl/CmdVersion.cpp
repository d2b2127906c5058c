/*
 * Registers "version", which prints velmorctl and VELMOR_VERSION and exits 0.
 */
#include "Command.h"

#include <cstdio>

namespace velmorctl {
namespace {

int RunVersion(TArgs& args) {
  // Called only for its check: a stray "--option" raises EUsage, while extra plain words are
  // ignored.
  args.Positionals();
  std::printf("velmorctl %s\n", VELMOR_VERSION);
  return 0;
}

TCommandRegistration reg("version", "version", "print the program version", RunVersion);

}  // namespace
}  // namespace velmorctl
