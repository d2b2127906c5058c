/*
 * Reads the tips file, keeps a per-user state file of how often each tip was shown, and picks the
 * tip to show. ParseTips turns the file's bytes into TTip values and skips entries that do not
 * fit. TTipState mirrors the state file in memory and writes each change through its open
 * descriptor at once. TTipOfTheDay combines the two: ChooseTip and StartupTipDue decide what
 * appears, and every showing goes through RecordShown.
 */
#include "app/Tips.h"

#include "platform/Files.h"
#include "platform/XdgLocations.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velmor {

namespace {

// Header: marker (4 bytes), date (8), record count (4).
constexpr size_t kStateHeader = 16;
// Record: tip id (4 bytes) and times shown (1).
constexpr size_t kStateRecord = 5;

// Little-endian read; the caller must have checked that four bytes from at lie inside d.
uint32_t GetU32(const std::string& d, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(d[at + i])) << (8 * i);
  return v;
}

void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

void PutDate(unsigned char* p, TDateTime t) {
  // The double's bit pattern is stored unchanged, so GetDate gives back the same value.
  uint64_t bits = std::bit_cast<uint64_t>(t);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFF);
}

TDateTime GetDate(const unsigned char* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(p[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

// pread may return fewer bytes than asked, so it is repeated; end of file (0) counts as failure.
bool ReadExact(int fd, off_t offset, void* buf, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, static_cast<char*>(buf) + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::vector<TTip> ParseTips(const std::string& data) {
  std::vector<TTip> tips;
  if (data.size() < 8 || static_cast<int32_t>(GetU32(data, 0)) != -1) return tips;
  int32_t n = static_cast<int32_t>(GetU32(data, 4));
  // The whole index must fit before any entry is read; e.g. n = 3 needs 8 + 36 = 44 bytes.
  if (n < 0 || n > kMaxTips || 8 + 12 * static_cast<size_t>(n) > data.size()) return tips;

  // A picture runs up to the next item that starts after it, or to the end.
  std::vector<size_t> starts;
  // Text offsets as well as picture offsets can end a picture.
  for (int32_t i = 0; i < n; ++i) {
    starts.push_back(GetU32(data, 12 + 12 * static_cast<size_t>(i)));
    starts.push_back(GetU32(data, 16 + 12 * static_cast<size_t>(i)));
  }
  std::sort(starts.begin(), starts.end());

  for (int32_t i = 0; i < n; ++i) {
    size_t entry = 8 + 12 * static_cast<size_t>(i);
    TTip tip;
    tip.id = static_cast<int32_t>(GetU32(data, entry));
    size_t textAt = GetU32(data, entry + 4);
    size_t picAt = GetU32(data, entry + 8);
    if (textAt + 2 > data.size()) continue;
    // The length is a little-endian uint16, so a text holds at most 65535 bytes.
    size_t len = static_cast<uint8_t>(data[textAt]) | (static_cast<size_t>(static_cast<uint8_t>(data[textAt + 1])) << 8);
    if (textAt + 2 + len > data.size()) continue;
    tip.text = data.substr(textAt + 2, len);
    // Without at least 6 bytes starting with "GIF8" at the offset, the tip is kept without a
    // picture.
    if (picAt + 6 <= data.size() && data.compare(picAt, 4, "GIF8") == 0) {
      // Example: texts start at 40 and 300 and a picture at 100; upper_bound finds 300, so bytes
      // 100 to 299 form the picture. Offsets past the end are clamped to the data size.
      auto next = std::upper_bound(starts.begin(), starts.end(), picAt);
      size_t end = next == starts.end() ? data.size() : std::min(*next, data.size());
      tip.picture = data.substr(picAt, end - picAt);
    }
    tips.push_back(std::move(tip));
  }
  return tips;
}

std::vector<TTip> ReadTipsFile(const std::string& path) {
  struct stat st {};
  // The size is checked before reading so that an oversized file is never loaded; it is checked
  // again below because the file can change in between.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxTipsFileSize)
    return {};
  std::string data;
  if (!ReadWholeFile(path, data) || data.size() > kMaxTipsFileSize) return {};
  return ParseTips(data);
}

std::string TipsFilePath() {
  const std::string exeDir = ExecutableDir();
  // A build tree beside the executable is tried before the installation's share directory.
  for (const std::string& candidate :
       {JoinPath(exeDir, kTipsFileName), JoinPath(exeDir, std::string("../share/velmor/") + kTipsFileName)})
    if (FileExists(candidate)) return candidate;
  return std::string("/usr/share/velmor/") + kTipsFileName;
}

// ---------------------------------------------------------------- state

TTipState::TTipState(const std::string& path) : path_(path) {
  // With O_NOFOLLOW, a symbolic link at the path makes the open fail, and Reset then replaces it
  // with a new file.
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  unsigned char header[kStateHeader];
  if (fd_ < 0 || !ReadExact(fd_, 0, header, sizeof header)) {
    Reset();
    return;
  }
  const std::string h(reinterpret_cast<char*>(header), sizeof header);
  if (static_cast<int32_t>(GetU32(h, 0)) != -1) {
    Reset();
    return;
  }
  lastStartup_ = GetDate(header + 4);
  int32_t m = static_cast<int32_t>(GetU32(h, 12));
  struct stat st {};
  ::fstat(fd_, &st);
  // The count is limited to whole records present; e.g. a 31-byte file gives (31 - 16) / 5 = 3, so
  // a header count of 10 reads 3. A file shorter than the header gives a negative value, which the
  // clamp turns into 0.
  int64_t fit = (static_cast<int64_t>(st.st_size) - static_cast<int64_t>(kStateHeader)) / kStateRecord;
  m = static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(m, fit), 0, kMaxTipStateRecords));
  std::string recs(static_cast<size_t>(m) * kStateRecord, '\0');
  // A failed read leaves no records rather than partial ones.
  if (m > 0 && !ReadExact(fd_, kStateHeader, recs.data(), recs.size())) m = 0;
  for (int32_t j = 0; j < m; ++j)
    records_.emplace_back(static_cast<int32_t>(GetU32(recs, static_cast<size_t>(j) * kStateRecord)),
                          static_cast<uint8_t>(recs[static_cast<size_t>(j) * kStateRecord + 4]));
}

TTipState::~TTipState() {
  if (fd_ >= 0) ::close(fd_);
}

void TTipState::Reset() {
  if (fd_ >= 0) ::close(fd_);
  ::unlink(path_.c_str());
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + path_);
  lastStartup_ = 0;
  records_.clear();
  unsigned char header[kStateHeader] = {};
  PutU32(header, 0xFFFFFFFFu);
  PutDate(header + 4, 0);
  PutU32(header + 12, 0);
  // The header is written at once, so the file is valid even if nothing else is ever recorded.
  WriteAt(0, header, sizeof header);
}

void TTipState::WriteAt(off_t offset, const void* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd_, static_cast<const char*>(data) + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write is treated like an error so the loop cannot spin.
    if (n <= 0) throw std::system_error(errno, std::generic_category(), "cannot write " + path_);
    done += static_cast<size_t>(n);
  }
}

void TTipState::SetLastStartup(TDateTime t) {
  unsigned char b[8];
  PutDate(b, t);
  // Only the 8 date bytes at offset 4 are rewritten.
  WriteAt(4, b, sizeof b);
  lastStartup_ = t;
}

uint8_t TTipState::Count(int32_t id) const {
  for (const auto& r : records_)
    if (r.first == id) return r.second;
  return 0;
}

void TTipState::RecordShown(int32_t id) {
  for (size_t j = 0; j < records_.size(); ++j) {
    if (records_[j].first != id) continue;
    // 255 wraps to 0, which ChooseTip then treats like a tip never shown.
    uint8_t count = static_cast<uint8_t>(records_[j].second + 1);
    WriteAt(static_cast<off_t>(kStateHeader + j * kStateRecord + 4), &count, 1);
    records_[j].second = count;
    return;
  }
  // At the cap a new tip gets no record, so its count stays 0.
  if (records_.size() >= static_cast<size_t>(kMaxTipStateRecords)) return;
  unsigned char rec[kStateRecord];
  PutU32(rec, static_cast<uint32_t>(id));
  rec[4] = 1;
  // The record is written before the count at offset 12, so an interruption between the two leaves
  // a count that covers only complete records.
  WriteAt(static_cast<off_t>(kStateHeader + records_.size() * kStateRecord), rec, sizeof rec);
  records_.emplace_back(id, 1);
  unsigned char count[4];
  PutU32(count, static_cast<uint32_t>(records_.size()));
  WriteAt(12, count, sizeof count);
}

// ---------------------------------------------------------------- choice

std::optional<size_t> ChooseTip(const std::vector<TTip>& tips, const TTipState& state) {
  std::optional<size_t> best;
  unsigned bestCount = 0;
  for (size_t i = 0; i < tips.size(); ++i) {
    unsigned c = state.Count(tips[i].id);
    // The first tip never shown wins at once.
    if (c == 0) return i;
    // The strict comparison keeps the earliest of equally counted tips.
    if (!best || c < bestCount) {
      best = i;
      bestCount = c;
    }
  }
  return best;
}

// Example: last 100 and tipDays 3 give no tip for now 100 to 103, but one for 104, or for 99 when
// the clock went back; tipDays 0 gives one unless now equals last.
bool StartupTipDue(TDateTime now, TDateTime last, int tipDays) { return !(last <= now && now <= last + tipDays); }

std::string TipsCheckBoxCaption(int tipDays) {
  std::string caption = "Show Tips && Tricks every ";
  if (tipDays == 0) return caption + "time on startup";
  if (tipDays == 1) return caption + "day";
  return caption + std::to_string(tipDays) + " days";
}

void TTipOfTheDay::Show(size_t i) {
  current_ = i;
  state_.RecordShown(tips_[i].id);
}

std::optional<size_t> TTipOfTheDay::ShowTipAtStartup(int tipDays, TDateTime now) {
  if (!StartupTipDue(now, state_.LastStartup(), tipDays)) return std::nullopt;
  std::optional<size_t> tip = ChooseTip(tips_, state_);
  if (!tip) return std::nullopt;
  Show(*tip);
  // The date is stored only after a tip was shown, so a start without tips leaves it unchanged.
  state_.SetLastStartup(now);
  return tip;
}

std::optional<size_t> TTipOfTheDay::ShowTipNow() {
  std::optional<size_t> tip = ChooseTip(tips_, state_);
  if (tip) Show(*tip);
  return tip;
}

std::optional<size_t> TTipOfTheDay::Next() {
  if (tips_.empty()) return std::nullopt;
  // Without a current tip, Next starts at 0; with 5 tips, it goes from 4 back to 0.
  Show(current_ ? (*current_ + 1) % tips_.size() : 0);
  return current_;
}

std::optional<size_t> TTipOfTheDay::Previous() {
  if (tips_.empty()) return std::nullopt;
  // From tip 0, or with no current tip, Previous goes to the last tip.
  Show(current_ && *current_ > 0 ? *current_ - 1 : tips_.size() - 1);
  return current_;
}

}  // namespace velmor
