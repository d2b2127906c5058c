/*
 * Composes each queued mail of an account and delivers the whole send batch in one SMTP session.
 * Run connects, greets and authenticates through TSmtpClient, then takes keys from the account's
 * SendBatch one by one. For each key it checks that the mail is sendable, composes it with
 * ComposeMail and sends MAIL FROM, RCPT TO and DATA. MarkSent then records the accepted mail in
 * mails_. The helpers above build the header lines (AppendHeaderField, Fold) and the recipient
 * list (MailRecipients). Run relies on mails_ staying on the located mail from Sendable through
 * ComposeMail.
 */
#include "comm/SmtpSender.h"

#include "comm/AccountOutbox.h"
#include "comm/SmtpClient.h"
#include "comm/Transmitter.h"
#include "message/MailCommands.h"
#include "message/MessageBuild.h"
#include "mime/Addresses.h"
#include "mime/Crc16.h"
#include "mime/EncodedWords.h"
#include "mime/LineText.h"
#include "mime/MailDate.h"
#include "mime/Subjects.h"
#include "store/DataTree.h"
#include "store/FieldNames.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"

#include <algorithm>

namespace velmor {

namespace {

constexpr size_t kFoldWidth = 72;
constexpr const char* kUserAgent = "Velmor 1.30";

// Fields composed for each sending (and the MIME fields of the builder): left
// out of the stored header, so composing again never doubles them.
bool IsComposedField(std::string_view line) {
  // A continuation line of one of these fields, or of any field starting with "Content-", is
  // dropped along with the field's first line.
  static const char* const kNames[] = {"Date", "From", "Subject", "To", "cc", "Message-ID",
                                       "User-Agent", "x-priority", "MIME-Version"};
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string name = Trim(line.substr(0, colon));
  if (name.size() >= 8 && EqualsNoCase(name.substr(0, 8), "Content-")) return true;
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return EqualsNoCase(name, n); });
}

// No CR, LF or NUL inside one header value.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(c == '\r' || c == '\n' || c == '\0' ? ' ' : c);
  return out;
}

// A list of addresses as an outgoing header value.
std::string HeaderAddresses(std::string_view list) {
  std::string out;
  for (const TAddressEntry& e : ParseAddressList(list)) {
    if (!out.empty()) out += ", ";
    out += FormatHeaderAddress(e.name, e.address);
  }
  return out;
}

// Cuts text at the last blank or tab found at or before index 71, searching no lower than index 2.
// For example, a 100-character line with its last fitting blank at index 60 becomes a 60-character
// line and a 40-character line that starts with that blank, which makes the second line a
// continuation. A run with no blank stays as one over-long line.
void Fold(TStringList& header, std::string text) {
  while (text.size() > kFoldWidth) {
    size_t cut = std::string::npos;
    for (size_t i = std::min(text.size() - 1, kFoldWidth - 1); i >= 2; --i) {
      if (text[i] == ' ' || text[i] == '\t') {
        cut = i;
        break;
      }
    }
    if (cut == std::string::npos) break;
    header.push_back(text.substr(0, cut));
    // The blank is kept at the front of the rest, so that rest is a valid continuation line.
    text.erase(0, cut);
  }
  header.push_back(std::move(text));
}

}  // namespace

void AppendHeaderField(TStringList& header, std::string_view name, std::string_view value) {
  const std::string v = Trim(value);
  if (v.empty()) return;
  // A fold (CR LF before a blank or tab, as encoded words come) starts a
  // continuation line; any other CR, LF or NUL becomes a blank, so a value
  // never adds a header field.
  TStringList pieces(1);
  for (size_t i = 0; i < v.size(); ++i) {
    // For a CR LF followed by a blank or tab, the ++i here plus the loop's own ++i skip both CR
    // and LF. The blank or tab then starts the new piece.
    if (v[i] == '\r' && i + 2 < v.size() && v[i + 1] == '\n' && (v[i + 2] == ' ' || v[i + 2] == '\t')) {
      pieces.emplace_back();
      ++i;
      continue;
    }
    const char c = v[i];
    pieces.back().push_back(c == '\r' || c == '\n' || c == '\0' ? ' ' : c);
  }
  // Only the first piece carries the field name. Later pieces already begin with their blank or
  // tab, and any that hold nothing but blanks are dropped.
  Fold(header, std::string(name) + ": " + pieces.front());
  for (size_t i = 1; i < pieces.size(); ++i)
    if (!Trim(pieces[i]).empty()) Fold(header, pieces[i]);
}

std::vector<std::string> MailRecipients(std::string_view to, std::string_view cc, std::string_view bcc) {
  std::vector<std::string> out;
  for (std::string_view list : {to, cc, bcc}) {
    for (const TAddressEntry& e : ParseAddressList(list)) {
      const std::string address = OneLine(Trim(e.address));
      if (address.empty()) continue;
      // Keeps the first spelling of an address, so a BCC repeat of a To address goes out once.
      if (std::none_of(out.begin(), out.end(), [&](const std::string& a) { return EqualsNoCase(a, address); }))
        out.push_back(address);
    }
  }
  return out;
}

TComposedMail ComposeMail(TMDataTree& mails, TMTable& folders, TMTable& attachments, const TAccountSettings& account,
                          int sequence) {
  TComposedMail m;
  // Reads fields of the record that is current in mails; the caller must have located the mail
  // first.
  auto field = [&](const char* name) { return mails.FieldByName(name).AsString(); };
  m.sendTime = Now();
  TStringList& h = m.header;
  AppendHeaderField(h, "Date", FormatMailDate(m.sendTime));
  AppendHeaderField(h, "From", FormatHeaderAddress(Trim(account.RealName), Trim(account.EMailAccount)));
  m.subject = field(fld::Subject);
  if (folders.Locate(mails.GetFolderKey()) && folders.FieldByName(fld::AddKeywords).AsBoolean()) {
    TStringList keywords;
    SplitKeywordList(folders.FieldByName(fld::Keywords).AsString(), keywords);
    // Adds the keywords last to first.
    for (auto it = keywords.rbegin(); it != keywords.rend(); ++it) m.subject = AddKeyword(m.subject, *it);
  }
  AppendHeaderField(h, "Subject", EncodeHeaderWords(OneLine(Trim(m.subject)), 9));
  AppendHeaderField(h, "To", HeaderAddresses(field(fld::Receiver)));
  AppendHeaderField(h, "cc", HeaderAddresses(field(fld::CC)));
  std::string sender = Trim(ParseAddressEntry(field(fld::Sender), 0).address);
  if (sender.empty()) sender = Trim(account.EMailAccount);
  m.messageId = MakeMessageId(sender, mails.GetRecKey(), m.sendTime, sequence);
  AppendHeaderField(h, "Message-ID", m.messageId);
  AppendHeaderField(h, "User-Agent", kUserAgent);
  const int64_t priority = mails.FieldByName(fld::Priority).AsInteger();
  // Priority 1 gives "2" and priority 2 gives "4". Any other value gives an empty value, so no
  // x-priority line is written.
  AppendHeaderField(h, "x-priority", priority == 1 ? "2" : priority == 2 ? "4" : "");
  // The stored header's own lines (a reply's In-Reply-To, ...), each field
  // with its continuation lines.
  bool skipping = false;
  for (std::string& line : SplitLines(field(fld::Header))) {
    std::erase_if(line, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    if (Trim(line).empty()) continue;
    const bool continuation = line.front() == ' ' || line.front() == '\t';
    // A continuation line takes the skip decision of the field line before it.
    if (!continuation) skipping = IsComposedField(line);
    if (!skipping && !(continuation && h.size() <= 0)) h.push_back(std::move(line));
  }
  // The builder gets the header built so far and adds the MIME fields and the body lines.
  BuildMessageBody(mails.Table(), attachments, m.header, m.body);
  return m;
}

TSMTPSender::TSMTPSender(ICommServices& services, TMDataTree& mails, TMTable& folders, TMTable& attachments)
    : services_(services), mails_(mails), folders_(folders), attachments_(attachments) {}

// The Refresh lets the check see changes made since the last read, such as a mail already sent or
// deleted.
bool TSMTPSender::Sendable(int64_t key) {
  mails_.Refresh();
  return mails_.Locate(key) && mails_.FieldByName(fld::Unsend).AsBoolean() &&
         folders_.Locate(mails_.GetFolderKey());
}

void TSMTPSender::MarkSent(TEMailAccount& account, int64_t key, const TComposedMail& mail) {
  // The key leaves the batch and the queue before the record is updated, so a failed update does
  // not cause a second send.
  account.SendBatch().Remove(key);
  account.UnqueueMail(key);
  if (!mails_.Locate(key)) return;
  const int64_t folder = mails_.GetFolderKey();
  mails_.Edit();
  // If any field write or the Post throws, the edit is cancelled so mails_ does not stay in edit
  // state.
  try {
    mails_.FieldByName(fld::Unsend).SetAsBoolean(false);
    mails_.FieldByName(fld::Draft).SetAsBoolean(false);
    mails_.FieldByName(fld::SendDateTime).SetAsFloat(mail.sendTime);
    mails_.FieldByName(fld::Header).SetAsString(JoinLines(mail.header));
    mails_.FieldByName(fld::CRCMsgID).SetAsInteger(MessageIdCrc(mail.messageId));
    mails_.FieldByName(fld::CRCSubject).SetAsInteger(SubjectCrc(mails_.FieldByName(fld::Subject).AsString()));
    mails_.Post();
  } catch (...) {
    mails_.Cancel();
    throw;  // reported by the caller
  }
  // The folder key is read before the edit. The mail moves only when its folder asks for it and
  // names a different target folder.
  if (folders_.Locate(folder) && folders_.FieldByName(fld::MoveSendMail).AsBoolean()) {
    if (std::optional<int64_t> target = MoveToFolderKey(folders_); target && *target != folder)
      MoveMail(mails_, {key}, *target);
  }
}

TSendCounts TSMTPSender::Run(const TAccountPtr& accountPtr) {
  TSendCounts counts;
  TEMailAccount& account = *accountPtr;
  const TAccountSettings s = account.Settings();
  TThreadChannel<int64_t>& batch = account.SendBatch();
  // The batch size is read once. It serves as the total for progress and for the size estimate.
  int64_t count = static_cast<int64_t>(batch.Count());
  if (count <= 0) return counts;
  // The sequence advances once for each run and once for each composed mail, wrapping at 100. It
  // goes into MakeMessageId.
  sequence_ = (sequence_ + 1) % 100;
  services_.Progress(TCommProgress{pkSmtpStarted});

  TSmtpClient client(services_.NewTransport());
  // Cancellation is not reported as an error, whether it comes as a result code or as the
  // service's cancel flag.
  auto fail = [&](const TCommResult& r) {
    if (r.code != kCommCancelled && !services_.Canceled()) services_.Error(SmtpError(r));
  };
  auto quit = [&] {
    services_.Progress(TCommProgress{pkSmtpQuitting});
    client.Quit();
  };
  // A blank SMTP user name means the POP3 credentials are used.
  const bool ownLogin = !Trim(s.SMTPUserName).empty();
  const std::string user = ownLogin ? s.SMTPUserName : s.POP3UserName;
  const std::string password = ownLogin ? s.SMTPPassword : s.POP3Password;

  TCommResult r = client.Connect(Trim(s.SMTPServer), Trim(s.SMTPPort), SmtpConnectionSecurity(s));
  if (r.Ok()) r = client.Hello({Trim(s.EMailAccount), Trim(user)});
  // Without a user name, or when no method can be used, the session goes on unauthenticated.
  if (r.Ok() && !Trim(user).empty() && client.ChooseAuth() != TSmtpAuthMethod::None)
    r = client.Authenticate(user, password);
  if (!r.Ok()) {
    fail(r);
    if (client.Connected()) quit();
    return counts;
  }

  int64_t index = 0, prepared = 0, sent = 0;
  while (std::optional<int64_t> key = batch.Peek()) {
    if (services_.Canceled() || !client.Connected()) break;
    if (!Sendable(*key)) {
      // The key is removed from the batch only, not from the account queue.
      batch.Remove(*key);  // gone or sent: the next send job drops it from the queue
      continue;
    }
    ++index;
    const std::vector<std::string> recipients = MailRecipients(mails_.FieldByName(fld::Receiver).AsString(),
                                                               mails_.FieldByName(fld::CC).AsString(),
                                                               mails_.FieldByName(fld::BCC).AsString());
    if (recipients.empty()) {
      services_.Error(TCommError{kErrSmtpException, 0,
                                 "the mail \"" + mails_.FieldByName(fld::Subject).AsString() +
                                     "\" has no recipient and stays queued",
                                 {}});
      batch.Remove(*key);
      ++counts.Failed;
      continue;
    }
    const TComposedMail mail = ComposeMail(mails_, folders_, attachments_, s, sequence_);
    sequence_ = (sequence_ + 1) % 100;
    int64_t size = 0;
    // Each line counts 2 more bytes for its CR LF ending.
    for (const std::string& l : mail.header) size += static_cast<int64_t>(l.size()) + 2;
    for (const std::string& l : mail.body) size += static_cast<int64_t>(l.size()) + 2;
    prepared += size;
    // Estimates the total from the average size so far, and it is never less than prepared. The
    // 128 factor keeps fractions of that average. For example, with count 4, index 3 and prepared
    // 1000, the average is 128000/3 = 42666, times 4 is 170664, and divided by 128 is 1333. Plain
    // integer division would give 1332.
    const int64_t expected = index < count ? std::max(prepared, count * (prepared * 128 / index) / 128) : prepared;
    services_.Progress(TCommProgress{pkSmtpSending, count, index, 0, size, sent, expected});

    std::vector<TSmtpRecipientResult> results;
    r = client.MailFrom(Trim(s.EMailAccount));
    if (r.Ok()) r = client.RcptTo(recipients, results);
    if (r.Ok()) {
      for (const TSmtpRecipientResult& rr : results)
        if (!rr.result.Ok())
          services_.Error(TCommError{kNoticeSmtp, rr.result.code,
                                     "the recipient " + rr.address + " was refused: " + rr.result.text, {}});
      int64_t mailSent = 0;
      // The progress callback only adds up bytes. The mail's total is added to sent after DATA
      // returns.
      r = client.Data(mail.header, mail.body, [&](size_t bytes) { mailSent += static_cast<int64_t>(bytes); });
      sent += mailSent;
    }
    if (!r.Ok()) {
      fail(r);
      ++counts.Failed;
      batch.Remove(*key);  // stays in the queue for the next send job
      // A refusal of this mail: the next one may go. Anything else ends the session.
      const bool thisMail = (r.code >= 400 && r.code < 600) || r.code == kCommBadArgument || r.code == kCommNoRecipient;
      if (!client.Connected() || !thisMail) break;
      // RSET clears the refused transaction before the next MAIL FROM. If RSET fails, the session
      // ends.
      r = client.Rset();
      if (!r.Ok()) break;
      continue;
    }
    services_.Progress(TCommProgress{pkSmtpSending, count, index, size, size, sent, expected});
    try {
      // The server has already accepted the mail, so it counts as sent even when marking it
      // throws.
      MarkSent(account, *key, mail);
    } catch (const EVelmor& e) {
      services_.Error(TCommError{kErrSmtpException, 0, std::string("the sent mail could not be marked: ") + e.what(), {}});
    }
    ++counts.Sent;
  }
  // Quit is skipped when the connection is already gone, for example after a transport failure
  // ended the loop.
  if (client.Connected()) quit();
  return counts;
}

}  // namespace velmor
