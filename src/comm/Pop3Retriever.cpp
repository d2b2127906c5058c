#include "comm/Pop3Retriever.h"

#include "comm/Pop3Client.h"
#include "comm/Transmitter.h"
#include "text/TextUtils.h"

#include <map>

namespace velmor {

namespace {

// Progress of receiving lines is reported at most every this many bytes.
constexpr int64_t kProgressStep = 64 * 1024;

// With PIPELINING, RETRs are sent ahead of the answer being read, at most this
// many and (beyond the first) at most this many listed bytes, which bounds
// what a cancel has to read and throw away.
constexpr size_t kRetrAhead = 16;
constexpr int64_t kRetrAheadBytes = 1024 * 1024;

// A message larger than the size limit (kilobytes, rounded up) is skipped.
bool TooLarge(int64_t limitKb, int64_t size) { return limitKb > 0 && limitKb < (size + 1023) / 1024; }

}  // namespace

TPOP3Retriever::TPOP3Retriever(ICommServices& services, TReceivedMailChannel& channel, std::function<void()> wake,
                               std::chrono::milliseconds filingWait)
    : services_(services), channel_(channel), wake_(std::move(wake)), filingWait_(filingWait) {}

TRetrieveCounts TPOP3Retriever::Run(const TAccountPtr& account) {
  TRetrieveCounts counts;
  const TAccountSettings s = account->Settings();
  TUIDList& uids = account->UIDs();
  TCommProgress progress{pkPop3Started};
  services_.Progress(progress);

  TPop3Client client(services_.NewTransport());
  // Reports a failed request unless it failed because the user cancelled.
  auto fail = [&](const TCommResult& r) {
    if (r.code != kCommCancelled && !services_.Canceled()) services_.Error(Pop3Error(r));
  };
  auto quit = [&] {
    services_.Progress(TCommProgress{pkPop3Quitting});
    return client.Quit();
  };

  TCommResult r = client.Connect(Trim(s.POP3Server), Trim(s.POP3Port), Pop3ConnectionSecurity(s));
  if (!r.Ok()) {
    fail(r);
    return counts;
  }
  // APOP when allowed and the greeting offers it; USER/PASS otherwise.
  if (!s.DisableAPOPAuth && !client.ApopTimestamp().empty()) {
    r = client.APop(s.POP3UserName, s.POP3Password);
  } else {
    r = client.User(s.POP3UserName);
    if (r.Ok()) r = client.Pass(s.POP3Password);
  }
  int count = 0;
  int64_t mailboxSize = 0;
  // CAPA tells whether commands may be pipelined; a server without it gets
  // one command at a time.
  std::vector<std::string> capabilities;
  if (r.Ok()) r = client.Capa(capabilities);
  if (r.Ok()) r = client.Stat(count, mailboxSize);
  std::vector<TPop3ListItem> sizes;
  std::vector<TPop3UidItem> ids;
  if (r.Ok() && count > 0) r = client.ListAll(sizes);
  if (r.Ok() && count > 0) r = client.UidlAll(ids);
  if (!r.Ok()) {
    fail(r);
    if (client.Connected()) quit();
    return counts;
  }
  progress = TCommProgress{pkPop3Count, count, 0, 0, 0, 0, mailboxSize};
  services_.Progress(progress);

  std::map<int, int64_t> sizeOf;
  for (const TPop3ListItem& i : sizes) sizeOf[i.number] = i.size;
  std::map<int, std::string> uidOf;
  for (const TPop3UidItem& i : ids) uidOf[i.number] = i.uid;

  // The walk: decide for every listed message what it needs; nothing is
  // deleted before the downloads end and filing has stored the messages.
  uids.ClearSeenFlags();
  std::vector<std::pair<int, std::string>> deletable;  // stored before this session
  struct TWanted {
    int number;
    std::string uid;
    int64_t size;
  };
  std::vector<TWanted> wanted;  // new: to download
  bool complete = true;
  int64_t done = 0;
  for (int number = 1; number <= count; ++number) {
    if (services_.Canceled()) {
      complete = false;
      break;
    }
    const int64_t size = sizeOf.count(number) ? sizeOf[number] : 0;
    std::string uid = uidOf.count(number) ? uidOf[number] : std::string();
    // A message the server lists no id for cannot be remembered across
    // sessions; when it is to be deleted anyway, an id of this session only
    // lets it be deleted once filing has stored it. Server ids are printable,
    // so this one never equals one of them.
    const bool sessionId = uid.empty() && !s.LeaveMsgsOnServer;
    if (sessionId) uid = "\x01session " + std::to_string(number);
    if (TooLarge(s.MaxDownloadSize, size)) {
      // Never deleted unseen: the user decides what happens to it.
      uids.Meet(uid);  // listed: its id, if known, stays remembered
      done += size;
      ++counts.Skipped;
      services_.Progress(TCommProgress{pkPop3Receiving, count, number, 0, size, done, mailboxSize});
      services_.Error(TCommError{kNoticePop3, 0,
                                 "message " + std::to_string(number) + " (" + std::to_string(size) +
                                     " bytes) is larger than the download limit of " +
                                     std::to_string(s.MaxDownloadSize) + " KB and was left on the server",
                                 {}});
      continue;
    }
    const TUIDList::TMatch known = uids.Meet(uid);
    if (!known.isNew) {
      // Deleted only when it is stored (it has a mail key).
      if (known.mailKey != 0 && (!s.LeaveMsgsOnServer || (s.DeleteAfterRemove && known.removed)))
        deletable.emplace_back(number, uid);
      continue;
    }
    wanted.push_back({number, std::move(uid), size});
  }

  // The downloads, in order. With PIPELINING the next RETRs are already on the
  // wire while an answer is read, so the server never waits for a command.
  std::vector<std::pair<int, std::string>> fetched;  // handed to filing now
  size_t sent = 0;
  int64_t aheadBytes = 0;  // listed size of the RETRs sent but not yet read
  for (size_t i = 0; complete && i < wanted.size(); ++i) {
    if (services_.Canceled()) {
      complete = false;
      break;
    }
    while (sent < wanted.size() &&
           (sent == i || (client.Pipelining() && sent - i < kRetrAhead && aheadBytes < kRetrAheadBytes))) {
      r = client.SendRetr(wanted[sent].number);
      if (!r.Ok()) break;
      aheadBytes += wanted[sent].size;
      ++sent;
    }
    if (!r.Ok()) {
      fail(r);
      complete = false;
      break;
    }
    // Plain names, not a structured binding: the progress callback below
    // captures them.
    const int number = wanted[i].number;
    const std::string& uid = wanted[i].uid;
    const int64_t size = wanted[i].size;
    aheadBytes -= size;
    services_.Progress(TCommProgress{pkPop3Receiving, count, number, 0, size, done, mailboxSize});
    auto record = std::make_shared<TEMailThreadRecord>();
    record->account = account;
    record->uid = uid;
    int64_t received = 0, reported = 0;
    r = client.ReadRetr(
        [&](std::string_view line, bool partial) {
          record->message.append(line);
          if (!partial) record->message.append("\r\n");
          received += static_cast<int64_t>(line.size()) + (partial ? 0 : 2);
          if (received - reported >= kProgressStep) {
            reported = received;
            services_.Progress(TCommProgress{pkPop3Receiving, count, number, received, size, done + received,
                                             mailboxSize});
          }
        },
        size * 2 + 1024 * 1024);  // a server that lies about the size ends the session
    if (!r.Ok()) {
      fail(r);  // a message not completely received is not handed over
      complete = false;
      break;
    }
    done += received;
    uids.AddUID(uid);
    channel_.Push(std::move(record));
    if (wake_) wake_();
    ++counts.Downloaded;
    fetched.emplace_back(number, uid);
  }

  // Filing stores the messages of this session; wait (bounded) until it has.
  std::vector<std::string> waitFor;
  for (const auto& f : fetched)
    if (!f.second.empty()) waitFor.push_back(f.second);
  std::vector<std::string> keyed;
  if (!waitFor.empty())
    keyed = uids.WaitForMailKeys(waitFor, std::chrono::steady_clock::now() + filingWait_,
                                 [&] { return services_.Canceled(); });
  counts.Filed = static_cast<int64_t>(keyed.size());
  if (!s.LeaveMsgsOnServer)
    for (const auto& f : fetched)
      if (std::find(keyed.begin(), keyed.end(), f.second) != keyed.end()) deletable.push_back(f);

  if (!client.Connected()) return counts;  // lost: the server keeps everything
  std::vector<std::string> deleted;
  if (r.Ok() && !services_.Canceled()) {
    std::vector<int> numbers, marked;
    for (const auto& d : deletable) numbers.push_back(d.first);
    r = client.DeleEach(numbers, marked);
    if (!r.Ok()) fail(r);
    // marked keeps the order of deletable, with the refused ones left out.
    size_t m = 0;
    for (const auto& [number, uid] : deletable)
      if (m < marked.size() && marked[m] == number) {
        deleted.push_back(uid);
        ++m;
      }
  }
  if (!client.Connected()) return counts;
  const TCommResult q = quit();
  if (!q.Ok()) {
    fail(q);  // the server did not commit the deletions: they count for nothing
    return counts;
  }
  counts.Deleted = static_cast<int64_t>(deleted.size());
  // Session ids are forgotten, stored or not: the next session cannot match them.
  for (const auto& f : fetched)
    if (f.second.starts_with('\x01')) deleted.push_back(f.second);
  uids.PurgeUIDs(deleted, complete && r.Ok());
  return counts;
}

}  // namespace velmor
