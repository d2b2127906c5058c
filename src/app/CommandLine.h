// The program's command line and the start mode it selects.
//
// Only the first parameter selects a mode; the mode switches are checked in
// this order: the uninstaller switch "-1Uni$nst2:" (prefix, exact case),
// "-Reinstall", "-ShowIcons", "-HideIcons" (whole parameter, exact case),
// "-Ana" (prefix, any case). Independently of the mode the parse finds the
// mailto text, the import file, the requested user and "-CheckMail".
//
// Linux has no raw command line; RawCommandLine() rebuilds one from argv so
// that the rules written for a raw line (the mailto text is the whole rest of
// the line, the uninstaller's directory runs to its end) keep their meaning.
#pragma once

#include <string>
#include <vector>

namespace velmor {

enum class TStartMode {
  Normal,
  Uninstall,   // "-1Uni$nst2:" + installation directory
  Reinstall,   // "-Reinstall": register, then make the default client
  ShowIcons,   // "-ShowIcons"
  HideIcons,   // "-HideIcons"
  Analyze,     // "-Ana...": only the database analysis wizard
};

struct TCommandLine {
  TStartMode mode = TStartMode::Normal;
  // Uninstall mode: the installation directory, with a trailing '/'; empty
  // when the switch named no absolute directory.
  std::string installDir;
  // The text after "mailto:" (the whole rest of the line); empty if none.
  std::string mailtoText;
  // Absolute path of the first existing file named by a parameter that does
  // not begin with "-"; only looked for when mailtoText is empty.
  std::string importFile;
  // The trimmed text after the first "=" of the first "-User=" parameter.
  std::string requestedUser;
  // A parameter "-CheckMail" (any case): check for and send e-mail once the
  // main window shows (the desktop entry's "Check for && send EMail").
  bool checkAndSend = false;
};

inline constexpr const char* kUninstallSwitch = "-1Uni$nst2:";
// Longest program-name token ReadMailtoArgument skips.
inline constexpr size_t kMaxProgramNameChars = 4096;

// Joins argv into one line: the program name (in double quotes when it holds
// a blank), then the parameters separated by single blanks.
std::string RawCommandLine(const std::vector<std::string>& argv);

// The mailto text of a raw command line: the program's own name is skipped
// (leading characters 1..32 and pairs of double quotes among them, then a
// token of characters above 32 in which double quotes delimit quoted runs, at
// most kMaxProgramNameChars long); when the trimmed rest begins with "mailto:"
// in any case, the answer is everything after those 7 characters.
std::string ReadMailtoArgument(const std::string& rawCommandLine);

// Parses argv (argv[0] is the program). `cwd` makes a relative import file
// absolute; empty means the process's working directory. Never throws for any
// input.
TCommandLine ParseCommandLine(const std::vector<std::string>& argv, const std::string& cwd = {});

// path made absolute against cwd (or the working directory when cwd is
// empty); "." and ".." components are not resolved, links are not followed.
std::string MakeAbsolutePath(const std::string& path, const std::string& cwd = {});

// A local path from a "file://" URI (host empty or "localhost", percent
// escapes decoded); empty when uri is no such URI or decodes to a NUL.
std::string LocalPathFromFileUri(const std::string& uri);

}  // namespace velmor
