// How a reply, a reply to all, a forward and a resend are formed from the
// mail they answer: recipients, subject, extra header, the account to send
// from, the header template with its placeholders, the quoted body and the
// attachments taken over. Window-free: the mail editor shows the result.
#pragma once

#include "body/Document.h"
#include "message/MailBody.h"
#include "platform/DateTime.h"
#include "text/TextUtils.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmor {

class TMDataSet;
class TMTable;

// The fields of the mail being answered.
struct TSourceMail {
  int64_t key = 0;
  std::string sender, receiver, cc, bcc, subject;
  std::string header;  // the stored header lines (CR LF)
  std::string text;    // the body in its format
  int format = 0;
  int priority = 0;
  TDateTime sendDateTime = 0;
  bool received = false;
  bool attachments = false;
};

// The current mail of the mail record set.
TSourceMail ReadSourceMail(TMDataSet& mails);

enum class TAnswerKind { Reply, ReplyToAll, Forward, Resend };

// The settings of the "Reply" or "Forward" section that shape a body.
struct TAnswerTemplate {
  bool useHeader = true;
  bool useIndent = true;
  std::string header;  // the template, CR LF line ends
};

// An attachment the answer takes over from the source mail.
struct TTakenAttachment {
  std::string fileName;
  std::string contentId;
  int64_t msgKey = 0;
  int64_t attachKey = 0;
};

struct TAnswer {
  std::string to, cc, bcc, subject;
  std::string header;          // extra header lines ("In-Reply-To: <id>")
  std::string accountAddress;  // choose the sending account by this address
  int format = 0;
  int priority = 0;
  bool keepSignature = true;   // false for a resend
  body::Document body;
  std::vector<TTakenAttachment> attachments;
};

// The template with each placeholder ([senddate], [from], [to], [subject],
// [cc], [bcc], any case) replaced by the source's field; a placeholder whose
// field is empty goes together with the blanks directly before it.
// senddate: the send date as text (the caller's form).
std::string FillAnswerTemplate(const std::string& tmpl, const TSourceMail& src, const std::string& sendDate);

// The send date as placeholder text: "YYYY-MM-DD HH:MM", or "" when unset.
std::string AnswerDateText(TDateTime t);

// Reply to all: the entries of (Reply-To, else Sender) followed by those of
// Receiver, each kept when it has an address that is none of ownAddresses
// (any ASCII case), written '"name" <address>' (also with an empty name)
// and joined with ";".
std::string ReplyToAllRecipients(const TSourceMail& src, const std::vector<std::string>& ownAddresses);

// Forms the answer. attachments: the attachment table (for forward and
// resend, which take the source's attachments over); ownAddresses: the
// addresses of the user's accounts; replyTo: the address a reply goes to
// when given (else Reply-To, else Sender).
TAnswer ComposeAnswer(TAnswerKind kind, const TSourceMail& src, TMTable& attachments,
                      const std::vector<std::string>& ownAddresses, const TAnswerTemplate& tmpl,
                      const TBodyLook& look, const std::string& replyTo = {});

}  // namespace velmor
