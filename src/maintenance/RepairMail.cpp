// Steps 4 and 5: unconnected mail, and every mail's derived fields.
#include "maintenance/RepairStore.h"
#include "maintenance/RepairSteps.h"

#include "mime/Crc16.h"
#include "mime/EncodedWords.h"
#include "mime/HeaderFields.h"
#include "mime/LineText.h"
#include "store/CompressedText.h"
#include "store/FieldNames.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"
#include "mime/FileNames.h"
#include "text/TextUtils.h"

#include <unordered_map>
#include <unordered_set>

namespace velmor {

namespace {

constexpr const char* kCountMail = "SELECT count(*) FROM main.Mail WHERE RecType = 0";

struct TMailLink {
  int64_t folder = 0, parent = 0;
};

// Key, folder and thread parent of every mail.
std::unordered_map<int64_t, TMailLink> ReadMailLinks(TStoreDb& db, std::vector<int64_t>* order = nullptr) {
  std::unordered_map<int64_t, TMailLink> out;
  TStoreStatement st(db, "SELECT RecKey, IFNULL(Folder, 0), IFNULL(ParentKey, 0) FROM main.Mail WHERE RecType = 0 "
                         "ORDER BY RecKey");
  while (st.Step()) {
    out[st.Int(0)] = {st.Int(1), st.Int(2)};
    if (order) order->push_back(st.Int(0));
  }
  return out;
}

// Keys of the folders that hold mail: mail folders and bins.
std::unordered_set<int64_t> ReadMailHolders(TStoreDb& db) {
  std::unordered_set<int64_t> out;
  TStoreStatement st(db, "SELECT RecKey FROM main.Support WHERE RecType IN (0, 1)");
  while (st.Step()) out.insert(st.Int(0));
  return out;
}

}  // namespace

// ---- step 4

void TRepairOrphans::Prepare() {
  OpenStore();
  ItemCount = static_cast<int32_t>(CountRows(Db(), kCountMail));
}

void TRepairOrphans::Process() {
  TStoreDb& db = Db();
  TRepairWrite write(db, Repairing());
  if (Repairing() && !db.IndexExists(TStoreFile::Mail, "ByRecKey")) RestoreMissingIndexes(db);
  const std::unordered_set<int64_t> holders = ReadMailHolders(db);
  std::vector<int64_t> order;
  std::unordered_map<int64_t, TMailLink> mails = ReadMailLinks(db, &order);
  std::unordered_set<int64_t> moved;
  auto toMainBin = [&](int64_t key) {
    TMailLink& m = mails[key];
    m.parent = 0;
    m.folder = kRecycleBinKey;
    moved.insert(key);
  };
  // Thread tops in a folder that is gone.
  for (int64_t key : order) {
    const TMailLink& m = mails[key];
    if (m.parent != 0) continue;
    if (!holders.count(m.folder)) toMainBin(key);
    Advance();
  }
  // Answers whose parent is gone or itself.
  for (int64_t key : order) {
    const TMailLink& m = mails[key];
    if (m.parent == 0) continue;
    if (m.parent == key || !mails.count(m.parent)) toMainBin(key);
    Advance();
  }
  // Threads whose parents loop: each chain is walked once, and the link back
  // onto the chain being walked is cut.
  enum : char { kUnknown, kOnPath, kRooted };
  std::unordered_map<int64_t, char> state;
  for (int64_t key : order) {
    std::vector<int64_t> path;
    for (int64_t cur = key; cur != 0 && state[cur] == kUnknown;) {
      state[cur] = kOnPath;
      path.push_back(cur);
      const int64_t next = mails[cur].parent;
      if (next != 0 && state[next] == kOnPath) {
        toMainBin(cur);
        break;
      }
      cur = next;
    }
    for (int64_t k : path) state[k] = kRooted;
  }

  if (!moved.empty()) {
    Found(static_cast<int64_t>(moved.size()));
    if (Repairing()) {
      TStoreStatement update(db, "UPDATE main.Mail SET Folder = ?1, ParentKey = 0 WHERE RecKey = ?2");
      for (int64_t key : order) {
        if (!moved.count(key)) continue;
        update.Reset();
        update.Bind(1, kRecycleBinKey).Bind(2, key).Step();
      }
    }
    Log(FormatLog(kUnconnectedMailText, std::to_string(moved.size())));
    KeepMainBin(db, *this, Repairing());
  }
  write.Commit();
}

// ---- step 5

void TRepairMail::Prepare() {
  OpenStore();
  ItemCount = static_cast<int32_t>(CountRows(Db(), kCountMail));
}

void TRepairMail::Process() {
  TStoreDb& db = Db();
  TRepairWrite write(db, Repairing());
  const std::unordered_set<int64_t> holders = ReadMailHolders(db);
  const std::unordered_map<int64_t, TMailLink> mails = ReadMailLinks(db);

  // The folder of each mail's thread top: walked up once per chain, with the
  // answer remembered for every mail on the way. A chain that loops or
  // breaks (step 4 leaves none) or ends in no folder leaves its mail alone.
  std::unordered_map<int64_t, int64_t> topFolder;  // 0: not reachable
  for (const auto& [key, link] : mails) {
    if (topFolder.count(key)) continue;
    std::vector<int64_t> path;
    std::unordered_set<int64_t> seen;
    int64_t cur = key, folder = 0;
    for (;;) {
      if (auto it = topFolder.find(cur); it != topFolder.end()) {
        folder = it->second;
        break;
      }
      auto m = mails.find(cur);
      if (m == mails.end() || !seen.insert(cur).second) break;
      path.push_back(cur);
      if (m->second.parent == 0) {
        folder = holders.count(m->second.folder) ? m->second.folder : 0;
        break;
      }
      cur = m->second.parent;
    }
    for (int64_t k : path) topFolder[k] = folder;
  }

  // What attachment records each mail has.
  struct TAttachInfo {
    bool any = false, nonVcard = false;
  };
  std::unordered_map<int64_t, TAttachInfo> attachments;
  {
    TStoreStatement st(db, "SELECT MsgKey, FileName FROM main.Attachments WHERE RecType = 0");
    while (st.Step()) {
      TAttachInfo& a = attachments[st.Int(0)];
      a.any = true;
      if (!IsVCardFileName(st.Text(1))) a.nonVcard = true;
    }
  }
  const bool vcardIsAtt = context_.Options().VCardIsAtt;

  struct TFix {
    int64_t key, folder, flags, crcMsgId, crcSubject;
  };
  std::vector<TFix> fixes;
  std::unordered_map<int64_t, int64_t> unread;  // per folder
  TMTable subjects(db, TStoreFile::Mail, rtMail, rtMail);  // the stored Subject, for mail without one in its header
  DeclareMailFields(subjects);
  subjects.OpenUnpositioned();
  TStoreStatement scan(db, "SELECT RecKey, IFNULL(Folder, 0), IFNULL(Flags, 0), IFNULL(CRCMsgID, 0), "
                           "IFNULL(CRCSubject, 0), Header FROM main.Mail WHERE RecType = 0 ORDER BY RecKey");
  while (scan.Step()) {
    const int64_t key = scan.Int(0);
    const int64_t folder = topFolder[key];
    if (folder != 0) {
      int64_t flags = scan.Int(2);
      const TAttachInfo& a = attachments[key];
      flags = flagbit::With(flags, flagbit::Attachments, vcardIsAtt ? a.any : a.nonVcard);
      const int64_t priorityMask = ((int64_t{1} << flagbit::PriorityWidth) - 1) << flagbit::PriorityShift;
      if (((flags & priorityMask) >> flagbit::PriorityShift) > 2) flags &= ~priorityMask;
      const TStringList header = SplitLines(DecodeCompressedText(scan.Blob(5)));
      const int64_t crcMsgId = MessageIdCrc(GetHeaderField(header, "Message-ID"));
      // As the mail was stored: the decoded subject of the header, or the
      // stored Subject when the header has none.
      std::string subject = DecodeHeaderWords(GetHeaderField(header, "Subject"));
      if (subject.empty() && subjects.Locate(key)) subject = subjects.FieldByName(fld::Subject).AsString();
      const int64_t crcSubject = SubjectCrc(subject);
      if (flagbit::IsSet(flags, flagbit::Unread)) ++unread[folder];
      if (folder != scan.Int(1) || flags != scan.Int(2) || crcMsgId != scan.Int(3) || crcSubject != scan.Int(4))
        fixes.push_back({key, folder, flags, crcMsgId, crcSubject});
    }
    Advance();
  }
  Found(static_cast<int64_t>(fixes.size()));
  if (Repairing()) {
    TStoreStatement update(db, "UPDATE main.Mail SET Folder = ?1, Flags = ?2, CRCMsgID = ?3, CRCSubject = ?4 "
                               "WHERE RecKey = ?5");
    for (const TFix& f : fixes) {
      update.Reset();
      update.Bind(1, f.folder).Bind(2, f.flags).Bind(3, f.crcMsgId).Bind(4, f.crcSubject).Bind(5, f.key).Step();
    }
  }

  // Each folder's own unread counter.
  TStoreStatement counters(db, "SELECT RecKey, IFNULL(Integer0, 0) FROM main.Support WHERE RecType IN (0, 1)");
  TStoreStatement setOwn(db, "UPDATE main.Support SET Integer0 = ?1 WHERE RecKey = ?2");
  std::vector<std::pair<int64_t, int64_t>> wrong;
  while (counters.Step())
    if (counters.Int(1) != unread[counters.Int(0)]) wrong.emplace_back(counters.Int(0), unread[counters.Int(0)]);
  Found(static_cast<int64_t>(wrong.size()));
  if (Repairing())
    for (auto [key, n] : wrong) {
      setOwn.Reset();
      setOwn.Bind(1, n).Bind(2, key).Step();
    }
  write.Commit();
}

}  // namespace velmor
