/*
 * TArgs holds one command's arguments once the global options are taken out. Flag, Option and
 * Options remove what they match, so a command takes its options first and then calls Positionals,
 * which rejects any "--option" still left. Commands() is a function-local static, so the static
 * TCommandRegistration objects in the command files can append to it whatever their initialization
 * order. The rest are shared helpers: a no-echo terminal password prompt, JSON string escaping and
 * date-time text.
 */
#include "Command.h"

#include "platform/DateTime.h"

#include <cstdio>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace velmorctl {

TArgs::TArgs(std::string dataDir, std::optional<std::string> password, std::vector<std::string> args)
    : dataDir_(std::move(dataDir)), password_(std::move(password)), args_(std::move(args)) {}

std::optional<std::string> TArgs::Password(const std::string& prompt) {
  // A typed password is cached for later calls. A nullopt answer is not cached, so the next call
  // prompts again.
  if (!password_) password_ = PromptPassword(prompt);
  return password_;
}

bool TArgs::Flag(const std::string& name) {
  for (size_t i = 0; i < args_.size(); ++i) {
    if (args_[i] == name) {
      args_.erase(args_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

std::optional<std::string> TArgs::Option(const std::string& name) {
  for (size_t i = 0; i < args_.size(); ++i) {
    if (args_[i] == name) {
      // A name given as the last argument, with no value after it, is a usage error.
      if (i + 1 >= args_.size()) throw EUsage(name + " needs a value");
      std::string v = args_[i + 1];
      args_.erase(args_.begin() + static_cast<std::ptrdiff_t>(i), args_.begin() + static_cast<std::ptrdiff_t>(i + 2));
      return v;
    }
    // This is a prefix test for the "--name=VALUE" form. "--file=a=b" gives "a=b", and "--file="
    // gives an empty value.
    if (args_[i].rfind(name + "=", 0) == 0) {
      std::string v = args_[i].substr(name.size() + 1);
      args_.erase(args_.begin() + static_cast<std::ptrdiff_t>(i));
      return v;
    }
  }
  return std::nullopt;
}

std::vector<std::string> TArgs::Options(const std::string& name) {
  std::vector<std::string> all;
  while (auto v = Option(name)) all.push_back(*v);
  return all;
}

std::vector<std::string> TArgs::Positionals() {
  for (const std::string& a : args_)
    if (a.size() > 2 && a.rfind("--", 0) == 0) throw EUsage("unknown option " + a);
  return args_;
}

std::vector<TCommand>& Commands() {
  static std::vector<TCommand> commands;
  return commands;
}

TCommandRegistration::TCommandRegistration(std::string name, std::string usage, std::string help,
                                           TCommandFn run, std::string details) {
  Commands().push_back(
      TCommand{std::move(name), std::move(usage), std::move(help), std::move(run), std::move(details)});
}

std::optional<std::string> PromptPassword(const std::string& prompt) {
  // When stdin is not a terminal, nothing is read, so piped input is never taken as a password.
  if (!::isatty(STDIN_FILENO)) return std::nullopt;
  // Echo goes off before the prompt shows, and typed-ahead input is kept, so
  // nothing the user types can appear on the screen or be lost.
  termios old {};
  bool restore = ::tcgetattr(STDIN_FILENO, &old) == 0;
  if (restore) {
    termios quiet = old;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  std::string line;
  bool ok = static_cast<bool>(std::getline(std::cin, line));
  if (restore) ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
  // The newline stands in for the Enter key, whose echo was off.
  std::fputs("\n", stderr);
  if (!ok) return std::nullopt;
  return line;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string LocalDateTimeText(double t) {
  const velmor::TDateParts p = velmor::DecodeDateTime(t);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return buf;
}

// A zero time gives the bare JSON literal null, not a quoted string.
std::string JsonDateTime(double t) { return t == 0 ? "null" : JsonString(LocalDateTimeText(t)); }

}  // namespace velmorctl
