// The import wizard's responsiveness: an mbox of N messages (default 20 000,
// about 400 bytes each) imported through the wizard's run (the background
// worker, the window polling its progress), against the same file imported
// on the GUI thread (the menu's "Text based MBX file...") in the same run.
// A 10 ms timer on the GUI thread is the probe: the longest gap between its
// ticks is how long the window could not answer; the wizard also reports
// how often its bars moved and the longest time between two moves.
//
// usage: bench_ui_import [N]
#include "app/CfgSections.h"
#include "import/MailImporter.h"
#include "message/MessageStore.h"
#include "mime/MessageImport.h"
#include "platform/IniFile.h"
#include "store/DBI.h"
#include "store/DataCenter.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "ui/QtGuiDispatcher.h"
#include "ui/import/FrmImportWizard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace velmor;

namespace {

void WriteMbox(const std::string& path, int count) {
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < count; ++i)
    out << "From ann@example.org Mon Jan  6 10:00:00 2020\nFrom: Ann Example <ann@example.org>\n"
        << "To: bob@example.org\nSubject: Status report " << i % 500 << "\nDate: Mon, 6 Jan 2020 10:00:00 +0000\n"
        << "Message-ID: <m" << i << "@example.org>\n\nThe numbers of this week are in. Please review the draft "
        << "of the plan before tomorrow's meeting.\nRegards,\nAnn\n\n";
}

// The longest gap between ticks of a 10 ms timer while it runs.
class TProbe {
public:
  TProbe() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, clock_.restart());
      ++ticks_;
    });
  }
  void Start() {
    longest_ = 0;
    ticks_ = 0;
    clock_.start();
    timer_.start();
  }
  void Stop() { timer_.stop(); }
  qint64 Longest() const { return longest_; }
  int Ticks() const { return ticks_; }

private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
  int ticks_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qargc = 1;
  char name[] = "bench_ui_import";
  char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);

  const std::string dir =
      (std::filesystem::temp_directory_path() / ("velmor-import-bench-" + std::to_string(getpid()))).string();
  const std::string data = dir + "/data";
  const std::string mailbox = dir + "/Mail";
  std::filesystem::create_directories(mailbox);
  WriteMbox(mailbox + "/Inbox", n);
  std::printf("mbox of %d messages, %.1f MB\n", n,
              static_cast<double>(std::filesystem::file_size(mailbox + "/Inbox")) / 1e6);

  TFixedKeyProvider keys(MakeStoreKey(""));
  CreateStoreTables(data, keys);
  {
    TStoreDb db(data, keys);
    CreateSystemRecords(db);
  }
  ui::TQtGuiDispatcher gui;
  TMDataCenter center(gui);
  TIniFile ini(dir + "/Velmor.ini");
  TCfgRR rr(ini);
  TDBI dbi(center, gui, keys, rr);
  if (dbi.Open(data) != TDBI::TOpenResult::Opened) return 1;
  TProbe probe;

  // The wizard: Netscape Messenger, the mailbox directory added by hand,
  // into a new folder, threaded.
  {
    ui::TFrmImportWizard wizard(dbi);
    wizard.Discover = [](const std::string&) { return std::vector<TMailImportDb>{}; };
    wizard.ChooseMailboxFile = [&](const QString&) { return QString::fromStdString(mailbox + "/Inbox"); };
    wizard.show();
    wizard.NextButton().click();
    wizard.ImpTypes().setCurrentRow(1);
    wizard.NextButton().click();
    wizard.AddMailboxButton().click();
    wizard.NextButton().click();
    wizard.NextButton().click();
    QElapsedTimer total;
    total.start();
    probe.Start();
    wizard.StartButton().click();
    while (wizard.Running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    probe.Stop();
    const double seconds = static_cast<double>(total.elapsed()) / 1000;
    uint64_t stored = 0;
    for (const TImportFolderResult& r : wizard.Result().folders) stored += r.stored;
    std::printf("wizard (worker):   %llu stored in %.1f s (%.0f/s); event loop: longest gap %lld ms over %d ticks; "
                "progress: %d updates, longest gap %lld ms\n",
                static_cast<unsigned long long>(stored), seconds, static_cast<double>(stored) / seconds,
                static_cast<long long>(probe.Longest()), probe.Ticks(), wizard.ProgressUpdates(),
                static_cast<long long>(wizard.LongestProgressGapMs()));
  }

  // The peer: the same file on the GUI thread, threaded the same way.
  {
    const int64_t folder = CreateMailFolder(dbi.DTMain.Db(), "GUI thread", kInFolderKey);
    TMessageStore store(dbi.TblEMail, *dbi.Main.tblAttachments, {});
    TMboxImportOptions options;
    options.tryThread = true;
    QElapsedTimer total;
    total.start();
    probe.Start();
    // The probe can only tick once the import hands the event loop back.
    QTimer::singleShot(0, [&] { ImportMboxFile(store, mailbox + "/Inbox", folder, options); });
    QCoreApplication::processEvents();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    probe.Stop();
    std::printf("GUI thread (peer): %.1f s; event loop: longest gap %lld ms\n",
                static_cast<double>(total.elapsed()) / 1000, static_cast<long long>(probe.Longest()));
  }
  dbi.Close();
  std::filesystem::remove_all(dir);
  return 0;
}
