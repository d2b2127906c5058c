// The live store against plain SQLite on the same store in the same run:
// inserting N mails into one folder (through TMDataSet, and with one prepared
// INSERT), opening the folder as a TMFolderTree and reading its first 50 rows,
// GetTopRecNo in the middle, and moving 1000 selected mails.
//
// usage: bench_live_store [N [REPEATS]]   (defaults 100000 and 20: how often
// each read is timed)
//
// The synthetic mails: subjects of 20-90 characters, addresses of 20-60,
// headers of 0.8-2 KB, bodies of 2-20 KB of text, 30 % of them replies to
// an earlier mail. Both insert paths store the same physical rows (values
// prepared before timing), so the figures compare the record set's work
// (notifications, sort keys, parent checks, cursor positioning) with the
// bare engine. Everything runs in one transaction per path, as an import does.
#include "platform/GuiDispatcher.h"
#include "store/DataThread.h"
#include "store/FolderTree.h"
#include "store/RecordFields.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "store/FieldNames.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace velmor;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct TMailRow {
  std::vector<TValue> values;  // physical columns of Mail, RecKey left null
  size_t parentIndex = SIZE_MAX;
};

std::string Text(std::mt19937& rng, size_t n) {
  static const char kWords[][10] = {"budget", "meeting", "the", "report", "project", "review", "and", "status",
                                    "please", "update", "tomorrow", "numbers", "draft", "of", "team", "plan"};
  std::string s;
  while (s.size() < n) {
    s += kWords[rng() % 16];
    s += (rng() % 12 == 0) ? "\r\n" : " ";
  }
  s.resize(n);
  return s;
}

std::vector<TMailRow> MakeRows(TStoreDb& db, size_t n, int64_t folder) {
  std::mt19937 rng(42);
  TMTable t(db, TStoreFile::Mail, rtMail, rtMail);
  DeclareMailFields(t);
  t.OpenUnpositioned();
  std::vector<TMailRow> rows;
  rows.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    t.Insert();
    t.FieldByName(fld::Folder).SetAsInteger(folder);
    t.FieldByName(fld::ParentKey).SetAsInteger(0);
    t.FieldByName(fld::CreateDateTime).SetAsFloat(45000.0 + static_cast<double>(i) / 1000.0);
    t.FieldByName(fld::SendDateTime).SetAsFloat(45000.0 + static_cast<double>(i) / 1000.0);
    t.FieldByName(fld::Flags).SetAsInteger(0);
    t.FieldByName(fld::Unread).SetAsBoolean(rng() % 3 == 0);
    t.FieldByName(fld::Received).SetAsBoolean(true);
    t.FieldByName(fld::Subject).SetAsString(Text(rng, 20 + rng() % 70));
    t.FieldByName(fld::Sender).SetAsString("Sender " + Text(rng, 10 + rng() % 20) + " <s" + std::to_string(i % 977) + "@example.org>");
    t.FieldByName(fld::Receiver).SetAsString("Receiver <r" + std::to_string(i % 31) + "@example.com>");
    t.FieldByName(fld::Header).SetAsString(Text(rng, 800 + rng() % 1200));
    t.FieldByName(fld::Text).SetAsString(Text(rng, 2000 + rng() % 18000));
    t.FieldByName(fld::CRCSubject).SetAsInteger(static_cast<int64_t>(rng() % 65536));
    t.FieldByName(fld::CRCMsgID).SetAsInteger(static_cast<int64_t>(rng() % 65536));
    TMailRow row;
    for (int c = 0; c < t.ColumnCount(); ++c) row.values.push_back(t.Value(c));
    if (i > 0 && rng() % 10 < 3) row.parentIndex = rng() % i;
    rows.push_back(std::move(row));
    t.Cancel();
  }
  return rows;
}


void Report(const char* what, double set, double plain) {
  std::printf("%-34s record set %11.6f s   plain SQLite %11.6f s   ratio %5.2f\n", what, set, plain, set / plain);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 100000;
  const std::string dir = (std::filesystem::temp_directory_path() / ("velmor-bench-" + std::to_string(getpid()))).string();
  const std::string setDir = dir + "/set", plainDir = dir + "/plain";
  TFixedKeyProvider keys(MakeStoreKey(""));
  for (const std::string& d : {setDir, plainDir}) {
    CreateStoreTables(d, keys);
    TStoreDb db(d, keys);
    CreateSystemRecords(db);
  }
  TQueueDispatcher gui;
  TMDataCenter center(gui);
  TMDataThread thread(center, "DTMain");
  thread.SetPasswordProvider(&keys);
  thread.SetDirectory(setDir);
  thread.SetActive(true);
  center.SetMainThread(&thread);  // notifications are posted and dispatched
  const int64_t folder = CreateMailFolder(thread.Db(), "Bench", kInFolderKey);
  const int64_t target = CreateMailFolder(thread.Db(), "Target", kInFolderKey);
  TStoreDb plain(plainDir, keys);
  const int64_t plainFolder = CreateMailFolder(plain, "Bench", kInFolderKey);
  const int64_t plainTarget = CreateMailFolder(plain, "Target", kInFolderKey);
  if (folder != plainFolder || target != plainTarget) return 1;

  std::printf("preparing %zu mails...\n", n);
  const std::vector<TMailRow> rows = MakeRows(thread.Db(), n, folder);
  std::vector<int64_t> keysOf(n);

  // A mail folder tree on the bench's data thread, active.
  auto setUp = [&](TMFolderTree& tree, int64_t onFolder) {
    tree.SetDataThread(&thread);
    tree.SetTableType(TMTableType::mttEMail);
    tree.SetRecType(rtMail);
    tree.SetHasUnreadStatus(true);
    tree.SetFieldDeclaration(DeclareMailFields);
    tree.SetFolderKeyOnly(onFolder);
    tree.SetActive(true);
  };

  // ---- insert
  TMFolderTree set("bench");
  setUp(set, folder);
  const int parentColumn = set.Table().ColumnIndex(fld::ParentKey);
  auto t0 = Clock::now();
  {
    TMDataThread::TMChange change(thread);
    for (size_t i = 0; i < n; ++i) {
      set.Insert();
      TMTable& t = set.Table();
      for (int c = 0; c < t.ColumnCount(); ++c)
        if (!rows[i].values[static_cast<size_t>(c)].IsNull()) t.SetValue(c, rows[i].values[static_cast<size_t>(c)]);
      if (rows[i].parentIndex != SIZE_MAX) t.SetValue(parentColumn, TValue::Int(keysOf[rows[i].parentIndex]));
      set.Post();
      keysOf[i] = set.GetRecKey();
    }
    change.Commit();
  }
  gui.Pump();
  const double setInsert = Seconds(t0);

  t0 = Clock::now();
  {
    TStoreTransaction tr(plain);
    std::string names, params;
    auto columns = StoreColumns(TStoreFile::Mail);
    for (size_t c = 0; c < columns.size(); ++c) {
      names += std::string(c ? ", " : "") + columns[c].name;
      params += (c ? ", ?" : "?") + std::to_string(c + 1);
    }
    TStoreStatement ins(plain, "INSERT INTO main.Mail (" + names + ") VALUES (" + params + ")");
    for (size_t i = 0; i < n; ++i) {
      ins.Reset();
      for (size_t c = 0; c < columns.size(); ++c) BindValue(ins, static_cast<int>(c + 1), rows[i].values[c]);
      if (rows[i].parentIndex != SIZE_MAX) ins.Bind(parentColumn + 1, keysOf[rows[i].parentIndex]);
      ins.Step();
    }
    tr.Commit();
  }
  const double plainInsert = Seconds(t0);
  std::printf("insert: record set %.0f mails/s, plain %.0f mails/s (rate ratio %.2f)\n", n / setInsert,
              n / plainInsert, plainInsert / setInsert);
  Report("insert all", setInsert, plainInsert);

  // ---- open the folder and read the first 50 rows
  // The folder list exists for the program's life; opening a folder is SetFolder.
  TMFolderTree view("view");
  setUp(view, 0);
  // As a list does: the rows it shows, with the columns behind its fields.
  view.SetPageRows(50);
  view.SetRowColumns({fld::Flags, fld::ShortSubject, fld::ShortSender, fld::AddInfo, fld::SendDateTime});
  auto readSet = [&] {
    view.SetFolder(folder);
    size_t bytes = 0;
    int i = 0;
    for (view.FirstTop(); !view.IsEof() && i < 50; view.NextTop(), ++i)
      bytes += view.FieldByName(fld::Subject).AsString().size() + view.FieldByName(fld::Sender).AsString().size();
    return bytes;
  };
  auto readPlain = [&] {
    TStoreStatement st(plain,
                       "SELECT rowid, bSubject2, bSender1, AddInfo, Flags, CreateDateTime FROM main.Mail WHERE RecType = 0 "
                       "AND Folder = ?1 AND ParentKey = 0 ORDER BY CreateDateTime DESC, RecKey DESC LIMIT 50");
    st.Bind(1, plainFolder);
    size_t bytes = 0;
    while (st.Step()) bytes += st.Text(1).size() + st.Text(2).size() + st.Blob(3).size();
    return bytes;
  };
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  t0 = Clock::now();
  for (int r = 0; r < reps; ++r) readSet();
  const double setRead = Seconds(t0) / reps;
  t0 = Clock::now();
  for (int r = 0; r < reps; ++r) readPlain();
  const double plainRead = Seconds(t0) / reps;
  Report("open folder + first 50 rows", setRead, plainRead);
  // The same work done by hand: the folder's sort settings, then the first 50
  // rows with every column the record set gives its list (bodies excepted).
  auto readPlainLikeForLike = [&] {
    // (they are packed into the folder record's AddInfo)
    TStoreStatement sort(plain, "SELECT AddInfo FROM main.Support WHERE rowid = ?1");
    size_t bytes = 0;
    sort.Bind(1, plainFolder);
    if (sort.Step()) bytes += sort.Blob(0).size();
    TStoreStatement st(plain,
                       "SELECT rowid, RecType, Folder, ParentKey, CreateDateTime, SendDateTime, Flags, bReceiver0, "
                       "bSender1, bSubject2, ttCC, ttBCC, AddInfo, CRCMsgID, CRCSubject, AddSorter FROM main.Mail "
                       "WHERE RecType = 0 AND Folder = ?1 AND ParentKey = 0 ORDER BY CreateDateTime DESC, RecKey DESC "
                       "LIMIT 50");
    st.Bind(1, plainFolder);
    while (st.Step())
      for (int c = 7; c <= 12; ++c) bytes += st.Blob(c).size();
    return bytes;
  };
  t0 = Clock::now();
  for (int r = 0; r < reps; ++r) readPlainLikeForLike();
  const double plainLikeRead = Seconds(t0) / reps;
  Report("  against every column + settings", setRead, plainLikeRead);

  // ---- GetTopRecNo in the middle
  const int64_t tops = set.TopCount();
  set.SetTopRecNo(tops / 2);
  const int64_t middleKey = set.GetRecKey();
  t0 = Clock::now();
  int64_t pos = 0;
  for (int r = 0; r < reps; ++r) {
    set.Locate(middleKey);
    pos = set.GetTopRecNo();
  }
  const double setPos = Seconds(t0) / reps;
  t0 = Clock::now();
  int64_t plainPos = 0;
  for (int r = 0; r < reps; ++r) {
    TStoreStatement at(plain, "SELECT CreateDateTime FROM main.Mail WHERE rowid = ?1");
    at.Bind(1, middleKey);
    at.Step();
    const double created = at.Real(0);
    TStoreStatement count(plain,
                          "SELECT COUNT(*) FROM main.Mail WHERE RecType = 0 AND Folder = ?1 AND ParentKey = 0 AND "
                          "(CreateDateTime > ?2 OR (CreateDateTime = ?2 AND RecKey > ?3))");
    count.Bind(1, plainFolder).Bind(2, created).Bind(3, middleKey);
    count.Step();
    plainPos = count.Int(0);
  }
  const double plainPosTime = Seconds(t0) / reps;
  if (pos != plainPos) std::printf("position mismatch: %lld vs %lld\n", static_cast<long long>(pos), static_cast<long long>(plainPos));
  Report("locate + GetTopRecNo (middle)", setPos, plainPosTime);

  // ---- move 1000 selected top-level mails
  std::vector<int64_t> selected;
  for (size_t i = 0; i < n && selected.size() < 1000; i += std::max<size_t>(1, n / 2000))
    if (rows[i].parentIndex == SIZE_MAX) selected.push_back(keysOf[i]);
  set.ClearSelection();
  for (int64_t k : selected) set.AddSelected(k);
  t0 = Clock::now();
  set.MoveSelectedToFolder(target);
  gui.Pump();
  const double setMove = Seconds(t0);
  t0 = Clock::now();
  {
    TStoreTransaction tr(plain);
    TStoreStatement up(plain, "UPDATE main.Mail SET Folder = ?1, ParentKey = 0 WHERE rowid = ?2");
    TStoreStatement kids(plain, "UPDATE main.Mail SET Folder = ?1 WHERE RecType = 0 AND ParentKey = ?2");
    for (int64_t k : selected) {
      up.Reset();
      up.Bind(1, plainTarget).Bind(2, k).Step();
      kids.Reset();
      kids.Bind(1, plainTarget).Bind(2, k).Step();  // one level of replies
    }
    tr.Commit();
  }
  const double plainMove = Seconds(t0);
  char label[64];
  std::snprintf(label, sizeof label, "move %zu selected (with threads)", selected.size());
  Report(label, setMove, plainMove);

  view.SetActive(false);
  set.SetActive(false);
  thread.SetActive(false);
  center.SetMainThread(nullptr);
  std::filesystem::remove_all(dir);
  return 0;
}
