#include "ui/comm/NewMailSound.h"

#include "text/TextUtils.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#ifdef VELMOR_HAVE_MULTIMEDIA
#include <QSoundEffect>
#else
class QSoundEffect {};  // never made: the bell rings instead
#endif

namespace velmor::ui::comm {

bool IsPlayableWave(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > TNewMailSound::kMaxSoundBytes) return false;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(12);
  return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

TNewMailSound::TNewMailSound(QObject* parent) : QObject(parent) {}

TNewMailSound::~TNewMailSound() = default;

bool TNewMailSound::Play(const std::string& file) {
  Stop();
  const QString path = QString::fromStdString(Trim(file));
  if (path.isEmpty() || !IsPlayableWave(path)) return false;
#ifdef VELMOR_HAVE_MULTIMEDIA
  // Made at the first sound: the audio system is not started for users
  // without one.
  if (!effect_) effect_ = std::make_unique<QSoundEffect>();
  effect_->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
  effect_->play();  // failures of the audio system are ignored
#else
  QApplication::beep();
#endif
  playing_ = path;
  return true;
}

void TNewMailSound::Stop() {
#ifdef VELMOR_HAVE_MULTIMEDIA
  if (effect_) effect_->stop();
#endif
  playing_.clear();
}

}  // namespace velmor::ui::comm
