#include "maintenance/RepairFunctions.h"

#include "maintenance/RepairSteps.h"
#include "platform/Files.h"
#include "store/StorePages.h"
#include "store/StoreRekey.h"

#include <cmath>
#include <unistd.h>

namespace velmor {

const char* const kNoStoreText =
    "You need to have an EMail database if you want to use this Wizard. Run Velmor from the Start bar and follow "
    "the instructions to do so.";
const char* const kUnconnectedFolderText = "Unconnected folder '%s' found; it is now connected to the main folder.";
const char* const kUnconnectedBinText = "Unconnected recycle bin '%s' found; moved contents to main recycle bin.";
const char* const kUnconnectedContactsText =
    "Unconnected contacts folder '%s' found; moved contents to main contacts folder.";
const char* const kUnconnectedRulesText = "Unconnected rules folder '%s' found; moved contents to main rules folder.";
const char* const kUnconnectedMailText = "%d unconnected EMail found; these have been moved to the main recycle bin.";
const char* const kMainBinKeptText =
    "The main recycle bin held recovered EMail and was set to be emptied on close; it is no longer emptied "
    "automatically.";
const char* const kSalvagedText = "The database file was damaged: %s";
const char* const kDamagedText = "The database file is damaged: %s";
const char* const kIndexesRebuiltText = "Indexes rebuilt: %s";

std::string FormatLog(const char* text, const std::string& value) {
  std::string out = text;
  size_t at = out.find("%s");
  if (at == std::string::npos) at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// ---- context

namespace {

// Wipes a key string in place.
void Wipe(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

}  // namespace

namespace {

constexpr const char* kSourceDirName = "Mail.dat.source";
// Sparse: the padding costs no disk space.
constexpr off_t kPadding = off_t{1} << 30;

// The key of the keys that reads the store of dir: each key is tried alone,
// so the one that reads it is known (a salvaged copy is keyed with it).
// With `reseal` (a copy of the store), a first page that fails its seal
// under the key being tried is sealed anew first, so the engine can read
// the schema and the salvage can go on from there.
std::string FindKey(const std::string& dir, IStoreKeyProvider& keys, const TStoreFileLock* hold,
                    bool reseal = false) {
  TStoreKeyRing ring(keys);
  return ring.Find(kStoreFileName, [&](const std::string& key) {
    if (reseal && FirstPageDamaged(StoreFilePath(dir), key) && !ResealFirstPage(StoreFilePath(dir), key))
      throw EStoreError("the first page of the store file cannot be read", "Analyze");
    TFixedKeyProvider one(key);
    try {
      if (hold)
        TStoreDb probe(dir, one, *hold);
      else
        TStoreDb probe(dir, one);
      return true;
    } catch (const EStoreWrongKey&) {
      return false;
    }
  });
}

void RemoveSourceDir(const std::string& dir) {
  for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((StoreFilePath(dir) + suffix).c_str());
  ::rmdir(dir.c_str());
}

}  // namespace

TRepairContext::TRepairContext(std::string dataDir, IStoreKeyProvider& keys, TOptions options)
    : dataDir_(std::move(dataDir)), options_(options) {
  if (!FileExists(StoreFilePath(dataDir_))) throw EVelmor(kNoStoreText, "There is no store to analyze.", "Run", "Analyze");
  hold_ = LockStoreExclusive(dataDir_);
  try {
    key_ = FindKey(dataDir_, keys, hold_.get());
  } catch (const EStoreWrongKey&) {
    throw;
  } catch (const EStoreError& e) {
    if (!options_.Repair) throw;
    // The engine will not open the file. Two kinds of damage it cannot get
    // past are mended in a copy, which the salvage then reads: a file cut
    // short claims more pages than it has (the copy is padded with empty
    // pages, which then read as damaged), and a first page that fails its
    // seal (resealed in the copy under the right key). The journal goes
    // with the copy, so committed changes not yet written back are kept.
    const std::string source = JoinPath(dataDir_, kSourceDirName);
    RemoveSourceDir(source);
    EnsurePrivateDirectory(source);
    std::string data;
    if (!ReadWholeFile(StoreFilePath(dataDir_), data)) throw;
    WriteWholeFileAtomic(StoreFilePath(source), data, 0600);
    if (::truncate(StoreFilePath(source).c_str(), static_cast<off_t>(data.size()) + kPadding) != 0) throw;
    std::string journal;
    if (ReadWholeFile(StoreFilePath(dataDir_) + "-wal", journal) && !journal.empty())
      WriteWholeFileAtomic(StoreFilePath(source) + "-wal", journal, 0600);
    sourceDir_ = source;
    try {
      key_ = FindKey(sourceDir_, keys, nullptr, true);
    } catch (const EStoreError&) {
      RemoveSourceDir(sourceDir_);
      sourceDir_.clear();
      throw EStoreError(std::string("The store file is damaged beyond repair: ") + e.what(), "Analyze");
    }
  }
}

TRepairContext::~TRepairContext() {
  Wipe(key_);
  if (!sourceDir_.empty()) RemoveSourceDir(sourceDir_);
}

std::unique_ptr<TStoreDb> TRepairContext::Open() const {
  TFixedKeyProvider keys(key_);
  return std::make_unique<TStoreDb>(dataDir_, keys, *hold_);
}

std::unique_ptr<TStoreDb> TRepairContext::OpenSource() const {
  if (sourceDir_.empty()) return Open();
  TFixedKeyProvider keys(key_);
  return std::make_unique<TStoreDb>(sourceDir_, keys);
}

// ---- the step base

TRepairFunctions::TRepairFunctions(TRepairContext& context, std::string caption, int weight, bool cancelable)
    : Weight(weight), Caption(std::move(caption)), Cancelable(cancelable), context_(context) {}

void TRepairFunctions::Run() {
  std::exception_ptr failure;
  try {
    Prepare();
    Position = 0;
    const int64_t total = static_cast<int64_t>(UnitSize) * ItemCount;
    Total = total > 0 ? static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)) : 1;
    Process();
  } catch (...) {
    failure = std::current_exception();
  }
  // The end is reported and the step cleaned up however it ended: a cancel
  // answer here changes nothing (the step is over), and neither may throw.
  Position = Total;
  try {
    Report();
  } catch (const std::exception& e) {
    Log(std::string("! ") + e.what());
  }
  Cleanup();
  if (failure) std::rethrow_exception(failure);
}

void TRepairFunctions::Advance(int32_t n) {
  Position = std::min<int64_t>(static_cast<int64_t>(Position) + n, Total);
  ReportProgress();
}

bool TRepairFunctions::Report() {
  bool doContinue = true;
  const int percent = Position == 0 ? 0 : static_cast<int>(std::lround(100.0 * Position / Total));
  if (OnProgress) OnProgress(percent, Weight, doContinue, Caption);
  return doContinue;
}

void TRepairFunctions::ReportProgress() {
  if (!Report() && Cancelable) throw ECanceledByUser();
}

void TRepairFunctions::Log(const std::string& text) {
  if (OnLog) OnLog(text);
}

std::unique_ptr<TRepairFunctions> MakeRepairStep(int index, TRepairContext& context) {
  switch (index) {
    case 0: return std::make_unique<TRepairLowLevel>(context);
    case 1: return std::make_unique<TRepairFolders>(context);
    case 2: return std::make_unique<TRepairSupportFolders>(context);
    case 3: return std::make_unique<TRepairOrphans>(context);
    case 4: return std::make_unique<TRepairMail>(context);
    case 5: return std::make_unique<TRepairUnreadFolders>(context);
    case 6: return std::make_unique<TRepairAttachments>(context);
    case 7: return std::make_unique<TRepairOptimize>(context);
  }
  throw EVelmor("No such analysis step", "The analysis has eight steps.", "MakeRepairStep", "Analyze");
}

}  // namespace velmor
