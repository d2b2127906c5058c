// Selects a folder in a main window as a click in its folder tree would,
// reading in first folders made after the window, and lets the window
// follow.
#pragma once

#include "UiStoreFixture.h"
#include "ui/FolderTreeModel.h"
#include "ui/MainWindow.h"

#include <QTreeView>

#include <gtest/gtest.h>

namespace velmor::test {

inline void ShowFolderIn(ui::TMainWindow& window, int64_t folder) {
  if (!window.FolderModel().IndexOfKey(folder).isValid()) {
    window.FolderModel().Reload();
    window.FolderView().expandAll();
  }
  window.SelectFolder(folder);
  Settle();
  ASSERT_EQ(window.CurrentFolder(), folder);
}

}  // namespace velmor::test
