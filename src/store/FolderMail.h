// The keys of the mail in one folder: the one query every layer uses to list
// a folder's mail (export, import threading, search), optionally narrowed by
// send date or by a thread checksum. The query is prepared once per shape and
// reused, so a caller that lists many folders keeps one TFolderMail.
//
// Threads: as the TStoreDb given.
#pragma once

#include "store/StoreDb.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

enum class TFolderMailOrder {
  Stored,  // by RecKey: the order the mail was stored in
  Table,   // the Mail table's primary index order (as record sets walk it)
};

struct TFolderMailFilter {
  // SendDateTime bounds, inclusive; none when not set.
  std::optional<double> sentFrom, sentTo;
  // Only mail with this CRCMsgID or this CRCSubject (at most one of the two;
  // served by the checksum indexes).
  std::optional<uint16_t> crcMsgId, crcSubject;
  TFolderMailOrder order = TFolderMailOrder::Stored;
};

class TFolderMail {
public:
  explicit TFolderMail(TStoreDb& db);
  ~TFolderMail();
  TFolderMail(const TFolderMail&) = delete;
  TFolderMail& operator=(const TFolderMail&) = delete;

  // Calls fn with each key in the filter's order; fn answers false to stop.
  // The statement stays busy while fn runs: fn must not use this object.
  // EVelmor when both checksums are given.
  void ForEach(int64_t folder, const TFolderMailFilter& filter, const std::function<bool(int64_t key)>& fn);
  std::vector<int64_t> Keys(int64_t folder, const TFolderMailFilter& filter = {});

private:
  TStoreStatement& Prepared(const TFolderMailFilter& filter);

  TStoreDb& db_;
  // One statement per shape: (no checksum, CRCMsgID, CRCSubject) x order.
  std::unique_ptr<TStoreStatement> statements_[6];
};

// What a folder that holds mail is: a mail folder or a recycle bin.
enum class TMailFolderKind { Mail, Bin };
// The kind of the folder with this key; nothing when there is no mail folder
// or bin with this key (contacts and rules folders hold no mail).
std::optional<TMailFolderKind> MailFolderKindOf(TStoreDb& db, int64_t folder);

// The keys of a folder's mail (one query, prepared for this call).
std::vector<int64_t> MailKeysOfFolder(TStoreDb& db, int64_t folder, const TFolderMailFilter& filter = {});

}  // namespace velmor
