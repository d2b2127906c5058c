// velmorctl: drives Velmor's core without a window.
#include "Command.h"

#include "platform/EVelmor.h"
#include "platform/XdgLocations.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>

using namespace velmorctl;

namespace {

void PrintHelp(std::FILE* out) {
  std::fprintf(out,
               "usage: velmorctl [--data DIR] [--password P] COMMAND [ARGS]\n\n"
               "  --data DIR      the data directory (default: %s)\n"
               "  --password P    the store password (asked on a terminal when needed)\n\n"
               "commands:\n",
               velmor::DefaultDataDir().c_str());
  // Sorting a copy keeps the registry itself in registration order.
  std::vector<TCommand> sorted = Commands();
  std::sort(sorted.begin(), sorted.end(), [](const TCommand& a, const TCommand& b) { return a.name < b.name; });
  // Usages are padded to 40 columns so the help texts line up.
  for (const TCommand& c : sorted) std::fprintf(out, "  %-40s %s\n", c.usage.c_str(), c.help.c_str());
}

// "velmorctl help NAME": the usage, the one-line help and the details of one
// command; false when there is no such command.
bool PrintCommandHelp(const std::string& name) {
  for (const TCommand& c : Commands()) {
    if (c.name != name) continue;
    std::printf("usage: velmorctl %s\n\n%s\n", c.usage.c_str(), c.help.c_str());
    if (!c.details.empty()) std::printf("\n%s", c.details.c_str());
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string dataDir;
  std::optional<std::string> password;
  std::string command;
  std::vector<std::string> rest;
  try {
    // --data and --password are recognized anywhere, even after the command. For example,
    // "velmorctl send --data D" still sets the data directory rather than passing it to send.
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // Help is recognized only before a command. "velmorctl send --help" instead leaves "--help"
      // among the command's arguments, where Positionals rejects it.
      if (command.empty() && (a == "--help" || a == "-h" || a == "help")) {
        if (a == "help" && i + 1 < args.size()) {
          if (PrintCommandHelp(args[i + 1])) return 0;
          throw EUsage("unknown command '" + args[i + 1] + "'");
        }
        PrintHelp(stdout);
        return 0;
      }
      if (a == "--data" || a == "--password") {
        if (i + 1 >= args.size()) throw EUsage(a + " needs a value");
        (a == "--data" ? dataDir : password.emplace()) = args[++i];
      } else if (a.rfind("--data=", 0) == 0) {
        dataDir = a.substr(7);
      } else if (a.rfind("--password=", 0) == 0) {
        password = a.substr(11);
      } else if (command.empty()) {
        command = a;
      } else {
        rest.push_back(a);
      }
    }
    if (command.empty()) {
      PrintHelp(stderr);
      return 2;
    }
    // An empty value, including "--data=", falls back to the default data directory.
    if (dataDir.empty()) dataDir = velmor::DefaultDataDir();
    // Only the first registered command with a matching name runs, and its status becomes the exit
    // status.
    for (const TCommand& c : Commands()) {
      if (c.name != command) continue;
      TArgs targs(dataDir, password, rest);
      return c.run(targs);
    }
    throw EUsage("unknown command '" + command + "'");
  } catch (const EUsage& e) {
    std::fprintf(stderr, "velmorctl: %s (see velmorctl --help)\n", e.what());
    return 2;
  } catch (const velmor::EVelmor& e) {
    // The message and what it means for the user.
    std::string text = e.what();
    // When an explanation exists, it is appended after a period, giving "message. explanation".
    if (!e.Explanation().empty()) text += ". " + e.Explanation();
    std::fprintf(stderr, "velmorctl: %s\n", text.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmorctl: %s\n", e.what());
    return 1;
  }
}
