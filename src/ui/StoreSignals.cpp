#include "ui/StoreSignals.h"

#include "store/DBI.h"

namespace velmor::ui {

TStoreSignals::TStoreSignals(TDBI& dbi, QObject* parent) : QObject(parent), dbi_(dbi) {
  dbi_.OnFolderCountersChanged = [this](int64_t folder, int delta) { emit folderCountersChanged(folder, delta); };
  dbi_.OnMailDeleted = [this](int64_t key) { emit mailDeleted(key); };
}

TStoreSignals::~TStoreSignals() {
  dbi_.OnFolderCountersChanged = nullptr;
  dbi_.OnMailDeleted = nullptr;
}

}  // namespace velmor::ui
