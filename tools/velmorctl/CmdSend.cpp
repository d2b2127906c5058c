// velmorctl send [--account NAME]: send the queued mail of every account (or one); prints per account what was done.
#include "CmdCommSession.h"

namespace velmorctl {
namespace {

TCommandRegistration reg("send", "send [--account NAME]", "send the queued mail of every account (or one)",
                         [](TArgs& args) { return RunCommCommand(args, "send", /*send=*/true, /*check=*/false); });

}  // namespace
}  // namespace velmorctl
