// Tip of the day: the read-only tips file, the per-user state file, the
// choice of a tip and when one shows at start-up. The window comes on top.
//
// Tips file "Velmor.tip" (little-endian):
//   0  int32  marker -1
//   4  int32  number of tips n
//   8 + 12i   int32 tip id, uint32 text offset, uint32 picture offset
//   at a text offset: uint16 length L, then L bytes of text in the text
//   viewer's markup ("$" switches emphasis, "#" starts a paragraph);
//   at a picture offset: a GIF image.
// The index order is the order of "Next tip". A missing file, a wrong marker
// or an index that does not fit the file gives no tips; an entry whose text
// lies outside the file is skipped.
//
// State file "state.tip" in the data directory (little-endian):
//   0  int32   marker -1
//   4  float64 last start-up showing, days since 1899-12-30 (0 in a new file)
//   12 int32   number of records m
//   16 + 5j    int32 tip id, uint8 times shown (wraps past 255)
// Every change is written at once: a record in place, a new record at the
// end followed by the count, the date at offset 4. A file whose header is
// short or whose marker is wrong is replaced by an empty one.
#pragma once

#include "platform/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

inline constexpr size_t kMaxTipsFileSize = 16 << 20;
inline constexpr int32_t kMaxTips = 10000;
inline constexpr int32_t kMaxTipStateRecords = 100000;

inline constexpr const char* kTipsFileName = "Velmor.tip";
inline constexpr const char* kTipStateFileName = "state.tip";
inline constexpr const char* kNoTipsText =
    "There are no tips available. Please reinstall to make sure your installation is correct.";

struct TTip {
  int32_t id = 0;
  std::string text;     // viewer markup
  std::string picture;  // GIF bytes; empty when the entry has none
};

// Parses the tips file's bytes; never throws.
std::vector<TTip> ParseTips(const std::string& data);
// Reads a tips file; missing, too large or invalid gives no tips.
std::vector<TTip> ReadTipsFile(const std::string& path);

// Where the program finds its tips file: beside the executable (a build
// tree), else in the installation's share directory (../share/velmor/ from
// the executable's directory), else /usr/share/velmor/.
std::string TipsFilePath();

class TTipState {
public:
  // Opens (creating or repairing) the state file. Throws std::system_error
  // when it cannot be opened or created.
  explicit TTipState(const std::string& path);
  ~TTipState();
  TTipState(const TTipState&) = delete;
  TTipState& operator=(const TTipState&) = delete;

  TDateTime LastStartup() const { return lastStartup_; }
  void SetLastStartup(TDateTime t);
  // How often the tip was shown; 0 without a record.
  uint8_t Count(int32_t id) const;
  // One more showing; a tip without a record gets one with count 1.
  void RecordShown(int32_t id);
  size_t RecordCount() const { return records_.size(); }

private:
  void Reset();
  void WriteAt(off_t offset, const void* data, size_t size);

  int fd_ = -1;
  std::string path_;
  TDateTime lastStartup_ = 0;
  std::vector<std::pair<int32_t, uint8_t>> records_;
};

// The tip to show: the first never shown, else the first of those shown
// least often; none without tips.
std::optional<size_t> ChooseTip(const std::vector<TTip>& tips, const TTipState& state);

// Whether a start-up tip is due: not when last <= now <= last + tipDays.
bool StartupTipDue(TDateTime now, TDateTime last, int tipDays);

// The caption of the window's check box for "TipDays".
std::string TipsCheckBoxCaption(int tipDays);

// The tips window's behaviour without the window: which tip it shows, and
// the counting and dating that go with showing it.
class TTipOfTheDay {
public:
  TTipOfTheDay(std::vector<TTip> tips, TTipState& state) : tips_(std::move(tips)), state_(state) {}

  // At start-up: shows a tip when one is due and stores `now` as the date.
  // Returns the tip shown, or nullopt (then the date is left alone).
  std::optional<size_t> ShowTipAtStartup(int tipDays, TDateTime now);
  // The menu command: shows the chosen tip; the date does not change.
  std::optional<size_t> ShowTipNow();
  // "Next tip" / "Previous tip" (wrapping); nullopt without tips.
  std::optional<size_t> Next();
  std::optional<size_t> Previous();

  bool HasTips() const { return !tips_.empty(); }  // enables the two buttons
  std::optional<size_t> Current() const { return current_; }
  const std::vector<TTip>& Tips() const { return tips_; }

private:
  void Show(size_t i);

  std::vector<TTip> tips_;
  TTipState& state_;
  std::optional<size_t> current_;
};

}  // namespace velmor
