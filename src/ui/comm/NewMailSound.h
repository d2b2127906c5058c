// The sound announcing new mail: the file the user chose as "SoundFile" in
// the preferences, played while "PlaySound" is on, and stopped with the
// notification. Only the user's own setting names the file; nothing from
// mail or from the servers does.
//
// Wave files (RIFF "WAVE", at most kMaxSoundBytes) are played through Qt
// Multimedia when the build has it, else the desktop's bell rings. Other
// files (MIDI ".mid" and ".rmi" among them), missing files and anything that
// is not a regular file are ignored, as is a sound the audio system cannot
// play.
//
// Threads: GUI thread.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QSoundEffect;

namespace velmor::ui::comm {

class TNewMailSound final : public QObject {
public:
  static constexpr int64_t kMaxSoundBytes = 16 << 20;

  explicit TNewMailSound(QObject* parent = nullptr);
  ~TNewMailSound() override;

  // Starts file (trimmed); false when it is ignored (see above).
  bool Play(const std::string& file);
  void Stop();
  // The file playing since the last Play, "" when none (for tests).
  const QString& Playing() const { return playing_; }

private:
  QString playing_;
  std::unique_ptr<QSoundEffect> effect_;  // stays empty in a build without Qt Multimedia
};

// Whether path names a regular file of at most kMaxSoundBytes that starts as
// a wave file ("RIFF", a length, "WAVE").
bool IsPlayableWave(const QString& path);

}  // namespace velmor::ui::comm
