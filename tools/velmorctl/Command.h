// velmorctl's command registry. Each command is one file that defines a
// function and registers it with a static TCommandRegistration.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmorctl {

// A mistake in the command line: printed with the usage, exit status 2.
class EUsage : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The command line of one command, with the global options already taken out.
class TArgs {
public:
  TArgs(std::string dataDir, std::optional<std::string> password, std::vector<std::string> args);

  // The data directory: --data, or the default data directory.
  const std::string& DataDir() const { return dataDir_; }
  // The store password: --password, or asked on the terminal (without echo)
  // when standard input is one; nullopt otherwise.
  std::optional<std::string> Password(const std::string& prompt = "Password: ");
  bool PasswordGiven() const { return password_.has_value(); }

  // Takes "--name" out of the arguments; true when it was there.
  bool Flag(const std::string& name);
  // Takes "--name VALUE" (or "--name=VALUE") out; nullopt when absent.
  std::optional<std::string> Option(const std::string& name);
  // Every value of a repeatable option.
  std::vector<std::string> Options(const std::string& name);
  // The remaining arguments; an unknown "--option" among them is a usage error.
  std::vector<std::string> Positionals();

private:
  std::string dataDir_;
  std::optional<std::string> password_;
  std::vector<std::string> args_;
};

using TCommandFn = std::function<int(TArgs&)>;

struct TCommand {
  std::string name;
  std::string usage;  // "init" or "list --folder KEY [--json]"
  std::string help;   // one line
  TCommandFn run;
  std::string details;  // longer text for "velmorctl help NAME" ("" when none)
};

std::vector<TCommand>& Commands();

struct TCommandRegistration {
  TCommandRegistration(std::string name, std::string usage, std::string help, TCommandFn run,
                       std::string details = {});
};

// Reads a password from the terminal without echo; nullopt when stdin is no terminal.
std::optional<std::string> PromptPassword(const std::string& prompt);

// JSON string literal of s (UTF-8 passed through, control characters escaped).
std::string JsonString(const std::string& s);

// A store date-time (local time, days since 1899-12-30) as
// "YYYY-MM-DDTHH:MM:SS".
std::string LocalDateTimeText(double t);
// The same as a JSON string, or null for 0 (no date).
std::string JsonDateTime(double t);

// One JSON object, written field by field in the order given. The field
// names of all commands are listed in the README ("JSON output for scripts").
class TJsonObject {
public:
  TJsonObject& Int(const char* name, int64_t v) { return Raw(name, std::to_string(v)); }
  TJsonObject& Str(const char* name, const std::string& v) { return Raw(name, JsonString(v)); }
  TJsonObject& Bool(const char* name, bool v) { return Raw(name, v ? "true" : "false"); }
  TJsonObject& Date(const char* name, double t) { return Raw(name, JsonDateTime(t)); }
  // A value that is JSON text already (an array or object).
  TJsonObject& Raw(const char* name, const std::string& json) {
    text_ += (text_.empty() ? "{" : ", ") + JsonString(name) + ": " + json;
    return *this;
  }
  std::string Text() const { return text_.empty() ? "{}" : text_ + "}"; }

private:
  std::string text_;
};

}  // namespace velmorctl
