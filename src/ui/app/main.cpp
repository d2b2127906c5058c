// velmor, the mail program.
//
//   velmor [--data-dir DIR] [-User=NAME] [mailto:LINK | FILE]
//   velmor -Reinstall | -ShowIcons | -HideIcons
//
// Runs the start sequence (ui/start/StartSequence.h): a second start hands
// its request to the running Velmor and ends; the first selects the user,
// creates the store through the first-run wizard when the data directory has
// none, opens it and shows the main window until it is closed, then runs the
// stop sequence. Without --data-dir the data directory is the selected
// user's ($XDG_DATA_HOME/velmor/Data/ by default).
#include "ui/Icons.h"
#include "ui/start/ErrorDialog.h"
#include "ui/start/StartSequence.h"

#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  velmor::ui::TVelmorApplication app(argc, argv);
  velmor::ui::TVelmorApplication::setApplicationName(QStringLiteral("Velmor"));
  velmor::ui::TVelmorApplication::setDesktopFileName(QStringLiteral("velmor"));
  velmor::ui::EnsureIconTheme();
  // Every window, the separate ones too, shows it in the desktop's task list.
  velmor::ui::TVelmorApplication::setWindowIcon(velmor::ui::ProgramIcon());
  try {
    return velmor::ui::RunProgram(app, std::vector<std::string>(argv, argv + argc));
  } catch (const std::exception& e) {
    velmor::ui::ShowErrorDialog(e);
    return 1;
  }
}
