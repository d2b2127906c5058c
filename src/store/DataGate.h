// The base of every record set: the link to its data thread, the table kind,
// the record type, activity, and the fan-out of notifications to the lists
// that show the set.
//
// Notifications reach a gate only on the main data thread (GUI thread):
// TMDataThread::Dispatch calls Notification for every gate of the matching
// record type; the gate passes the record on to its links when
// AcceptsNotification says so. mnkRefresh goes to the links directly,
// never through the dispatcher.
//
// Threads: a gate belongs to its data thread's thread.
#pragma once

#include "store/DataCenter.h"

#include <string>
#include <vector>

namespace velmor {

class TMDataThread;
class TAField;

// Whoever shows a record set (a list control) and follows its changes.
class IMDataLink {
public:
  virtual ~IMDataLink() = default;
  virtual void DataNotify(const TMDNotifyRec& rec) = 0;
};

enum class TMTableType { mttEMail, mttSupport, mttMemView };

class TMDataGate {
public:
  explicit TMDataGate(std::string name);
  virtual ~TMDataGate();
  TMDataGate(const TMDataGate&) = delete;
  TMDataGate& operator=(const TMDataGate&) = delete;

  const std::string& Name() const { return name_; }
  // Attaches to the data thread (detaching from the previous one); nullptr detaches.
  virtual void SetDataThread(TMDataThread* thread);
  TMDataThread* DataThread() const { return thread_; }
  int GateNumber() const { return number_; }

  virtual void SetTableType(TMTableType t) { tableType_ = t; }
  TMTableType TableType() const { return tableType_; }
  virtual void SetRecType(int recType) { recType_ = recType; }
  int RecType() const { return recType_; }

  virtual bool GetActive() const = 0;
  // Needs an active data thread for true.
  virtual void SetActive(bool active) = 0;

  void AddLink(IMDataLink* link);
  void RemoveLink(IMDataLink* link);
  // Passes rec to every linked list.
  virtual void NotifyLinks(const TMDNotifyRec& rec);
  // Sends mnkRefresh to the linked lists only.
  virtual void RefreshLinks();
  // Whether a notification of the main data thread concerns this set.
  virtual bool AcceptsNotification(const TMDNotifyRec&) const { return true; }
  // Called by the main data thread's Dispatch.
  void Notification(const TMDNotifyRec& rec) {
    if (AcceptsNotification(rec)) NotifyLinks(rec);
  }

  virtual TAField& FieldByName(const std::string& name) = 0;

private:
  std::string name_;
  TMDataThread* thread_ = nullptr;
  int number_ = -1;
  TMTableType tableType_ = TMTableType::mttEMail;
  int recType_ = 0;
  std::vector<IMDataLink*> links_;
};

}  // namespace velmor
