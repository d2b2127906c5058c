/*
 * Serializes the Recently Received list into the RRList blob and back, and edits the list through
 * its TMMemTree view. Entries are added with Insert, SetEntryKey and Post on the view, and removed
 * with Locate followed by Delete. After each change UpdateButton reports whether the list is
 * non-empty. Save writes the kept entries and the view's sort order into the system record. Load
 * reads them back, filters them, inserts them and re-sorts with the progress handler switched off.
 */
#include "store/RecentlyReceived.h"

#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"
#include "store/FieldNames.h"

#include <cstring>

namespace velmor {

namespace {

// One lock byte, four key bytes and eight date-time bytes.
constexpr size_t kRecordSize = 13;

// Low byte first: 0x0102 written with 4 bytes gives 02 01 00 00.
void PutLe(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint64_t GetLe(std::string_view in, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(in[at + static_cast<size_t>(i)])) << (8 * i);
  return v;
}

}  // namespace

std::string EncodeRRList(const std::vector<TRREntry>& entries) {
  std::string out;
  PutLe(out, 0, 4);
  for (const TRREntry& e : entries) {
    out.push_back(e.locked ? 1 : 0);
    // The key is kept as 32 bits, so only keys inside the int32 range read back unchanged.
    PutLe(out, static_cast<uint32_t>(static_cast<int32_t>(e.recKey)), 4);
    uint64_t bits;
    // The date-time's bits are copied unconverted, and decoding copies them back the same way.
    std::memcpy(&bits, &e.added, sizeof bits);
    PutLe(out, bits, 8);
  }
  return out;
}

std::optional<std::vector<TRREntry>> DecodeRRList(std::string_view blob) {
  // A short blob or a nonzero header gives nullopt, which is distinct from an empty list.
  if (blob.size() < 4 || GetLe(blob, 0, 4) != 0) return std::nullopt;
  std::vector<TRREntry> out;
  // Stops before a partial trailing record and at kMaxRRListEntries: a 35-byte blob (4 + 2×13 + 5)
  // yields two entries.
  for (size_t at = 4; at + kRecordSize <= blob.size() && out.size() < kMaxRRListEntries; at += kRecordSize) {
    TRREntry e;
    e.locked = blob[at] != 0;
    // The int32 cast sign-extends, so stored bytes FF FF FF FF read back as -1.
    e.recKey = static_cast<int32_t>(static_cast<uint32_t>(GetLe(blob, at + 1, 4)));
    uint64_t bits = GetLe(blob, at + 5, 8);
    std::memcpy(&e.added, &bits, sizeof bits);
    out.push_back(e);
  }
  return out;
}

TRecentlyReceived::TRecentlyReceived(TMMemTree& view, const TRRSettings& cfg) : view_(view), cfg_(cfg) {}

bool TRecentlyReceived::Contains(int64_t key) const { return view_.HasEntry(key); }

void TRecentlyReceived::UpdateButton() {
  if (OnButtonChanged) OnButtonChanged(ButtonEnabled());
}

bool TRecentlyReceived::Insert(int64_t key, bool locked, TDateTime added) {
  // A row opened by Insert is cancelled when the mail does not exist, so the view does not stay in
  // insert state. The fields are set only after the key has positioned the mail.
  view_.Insert();
  if (!view_.SetEntryKey(key)) {
    view_.Cancel();
    return false;
  }
  view_.FieldByName(fld::LockInRR).SetAsBoolean(locked);
  view_.FieldByName(fld::RRAdded).SetAsFloat(added);
  view_.Post();
  return true;
}

bool TRecentlyReceived::Add(int64_t key, TDateTime now) {
  // The view reads the mail by its key from the store (SetEntryKey), which
  // also tells whether it exists: no walk of the mail set is needed.
  if (Contains(key) || !Insert(key, false, now)) return false;
  UpdateButton();
  return true;
}

void TRecentlyReceived::RemoveIfRead(int64_t key) {
  // Locate runs only when RemoveAfterRead is set, and LockInRR is read from the entry it made
  // current; the button is updated in every case.
  if (cfg_.RemoveAfterRead && view_.Locate(key) && !view_.FieldByName(fld::LockInRR).AsBoolean()) view_.Delete();
  UpdateButton();
}

void TRecentlyReceived::Remove(int64_t key) {
  if (view_.Locate(key)) view_.Delete();
  UpdateButton();
}

void TRecentlyReceived::RemoveMarked() {
  // Entries() returns a vector by value, so deleting from the view does not disturb this loop.
  for (const TMViewRow& r : view_.Entries())
    if (r.delRR && view_.Locate(r.recKey)) view_.Delete();
  UpdateButton();
}

namespace {

// The system record (RecType 82) of the connection, current; nullptr when
// there is none.
std::unique_ptr<TMTable> FindSystemRecord(TStoreDb& db) {
  // The system fields are declared before Open so FieldByName can find them on the opened table.
  auto t = std::make_unique<TMTable>(db, TStoreFile::Support, rtSystem, rtSystem);
  DeclareSystemFields(*t);
  t->Open();
  if (t->Eof()) return nullptr;
  return t;
}

std::unique_ptr<TMTable> SystemRecord(TStoreDb& db) {
  auto t = FindSystemRecord(db);
  // Save needs the record, so its absence is an error here, whereas Load uses FindSystemRecord and
  // treats it as an empty list.
  if (!t) throw ESupportFolderNotFound("LoadRecentlyReceived");
  return t;
}

}  // namespace

void TRecentlyReceived::Save(TStoreDb& db) {
  std::vector<TRREntry> keep;
  for (const TMViewRow& r : view_.Entries())
    if (r.lockInRR || cfg_.RememberAll) keep.push_back({r.lockInRR, r.recKey, r.rrAdded});
  TMDataThread::TSortOrder order = view_.GetSortOrder();
  auto system = SystemRecord(db);
  system->Edit();
  system->FieldByName(fld::RRList).SetAsString(EncodeRRList(keep));
  system->FieldByName(fld::RRSortOrder).SetAsInteger(order.column);
  system->FieldByName(fld::RRSortDesc).SetAsBoolean(order.descending);
  system->PostMerged();
}

void TRecentlyReceived::Load(TStoreDb& db, TDateTime now) {
  // No system record (a read-only store that never had one): nothing saved.
  auto system = FindSystemRecord(db);
  std::optional<std::vector<TRREntry>> entries =
      system ? DecodeRRList(system->FieldByName(fld::RRList).AsString()) : std::vector<TRREntry>{};
  const int column = system ? static_cast<int>(system->FieldByName(fld::RRSortOrder).AsInteger()) : 0;
  const bool descending = system && system->FieldByName(fld::RRSortDesc).AsBoolean();
  if (entries) {
    for (const TRREntry& e : *entries) {
      // Days is added to the date-time: with Days 7 and added 100.0, a now of 107.5 drops the
      // entry, while 107.0 keeps it.
      if (cfg_.RemoveAfterDays && now > e.added + cfg_.Days) continue;
      // Keys already present, including repeats within the blob, are skipped.
      if (Contains(e.recKey)) continue;
      Insert(e.recKey, e.locked, e.added);  // skipped when the mail is gone
    }
  }
  // Sorting at load shows no progress window.
  TMDataThread& thread = *view_.DataThread();
  // The handler is taken out and restored on both the normal and the exception path, so a throwing
  // sort does not leave it cleared.
  auto start = std::move(thread.OnActionStart);
  thread.OnActionStart = nullptr;
  try {
    view_.SetSortOrder(column, descending);
  } catch (...) {
    thread.OnActionStart = std::move(start);
    throw;
  }
  thread.OnActionStart = std::move(start);
  UpdateButton();
}

}  // namespace velmor
