/*
 * Turns the process arguments into a TCommandLine: a start mode from the first argument, a mailto
 * text from a rebuilt raw line, otherwise an existing file to import, plus the check-mail and user
 * switches. The raw line serves values whose blanks split them over several arguments.
 */
#include "app/CommandLine.h"

#include "text/TextUtils.h"
#include "platform/Files.h"

#include <climits>
#include <cstring>
#include <unistd.h>

namespace velmor {

std::string RawCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i == 0) {
      // Only the program name is quoted, so SkipProgramName can step over a path with blanks;
      // later arguments are joined by one blank each, as they are.
      bool quote = argv[0].find_first_of(" \t") != std::string::npos;
      line += quote ? "\"" + argv[0] + "\"" : argv[0];
    } else {
      line += ' ';
      line += argv[i];
    }
  }
  return line;
}

namespace {

// Index just after the program-name token of a raw command line.
size_t SkipProgramName(const std::string& line) {
  size_t i = 0;
  // Leading blanks and control characters, and pairs of double quotes
  // among them (an empty quoted name).
  while (i < line.size()) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c >= 1 && c <= 32) {
      ++i;
    } else if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      i += 2;
    } else {
      break;
    }
  }
  size_t copied = 0;
  // Stops at the first blank or control character outside quotes, or after kMaxProgramNameChars
  // name characters; quote marks are not counted. For "\"/opt/my app/v\" -x" the result is 15, the
  // index of the blank, when the limit is not reached.
  while (i < line.size() && static_cast<unsigned char>(line[i]) > 32 && copied < kMaxProgramNameChars) {
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"' && copied < kMaxProgramNameChars) {
        ++i;
        ++copied;
      }
      if (i < line.size() && line[i] == '"') ++i;
    } else {
      ++i;
      ++copied;
    }
  }
  return i;
}

}  // namespace

std::string ReadMailtoArgument(const std::string& rawCommandLine) {
  std::string rest = Trim(rawCommandLine.substr(SkipProgramName(rawCommandLine)));
  static const std::string kMailto = "mailto:";
  // An empty result means no mailto; "mailto:" with nothing after it gives empty as well.
  if (!StartsWithNoCase(rest, kMailto)) return {};
  return rest.substr(kMailto.size());
}

std::string MakeAbsolutePath(const std::string& path, const std::string& cwd) {
  if (path.empty() || path[0] == '/') return path;
  std::string base = cwd;
  if (base.empty()) {
    char buf[PATH_MAX];
    // If the working directory cannot be found, the relative path is returned unchanged.
    if (!::getcwd(buf, sizeof buf)) return path;
    base = buf;
  }
  std::string rel = path;
  while (rel.rfind("./", 0) == 0) rel.erase(0, 2);
  return JoinPath(base, rel);
}

std::string LocalPathFromFileUri(const std::string& uri) {
  std::string rest;
  if (StartsWithNoCase(uri, "file:///")) {
    rest = uri.substr(7);
  } else if (StartsWithNoCase(uri, "file://localhost/")) {
    rest = uri.substr(16);
  } else {
    return {};
  }
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
        HexValue(rest[i + 2]) >= 0) {
      char c = static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      // A decoded NUL makes the whole URI unusable; the empty result sends the caller back to the
      // raw parameter.
      if (c == '\0') return {};
      path += c;
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& argv, const std::string& cwd) {
  TCommandLine cl;
  const std::string first = argv.size() > 1 ? argv[1] : std::string();
  const std::string raw = RawCommandLine(argv);

  if (first.rfind(kUninstallSwitch, 0) == 0) {
    cl.mode = TStartMode::Uninstall;
    // The directory runs from just after the switch to the end of the line,
    // so a directory with blanks survives the split into parameters.
    size_t at = raw.find(kUninstallSwitch, SkipProgramName(raw));
    std::string dir = raw.substr(at + std::strlen(kUninstallSwitch));
    // Only an absolute directory is taken: files are deleted relative to it.
    if (!dir.empty() && dir[0] == '/') cl.installDir = IncludeTrailingSlash(dir);
  } else if (first == "-Reinstall") {
    cl.mode = TStartMode::Reinstall;
  } else if (first == "-ShowIcons") {
    cl.mode = TStartMode::ShowIcons;
  } else if (first == "-HideIcons") {
    cl.mode = TStartMode::HideIcons;
  } else if (StartsWithNoCase(first, "-Ana")) {
    cl.mode = TStartMode::Analyze;
  }

  cl.mailtoText = ReadMailtoArgument(raw);

  if (cl.mailtoText.empty()) {
    for (size_t i = 1; i < argv.size(); ++i) {
      const std::string& p = argv[i];
      // Switches are skipped; the first parameter that names an existing file wins, and later ones
      // are ignored.
      if (p.empty() || p[0] == '-') continue;
      // Desktop launchers hand files over as file:// URIs.
      std::string local = LocalPathFromFileUri(p);
      std::string candidate = MakeAbsolutePath(local.empty() ? p : local, cwd);
      if (FileExists(candidate)) {
        cl.importFile = candidate;
        break;
      }
    }
  }

  // -CheckMail may stand anywhere, not only first.
  for (size_t i = 1; i < argv.size(); ++i)
    if (EqualsNoCase(argv[i], "-CheckMail")) cl.checkAndSend = true;

  static const std::string kUser = "-User=";
  for (size_t i = 1; i < argv.size(); ++i) {
    if (StartsWithNoCase(argv[i], kUser)) {
      cl.requestedUser = Trim(argv[i].substr(kUser.size()));
      // Only the first -User= switch counts.
      break;
    }
  }
  return cl;
}

}  // namespace velmor
