// velmorctl fetch [--account NAME]: download new mail of every account (or one) and file it; prints per account what was done.
#include "CmdCommSession.h"

namespace velmorctl {
namespace {

TCommandRegistration reg("fetch", "fetch [--account NAME]", "download new mail of every account (or one) and file it",
                         [](TArgs& args) { return RunCommCommand(args, "fetch", /*send=*/false, /*check=*/true); });

}  // namespace
}  // namespace velmorctl
