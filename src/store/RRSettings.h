// The settings of the Recently Received list, as a plain record so that the
// store needs nothing of the configuration layer above it.
#pragma once

namespace velmor {

// The settings the list follows. The configuration's "RecentlyReceived"
// section is one of these, so the list reads the values the user last saved.
struct TRRSettings {
  bool RememberAll = false;
  bool OpenOnSelect = false;
  bool RemoveAfterRead = false;
  bool RemoveAfterDays = false;
  int Days = 0;
  int RowCount = 0;
};

}  // namespace velmor
