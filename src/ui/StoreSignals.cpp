#include "ui/StoreSignals.h"

#include "store/DBI.h"

#include <exception>

namespace velmor::ui {

TStoreSignals::TStoreSignals(TDBI& dbi, QObject* parent) : QObject(parent), dbi_(dbi), access_(dbi) {
  dbi_.OnFolderCountersChanged = [this](int64_t folder, int delta) { emit folderCountersChanged(folder, delta); };
  dbi_.OnMailDeleted = [this](int64_t key) { emit mailDeleted(key); };
}

TStoreSignals::~TStoreSignals() {
  dbi_.OnFolderCountersChanged = nullptr;
  dbi_.OnMailDeleted = nullptr;
}

void TStoreSignals::Release() {
  if (released_) return;
  released_ = true;
  // The holders let go while the store is still open; closing it may run
  // the event loop (waiting for background threads), when nothing may touch
  // the store any more.
  emit storeClosing();
  try {
    access_.Release();
  } catch (...) {
    // Not closed after all: the holders take the store up again.
    Restore();
    throw;
  }
}

void TStoreSignals::Restore() {
  if (!released_) return;
  released_ = false;
  std::exception_ptr failure;
  try {
    access_.Restore();
  } catch (...) {
    failure = std::current_exception();
  }
  // Told in every case: background work may run again, and the holders
  // rebuild (or, with the store still closed, stay empty).
  emit storeReopened();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace velmor::ui
