// velmorctl check-and-send [--account NAME]: download and file new mail, then send the queued mail; prints per account what was done.
#include "CmdCommSession.h"

namespace velmorctl {
namespace {

TCommandRegistration reg("check-and-send", "check-and-send [--account NAME]", "download and file new mail, then send the queued mail",
                         [](TArgs& args) { return RunCommCommand(args, "check-and-send", /*send=*/true, /*check=*/true); });

}  // namespace
}  // namespace velmorctl
