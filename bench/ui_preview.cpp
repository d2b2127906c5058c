// The preview's speed: time from selecting a mail to its body shown, for a
// typical mail and for a 5 MB HTML mail, and the process's resident memory
// while 1 000 mails are shown one after another (it must not grow).
//
//   QT_QPA_PLATFORM=offscreen bench_ui_preview [mails]
#include "app/CfgSections.h"
#include "message/MessageStore.h"
#include "platform/IniFile.h"
#include "store/DBI.h"
#include "store/DataCenter.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "ui/DocumentAdapter.h"
#include "ui/GatedTextDocument.h"
#include "ui/MainWindow.h"
#include "ui/QtGuiDispatcher.h"
#include "ui/StoreSignals.h"
#include "ui/preview/MailBodyView.h"
#include "ui/preview/MailPreview.h"
#include "ui/MailListModel.h"
#include "body/BodyLoad.h"
#include "ui/preview/ShownMail.h"
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace velmor;

namespace {

// Reads the second field of /proc/self/statm, the resident size in pages, and turns it into kB.
// With 4096-byte pages each page counts 4 kB, so 25 000 pages give 100 000 kB; a missing or
// unreadable file leaves the value at 0.
long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Header lines, an empty line that ends the header, then 40 body lines. The line numbers i with i
// % 7 == 3 (3, 10, 17, 24, 31, 38) get a "> " prefix, so six lines are quoted. n only changes the
// subject.
TStringList TypicalMail(int n) {
  TStringList m{"From: Ann Example <ann@example.org>", "To: bob@example.org",
                "Subject: Report " + std::to_string(n), "Date: Mon, 14 Dec 2026 09:30:00 +0000", ""};
  for (int i = 0; i < 40; ++i)
    m.push_back((i % 7 == 3 ? "> " : "") + std::string("Line ") + std::to_string(i) +
                " of a typical mail with a link https://example.org/page and some words.");
  return m;
}

// Adds paragraph lines until the counted size reaches 5 MiB (5 242 880 bytes), then closes the
// body and html tags.
TStringList LargeHtmlMail() {
  TStringList m{"From: News <news@example.org>", "To: bob@example.org", "Subject: Large newsletter",
                "Content-Type: text/html", ""};
  m.push_back("<html><body>");
  size_t bytes = 0;
  for (int i = 0; bytes < 5u * 1024 * 1024; ++i) {
    std::string line = "<p>Paragraph " + std::to_string(i) + " with <b>bold</b>, <a href=\"https://example.org/" +
                       std::to_string(i) + "\">a link</a> and <i>italic words</i> to fill the newsletter.</p>";
    // Each line counts two bytes more than its length, so the loop stops a little before 5 MiB of
    // paragraph text.
    bytes += line.size() + 2;
    m.push_back(std::move(line));
  }
  m.push_back("</body></html>");
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  // An already set platform is kept, and only an empty variable becomes offscreen. This has to
  // happen before QApplication is built, because Qt picks its platform plugin then.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const std::string root =
      (std::filesystem::temp_directory_path() / ("velmor-bench-preview-" + std::to_string(getpid()))).string();
  const std::string dir = root + "/data";
  std::filesystem::create_directories(dir);
  TFixedKeyProvider keys(MakeStoreKey(""));
  CreateStoreTables(dir, keys);
  ui::TQtGuiDispatcher gui;
  TMDataCenter center(gui);
  TIniFile ini(root + "/Velmor.ini");
  TCfgRR rr(ini);
  TDBI dbi(center, gui, keys, rr);
  if (dbi.Open(dir) != TDBI::TOpenResult::Opened) return 1;
  CreateSystemRecords(dbi.DTMain.Db());
  const int64_t folder = CreateMailFolder(dbi.DTMain.Db(), "Bench", kInFolderKey);
  std::vector<int64_t> mails;
  int64_t large = -1;
  {
    TMessageStore store(dbi.TblEMail, *dbi.Main.tblAttachments, {});
    // Keys are pushed in storing order, so the last key belongs to the newest typical mail. The
    // large mail is stored after all of them.
    for (int i = 0; i < count; ++i) mails.push_back(store.StoreRawMessage(TypicalMail(i), folder, "", false, true));
    large = store.StoreRawMessage(LargeHtmlMail(), folder, "", false, true);
  }
  {
    ui::TStoreSignals storeSignals(dbi);
    ui::TMainWindow window(storeSignals);
    window.resize(1000, 700);
    window.show();
    ui::preview::TMailPreview& preview = window.Preview();
    preview.Settings().msecInPreview = 0;
    preview.Settings().markRead = false;
    window.SelectFolder(folder);
    // Lets the folder selection and the list's first page settle before anything is timed.
    QCoreApplication::processEvents();

    using Clock = std::chrono::steady_clock;
    // Times one selection up to a forced, synchronous repaint of the body's viewport, so painting
    // is part of the measurement.
    auto showMs = [&](int64_t key) {
      const auto start = Clock::now();
      window.SelectMail({key});
      preview.Body().viewport()->repaint();
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    // The newest mails are at the top of the list, shown without scrolling.
    const int64_t a = mails[mails.size() - 1], b = mails[mails.size() - 2];
    // A warm-up selection. The loop then shows b, a, b, a and so on; i = 19 is odd, so the last
    // mail selected is a, which is what the check below expects.
    showMs(b);
    double typical = 0;
    for (int i = 0; i < 20; ++i) typical += showMs(i % 2 ? a : b);
    if (preview.PreviewedKey() != a) std::printf("the typical mail was not shown\n");
    std::printf("typical mail: %8.2f ms from selection to body shown (mean of 20)\n", typical / 20);
    // The large mail, built on the GUI thread as small ones are, and built
    // by the worker while the window's event loop runs. A 10 ms timer ticks
    // meanwhile: the longest gap between its ticks is the longest the window
    // did not answer.
    auto showLarge = [&](bool onWorker) {
      showMs(a);
      // At SIZE_MAX no body reaches the threshold, so it is built on the GUI thread. At 256 KiB
      // the 5 MB body exceeds the threshold and goes to the worker.
      preview.Body().asyncFromBytes = onWorker ? 256 * 1024 : SIZE_MAX;
      auto last = Clock::now();
      double longest = 0;
      QTimer ticker;
      QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
      });
      ticker.start(10);
      const auto start = last = Clock::now();
      window.SelectMail({large});
      double first = -1;
      // first < 0 keeps the loop going even when Building() is already false. This way the
      // first-screen time is always recorded before the loop ends.
      while (preview.Body().Building() || first < 0) {
        // Once the document has content, the loop paints once, records the time and checks again
        // at once without waiting for events.
        if (first < 0 && !preview.Body().document()->isEmpty()) {
          preview.Body().viewport()->repaint();
          first = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
          continue;
        }
        // Blocks until some event arrives; the 10 ms ticker makes sure one always does.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      }
      preview.Body().viewport()->repaint();
      const double whole = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      // Includes the gap from the last tick to the end, so a stall after the final tick is also
      // counted.
      longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - last).count());
      std::printf("5 MB HTML mail, built %s: first screen %8.2f ms, whole body %8.2f ms from selection; "
                  "window unanswering at most %8.2f ms\n",
                  onWorker ? "on the worker    " : "on the GUI thread", first, whole, longest);
      // Restores the worker threshold after either run, so later selections use the same setting.
      preview.Body().asyncFromBytes = 256 * 1024;
      // The character count of the two builds must match, which shows both ways produced the same
      // body.
      return preview.Body().document()->characterCount();
    };
    const int shownOnGui = showLarge(false);
    const int shownOnWorker = showLarge(true);
    if (shownOnGui != shownOnWorker) std::printf("the two ways showed different bodies\n");
    {
      const auto start = Clock::now();
      // The same large mail in three separately timed steps outside the window: read from the
      // store, import, then build the text document.
      const auto mail = ui::preview::ReadShownMail(dbi.TblEMail, large);
      const auto read = Clock::now();
      body::Document doc;
      body::LoadBodyDocument(doc, mail->format, mail->text, {});
      const auto imported = Clock::now();
      ui::TGatedTextDocument built;
      ui::DocumentToQText(doc, built);
      const auto done = Clock::now();
      std::printf("  of which reading the mail %.2f ms, importing the HTML %.2f ms (%zu items), "
                  "building its QTextDocument %.2f ms\n",
                  std::chrono::duration<double, std::milli>(read - start).count(),
                  std::chrono::duration<double, std::milli>(imported - read).count(), doc.items.size(),
                  std::chrono::duration<double, std::milli>(done - imported).count());
    }
    showMs(a);

    long firstKb = 0;
    int shown = 0;
    double total = 0;
    for (int i = 0; i < count; ++i) {
      // Walks from the newest mail down: i = 0 takes the last key, i = 1 the one before it.
      const int64_t key = mails[mails.size() - 1 - static_cast<size_t>(i)];
      // Scrolls the list so the row is visible before it is selected, since older mails lie below
      // the first screen.
      window.MailView().scrollTo(window.MailModel().IndexOfKey(key));
      total += showMs(key);
      shown += preview.PreviewedKey() == key ? 1 : 0;
      QCoreApplication::processEvents();
      // The baseline is taken after the 100th mail; with count below 100 it stays 0.
      if (i == 99) firstKb = ResidentKb();
    }
    std::printf("%d of %d mails shown one after another, %.2f ms each on average\n", shown, count, total / count);
    std::printf("resident memory after 100 mails shown: %ld kB, after %d: %ld kB\n", firstKb, count, ResidentKb());
  }
  dbi.Close();
  std::filesystem::remove_all(root);
  return 0;
}
