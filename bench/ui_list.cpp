// The mail list model on a folder of N mails (default 100 000), against a
// plain SQLite read of the same first rows in the same run:
//  - selecting the folder until the first screen of rows is painted (a tree
//    view of 1000 x 700 pixels, offscreen, with the program's default column
//    layout and row images), against one SELECT of that many
//    top-level rows with their subject, sender, date and flags;
//  - a burst of 1000 change notifications (1000 mails marked read on the GUI
//    thread's data thread), and 1000 new mails stored by another thread:
//    the store's write and the list's catching up, separately;
//  - the first screen and paging down with the preview lines of unread mail
//    off and on;
//  - the heap the list holds with every top-level key read (all pages), and
//    per mail.
//
// usage: bench_ui_list [N [REPEATS]]   (defaults 100000 and 10)
//
// The store is filled with one prepared INSERT per mail (values made by the
// record layer's field declarations, so they are what the program stores):
// subjects of 20-90 characters, bodies of 1-4 KB, 30 % of the mails replies
// to an earlier one.
#include "app/CfgSections.h"
#include "message/MailCommands.h"
#include "platform/IniFile.h"
#include "store/DBI.h"
#include "store/DataCenter.h"
#include "store/FieldNames.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "ui/MailListModel.h"
#include "ui/MailRowDelegate.h"
#include "ui/QtGuiDispatcher.h"
#include "ui/lists/MailListLayout.h"
#include "ui/lists/RecordTreeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTreeView>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace velmor;

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

std::string Words(std::mt19937& rng, size_t n) {
  static const char kWords[][10] = {"budget", "meeting", "the", "report", "project", "review", "and", "status",
                                    "please", "update", "tomorrow", "numbers", "draft", "of", "team", "plan"};
  std::string s;
  while (s.size() < n) {
    s += kWords[rng() % 16];
    s += ' ';
  }
  s.resize(n);
  return s;
}

// N mails into folder, one transaction; returns the keys.
std::vector<int64_t> Fill(TStoreDb& db, int64_t folder, size_t n) {
  std::mt19937 rng(7);
  TMTable t(db, TStoreFile::Mail, rtMail, rtMail);
  DeclareMailFields(t);
  t.OpenUnpositioned();
  auto columns = StoreColumns(TStoreFile::Mail);
  std::string names, params;
  for (size_t c = 0; c < columns.size(); ++c) {
    names += std::string(c ? ", " : "") + columns[c].name;
    params += (c ? ", ?" : "?") + std::to_string(c + 1);
  }
  TStoreTransaction tr(db);
  TStoreStatement ins(db, "INSERT INTO main.Mail (" + names + ") VALUES (" + params + ")");
  const int parentColumn = t.ColumnIndex(fld::ParentKey);
  std::vector<int64_t> keys;
  keys.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    t.Insert();
    t.FieldByName(fld::Folder).SetAsInteger(folder);
    t.FieldByName(fld::ParentKey).SetAsInteger(0);
    const double when = 45000.0 + static_cast<double>(i) / 1000.0;
    t.FieldByName(fld::CreateDateTime).SetAsFloat(when);
    t.FieldByName(fld::SendDateTime).SetAsFloat(when);
    t.FieldByName(fld::Flags).SetAsInteger(0);
    t.FieldByName(fld::Unread).SetAsBoolean(rng() % 3 == 0);
    t.FieldByName(fld::Received).SetAsBoolean(rng() % 5 != 0);
    t.FieldByName(fld::Subject).SetAsString(Words(rng, 20 + rng() % 70));
    t.FieldByName(fld::Sender).SetAsString("Sender " + std::to_string(i % 977) + " <s" + std::to_string(i % 977) +
                                           "@example.org>");
    t.FieldByName(fld::Receiver).SetAsString("Receiver <r" + std::to_string(i % 31) + "@example.com>");
    t.FieldByName(fld::Text).SetAsString(Words(rng, 1000 + rng() % 3000));
    std::vector<TValue> values;
    for (int c = 0; c < t.ColumnCount(); ++c) values.push_back(t.Value(c));
    t.Cancel();
    if (i > 0 && rng() % 10 < 3) values[static_cast<size_t>(parentColumn)] = TValue::Int(keys[rng() % i]);
    ins.Reset();
    for (size_t c = 0; c < columns.size(); ++c) BindValue(ins, static_cast<int>(c + 1), values[c]);
    ins.Step();
    keys.push_back(db.LastInsertRowid());
  }
  tr.Commit();
  return keys;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

void Settle(int rounds = 5) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 100000;
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qargc = 1;
  char name[] = "bench_ui_list";
  char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);

  const std::string dir =
      (std::filesystem::temp_directory_path() / ("velmor-ui-bench-" + std::to_string(getpid()))).string();
  const std::string data = dir + "/data";
  TFixedKeyProvider keys(MakeStoreKey(""));
  CreateStoreTables(data, keys);
  int64_t folder = 0;
  std::vector<int64_t> mailKeys;
  {
    TStoreDb db(data, keys);
    CreateSystemRecords(db);
    folder = CreateMailFolder(db, "Bench", kInFolderKey);
    std::printf("filling %zu mails...\n", n);
    const auto t0 = Clock::now();
    mailKeys = Fill(db, folder, n);
    std::printf("filled in %.1f s\n", Ms(t0) / 1000);
  }

  ui::TQtGuiDispatcher gui;
  TMDataCenter center(gui);
  TIniFile ini(dir + "/Velmor.ini");
  TCfgRR rr(ini);
  TDBI dbi(center, gui, keys, rr);
  if (dbi.Open(data) != TDBI::TOpenResult::Opened) return 1;
  TStoreDb plain(data, keys);

  ui::TMailListModel model(dbi.TblLstEMail);
  ui::lists::TRecordTreeView view;
  view.setUniformRowHeights(true);
  view.setItemDelegate(new ui::TMailRowDelegate(view));
  view.setModel(&model);
  // The program's column layout, row images and colours.
  ui::lists::TMailListLayout layout(view, model, dbi.TblLstEMail);
  view.resize(1000, 700);
  view.show();
  Settle();
  // The rows of one screen, as the view shows them.
  model.SetFolder(folder);
  view.viewport()->repaint();
  const int rowHeight = std::max(1, view.visualRect(model.index(0, 0)).height());
  const int screenRows = view.viewport()->height() / rowHeight + 1;

  // ---- selecting the folder until the first screen is painted
  // From another folder: selecting the bench folder and painting its rows.
  auto openFolder = [&] {
    model.SetFolder(kInFolderKey);
    Settle();
    const auto t0 = Clock::now();
    model.SetFolder(folder);
    view.viewport()->repaint();
    return Ms(t0);
  };
  std::vector<double> open, plainOpen;
  for (int r = 0; r < reps; ++r) {
    open.push_back(openFolder());
    auto t0 = Clock::now();
    TStoreStatement st(plain,
                       "SELECT rowid, bSubject2, bSender1, bReceiver0, SendDateTime, Flags FROM main.Mail "
                       "WHERE RecType = 0 AND Folder = ?1 AND ParentKey = 0 "
                       "ORDER BY CreateDateTime DESC, RecKey DESC LIMIT ?2");
    st.Bind(1, folder).Bind(2, static_cast<int64_t>(screenRows));
    size_t bytes = 0;
    while (st.Step()) bytes += st.Text(1).size() + st.Text(2).size() + st.Text(3).size();
    plainOpen.push_back(Ms(t0));
    if (bytes == 0) std::printf("plain read found nothing\n");
  }
  // Of which: the record set switching folders (no list), and the list's
  // reset with its first page of keys (no painting).
  std::vector<double> setOnly, modelOnly, paintOnly;
  for (int r = 0; r < reps; ++r) {
    TMFolderTree& other = dbi.TblFolEMail;
    other.SetFolder(kInFolderKey);
    auto t0 = Clock::now();
    other.SetFolder(folder);
    setOnly.push_back(Ms(t0));
    model.SetFolder(kInFolderKey);
    Settle();
    t0 = Clock::now();
    model.SetFolder(folder);
    modelOnly.push_back(Ms(t0));
    Settle();
    t0 = Clock::now();
    view.viewport()->repaint();
    paintOnly.push_back(Ms(t0));
  }
  std::printf("  of which record set SetFolder %8.2f ms, list reset with its first page %8.2f ms, "
              "painting a screen (texts read) %8.2f ms\n",
              Median(setOnly), Median(modelOnly), Median(paintOnly));
  std::printf("first screen (%d rows, %d tops read):  list %8.2f ms   plain SQLite %8.2f ms   ratio %6.1f\n",
              screenRows, model.rowCount(), Median(open), Median(plainOpen), Median(open) / Median(plainOpen));

  // ---- the preview lines of unread mail: the first screen and paging down
  // through the list, with them off and on (bodies read as rows show).
  auto firstScreenAndPaging = [&](bool preview, double& first, double& page) {
    // Stored in the folder as the layout dialog does: the list loads the
    // folder's layout each time it shows the folder.
    ui::lists::TColLayout stored = layout.Current();
    stored.display.previewUnread = preview;
    ui::lists::StoreFolderLayout(dbi.DTMain.Db(), folder, stored);
    layout.Load();
    std::vector<double> opens, pages;
    for (int r = 0; r < reps; ++r) opens.push_back(openFolder());
    QScrollBar& bar = *view.verticalScrollBar();
    for (int p = 0; p < 60; ++p) {
      const auto t0 = Clock::now();
      bar.setValue(bar.value() + bar.pageStep());
      Settle(1);  // more rows are read when the end of those read shows
      view.viewport()->repaint();
      pages.push_back(Ms(t0));
    }
    first = Median(opens);
    page = Median(pages);
    std::printf("  preview %s: %zu preview texts read\n", model.PreviewUnread() ? "on" : "off",
                model.PreviewTexts().Count());
  };
  double offFirst = 0, offPage = 0, onFirst = 0, onPage = 0;
  model.SetFolder(folder);
  firstScreenAndPaging(false, offFirst, offPage);
  firstScreenAndPaging(true, onFirst, onPage);
  std::printf("preview lines of unread mail:       first screen off %8.2f ms  on %8.2f ms;  "
              "a page down off %8.2f ms  on %8.2f ms\n",
              offFirst, onFirst, offPage, onPage);
  firstScreenAndPaging(false, offFirst, offPage);

  // ---- a burst of 1000 change notifications: 1000 tops marked read
  Settle();
  std::vector<int64_t> tops;
  for (int r = 0; r < model.rowCount() && tops.size() < 1000; ++r) tops.push_back(model.KeyOf(model.index(r, 0)));
  for (size_t i = 0; tops.size() < 1000 && i < mailKeys.size(); i += 37) tops.push_back(mailKeys[i]);
  int layouts = 0;
  QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
  auto t0 = Clock::now();
  MarkMail(dbi.TblEMail, tops, true);
  const double markWrite = Ms(t0);
  t0 = Clock::now();
  Settle(20);
  view.viewport()->repaint();
  const double markApply = Ms(t0);
  std::printf("1000 marked read (GUI thread):      store write %8.2f ms   list catches up %8.2f ms (%d reloads)\n",
              markWrite, markApply, layouts);

  // ---- 1000 new mails stored by another thread
  layouts = 0;
  std::atomic<bool> done = false;
  auto tw = Clock::now();
  std::thread worker([&] {
    dbi.DTCom.SetActive(true);
    TMDataTree& m = dbi.tblSMTPMail;
    TMDataThread::TMChange change(dbi.DTCom);
    for (int i = 0; i < 1000; ++i) {
      m.Insert();
      m.SetFolderKey(folder);
      m.FieldByName(fld::Subject).SetAsString("arrived " + std::to_string(i));
      m.FieldByName(fld::Sender).SetAsString("Worker <w@example.org>");
      m.FieldByName(fld::Received).SetAsBoolean(true);
      m.FieldByName(fld::Unread).SetAsBoolean(true);
      m.FieldByName(fld::SendDateTime).SetAsFloat(46000);
      m.Post();
    }
    change.Commit();
    dbi.DTCom.SetActive(false);
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
  const double workerWrite = Ms(tw);
  t0 = Clock::now();
  Settle(20);
  view.viewport()->repaint();
  const double insertApply = Ms(t0);
  std::printf("1000 new mails (another thread):     store write %8.2f ms   list catches up %8.2f ms after it "
              "(%d reloads)\n",
              workerWrite, insertApply, layouts);

  // ---- the heap the list holds with every top-level key read
  model.SetFolder(kInFolderKey);
  Settle();
  malloc_trim(0);
  const size_t before = HeapInUse();
  model.SetFolder(folder);
  int pages = 0;
  t0 = Clock::now();
  while (model.canFetchMore({})) {
    model.fetchMore({});
    ++pages;
  }
  const double fetchAll = Ms(t0);
  size_t rows = 0;
  std::function<void(const QModelIndex&)> count = [&](const QModelIndex& p) {
    for (int r = 0; r < model.rowCount(p); ++r) {
      ++rows;
      const QModelIndex i = model.index(r, 0, p);
      if (model.hasChildren(i)) count(i);
    }
  };
  count({});
  const int topCount = model.rowCount();
  const size_t withAll = HeapInUse();
  model.SetFolder(kInFolderKey);
  Settle();
  malloc_trim(0);
  const size_t after = HeapInUse();
  std::printf("every key read (%d pages, %.0f ms):  %zu rows, %d tops; list holds %.1f MB (%.0f bytes a row); "
              "heap growth while reading %.1f MB\n",
              pages, fetchAll, rows, topCount, (withAll - std::min(withAll, after)) / 1048576.0,
              static_cast<double>(withAll - std::min(withAll, after)) / static_cast<double>(std::max<size_t>(rows, 1)),
              (withAll - std::min(withAll, before)) / 1048576.0);

  dbi.Close();
  std::filesystem::remove_all(dir);
  return 0;
}
