/*
 * Turns a stored mail into the fields of an answer. ReadSourceMail copies the current record of
 * the mail set into a TSourceMail, and ComposeAnswer fills a TAnswer from it by kind. Replies take
 * their recipient from the caller, Reply-To or Sender and add In-Reply-To; reply to all builds its
 * list through ReplyToAllRecipients, which drops the user's own addresses. Replies and forwards
 * quote the body under a header filled by FillAnswerTemplate, while forwards and resends take over
 * the attachment records.
 */
#include "message/ReplyBuilder.h"

#include "message/AttachmentItems.h"
#include "mime/Addresses.h"
#include "mime/HeaderFields.h"
#include "mime/LineText.h"
#include "mime/Subjects.h"
#include "store/FieldNames.h"
#include "store/DataSet.h"
#include "store/MTable.h"
#include "store/PackedFields.h"

#include <cstdio>

namespace velmor {

// Reads the record the set is positioned on, so the caller must move it to the mail being answered
// first.
TSourceMail ReadSourceMail(TMDataSet& mails) {
  auto str = [&](const char* name) { return mails.FieldByName(name).AsString(); };
  TSourceMail m;
  m.key = mails.GetRecKey();
  m.sender = str(fld::Sender);
  m.receiver = str(fld::Receiver);
  m.cc = str(fld::CC);
  m.bcc = str(fld::BCC);
  m.subject = str(fld::Subject);
  m.header = str(fld::Header);
  m.text = str(fld::Text);
  m.format = static_cast<int>(mails.FieldByName(fld::Format).AsInteger());
  m.priority = static_cast<int>(mails.FieldByName(fld::Priority).AsInteger());
  m.sendDateTime = mails.FieldByName(fld::SendDateTime).AsFloat();
  m.received = mails.FieldByName(fld::Received).AsBoolean();
  m.attachments = mails.FieldByName(fld::Attachments).AsBoolean();
  return m;
}

std::string AnswerDateText(TDateTime t) {
  // A send date of zero or below counts as unset and gives an empty text, which FillAnswerTemplate
  // then treats as an empty field.
  if (t <= 0) return {};
  const TDateParts p = DecodeDateTime(t);
  char buf[32];
  // For four-digit years the text takes 16 characters; snprintf truncates rather than overflows
  // when a field is wider.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", p.year, p.month, p.day, p.hour, p.minute);
  return buf;
}

std::string FillAnswerTemplate(const std::string& tmpl, const TSourceMail& src, const std::string& sendDate) {
  struct TPlace {
    const char* name;
    const std::string* value;
  };
  const TPlace places[] = {{"[senddate]", &sendDate}, {"[from]", &src.sender}, {"[to]", &src.receiver},
                           {"[subject]", &src.subject}, {"[cc]", &src.cc},     {"[bcc]", &src.bcc}};
  std::string out;
  out.reserve(tmpl.size());
  size_t i = 0;
  while (i < tmpl.size()) {
    bool replaced = false;
    // Only a "[" can start a placeholder; names are compared without case, and the first listed
    // name that matches is used.
    if (tmpl[i] == '[') {
      for (const TPlace& p : places) {
        const std::string_view name(p.name);
        if (!StartsWithNoCase(std::string_view(tmpl).substr(i), name)) continue;
        // An empty field also removes the blanks and tabs already written before it: "Cc: [cc]"
        // with no Cc becomes "Cc:".
        if (p.value->empty()) {
          while (!out.empty() && IsBlankOrTab(out.back())) out.pop_back();
        } else {
          // Field values are one line in the template: line ends become blanks.
          for (char c : *p.value) out += (c == '\r' || c == '\n') ? ' ' : c;
        }
        i += name.size();
        replaced = true;
        break;
      }
    }
    // Anything that is not a known placeholder, including an unknown "[name]", is copied byte by
    // byte.
    if (!replaced) out += tmpl[i++];
  }
  return out;
}

std::string ReplyToAllRecipients(const TSourceMail& src, const std::vector<std::string>& ownAddresses) {
  const TStringList headerLines = SplitLines(src.header);
  std::string first = Trim(GetHeaderField(headerLines, "Reply-To"));
  if (first.empty()) first = src.sender;
  std::vector<TAddressEntry> entries = ParseAddressList(first);
  for (TAddressEntry& e : ParseAddressList(src.receiver)) entries.push_back(std::move(e));
  std::string out;
  for (const TAddressEntry& e : entries) {
    const std::string address = Trim(e.address);
    // Entries with only a name (no bracket address and no "@") are left out.
    if (address.empty()) continue;
    bool own = false;
    for (const std::string& a : ownAddresses) own = own || EqualsNoCase(Trim(a), address);
    if (own) continue;
    if (!out.empty()) out += ";";
    // A name is quoted with its own quotes and backslashes escaped, so no
    // name can add or change a recipient when the list is read again.
    out += e.name.empty() ? "\"\" <" + address + ">" : FormatAddress(e.name, address);
  }
  return out;
}

namespace {

// Only the first entry's address is used to choose the sending account.
std::string FirstAddress(const std::string& list) { return Trim(ParseAddressEntry(list, 0).address); }

void BuildBody(TAnswer& a, const TSourceMail& src, const TAnswerTemplate& tmpl, const TBodyLook& look) {
  // Loading empty text sets the body up for the source's format and look; the items are then
  // cleared so that only the header paragraph and the source text follow.
  LoadMailBody(a.body, "", src.format, look);
  a.body.items.clear();
  if (tmpl.useHeader) {
    // The two CR LF pairs leave empty lines above the filled header.
    AppendPlainParagraphs(a.body, "\r\n\r\n" + FillAnswerTemplate(tmpl.header, src, AnswerDateText(src.sendDateTime)));
  }
  AppendMailBody(a.body, src.text, src.format, look, tmpl.useIndent);
}

}  // namespace

TAnswer ComposeAnswer(TAnswerKind kind, const TSourceMail& src, TMTable& attachments,
                      const std::vector<std::string>& ownAddresses, const TAnswerTemplate& tmpl,
                      const TBodyLook& look, const std::string& replyTo) {
  TAnswer a;
  a.format = src.format;
  switch (kind) {
    case TAnswerKind::Reply:
    case TAnswerKind::ReplyToAll: {
      // The source's first Receiver address picks the account a reply goes out from; forward and
      // resend use the first Sender address instead.
      a.accountAddress = FirstAddress(src.receiver);
      if (kind == TAnswerKind::Reply) {
        // The order is the caller's replyTo, then the Reply-To header, then Sender; the first two
        // are trimmed.
        a.to = Trim(replyTo);
        if (a.to.empty()) a.to = Trim(GetHeaderField(SplitLines(src.header), "Reply-To"));
        if (a.to.empty()) a.to = src.sender;
      } else {
        a.to = ReplyToAllRecipients(src, ownAddresses);
        // Cc and Bcc are taken as stored, own addresses included.
        a.cc = src.cc;
        a.bcc = src.bcc;
      }
      a.subject = MakeReplySubject(src.subject, true);
      const std::string id = Trim(GetHeaderField(SplitLines(src.header), "Message-ID"));
      // In-Reply-To carries the source's Message-ID as written, and only when it has one.
      if (!id.empty()) a.header = "In-Reply-To: " + id;
      BuildBody(a, src, tmpl, look);
      break;
    }
    case TAnswerKind::Forward:
      a.accountAddress = FirstAddress(src.sender);
      a.subject = MakeReplySubject(src.subject, false);
      a.priority = src.priority;
      BuildBody(a, src, tmpl, look);
      break;
    case TAnswerKind::Resend:
      a.accountAddress = FirstAddress(src.sender);
      a.to = src.receiver;
      a.cc = src.cc;
      a.bcc = src.bcc;
      a.subject = src.subject;
      a.priority = src.priority;
      a.keepSignature = false;
      // A resend carries the source text unquoted, with no template header.
      LoadMailBody(a.body, src.text, src.format, look);
      break;
  }
  if (kind == TAnswerKind::Forward || kind == TAnswerKind::Resend) {
    // Each taken attachment keeps src.key and its own attachKey, pointing back to the source's
    // attachment record.
    for (const TAttachmentItem& item : LoadAttachmentItems(attachments, src.key, true))
      a.attachments.push_back({item.fileName, item.contentId, src.key, item.attachKey});
  }
  return a;
}

}  // namespace velmor
