// The end of the program, in this order: the main window has closed (it
// stored its own layout); the settings file is written; background work is
// stopped (the process-wide StopCommunication flag is raised and the data
// module's StopBackgroundWork waits, processing events, until the
// transmitter and the analyzer are idle); the data module closes the store
// and its data threads; the flag is lowered again.
#pragma once

#include <functional>

namespace velmor {
class TCfg;
class TDBI;
class TTransmitter;
}  // namespace velmor

class QWidget;

namespace velmor::ui {

// The stop sequence after the main window has gone. cfg may be null (the
// settings are then not written). A failure to write the settings does not
// keep the store open: it is thrown after the store is closed.
void RunStopSequence(TCfg* cfg, TDBI& dbi);

// Lets the data module stop the background threads before it closes: its
// StopBackgroundWork waits for the transmitter and the analyzer, showing
// "Please wait until all communications have ended..." with "&Cancel
// communications" while they are busy. For the owner of the transmitter.
void InstallBackgroundStop(TDBI& dbi, TTransmitter& transmitter, std::function<bool()> analyzerIdle,
                           QWidget* parent = nullptr);

}  // namespace velmor::ui
