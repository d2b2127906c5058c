// The store's vocabulary: the name of every physical column and logical field
// of the three store files, and the bits of the Flags columns. Field
// declarations (RecordFields.cpp), record sets and every caller of
// FieldByName spell names through these constants, so a name is written once.
//
// fld:: names convert to the std::string FieldByName takes and are usable
// wherever a column name is a const char* (TMOrder, ColumnIndex).
#pragma once

#include <cstdint>
#include <string>

namespace velmor {

namespace fld {

// ---- physical columns shared by the store files
inline constexpr const char* RecType = "RecType";
inline constexpr const char* Folder = "Folder";
inline constexpr const char* ParentKey = "ParentKey";
inline constexpr const char* RecKey = "RecKey";
inline constexpr const char* Flags = "Flags";
inline constexpr const char* AddInfo = "AddInfo";
inline constexpr const char* AddSorter = "AddSorter";

// ---- Support.dat columns
// SortOrder: the physical position among siblings; on bins, contacts and
// rules folders (and on every folder through the data threads) the same name
// is the packed sort column of the folder's list.
inline constexpr const char* SortOrder = "SortOrder";
inline constexpr const char* FirstLabel = "bFirstLabel0";
inline constexpr const char* SecLabel = "bSecLabel1";
inline constexpr const char* Integer0 = "Integer0";
inline constexpr const char* Integer1 = "Integer1";

// ---- Mail.dat columns
inline constexpr const char* CreateDateTime = "CreateDateTime";
inline constexpr const char* SendDateTime = "SendDateTime";
inline constexpr const char* ShortReceiver = "bReceiver0";
inline constexpr const char* ShortSender = "bSender1";
inline constexpr const char* ShortSubject = "bSubject2";
inline constexpr const char* ShortCC = "ttCC";
inline constexpr const char* ShortBCC = "ttBCC";
inline constexpr const char* Header = "Header";
inline constexpr const char* Text = "Text";
inline constexpr const char* CRCMsgID = "CRCMsgID";
inline constexpr const char* CRCSubject = "CRCSubject";

// ---- Attachments.dat columns
inline constexpr const char* MsgKey = "MsgKey";
inline constexpr const char* AttachKey = "AttachKey";
inline constexpr const char* ContentID = "ContentID";
inline constexpr const char* FileName = "FileName";
inline constexpr const char* Stream = "Stream";

// ---- mail: logical fields
inline constexpr const char* Receiver = "Receiver";
inline constexpr const char* Sender = "Sender";
inline constexpr const char* Subject = "Subject";
inline constexpr const char* CC = "CC";
inline constexpr const char* BCC = "BCC";
inline constexpr const char* Draft = "Draft";
inline constexpr const char* Attachments = "Attachments";
inline constexpr const char* Received = "Received";
inline constexpr const char* ShouldExpand = "ShouldExpand";
inline constexpr const char* Unsend = "Unsend";
inline constexpr const char* Unread = "Unread";
inline constexpr const char* Format = "Format";
inline constexpr const char* Priority = "Priority";

// ---- folders
inline constexpr const char* FolderName = "FolderName";
inline constexpr const char* Layout = "Layout";
inline constexpr const char* Keywords = "Keywords";
inline constexpr const char* AddKeywords = "AddKeywords";
inline constexpr const char* DelKeywords = "DelKeywords";
inline constexpr const char* DefAccount = "DefAccount";
inline constexpr const char* DontAddToRR = "DontAddToRR";
inline constexpr const char* MoveSendMail = "MoveSendMail";
inline constexpr const char* MoveToFolder = "MoveToFolder";
inline constexpr const char* DefTo = "DefTo";
inline constexpr const char* EmptyTrash = "EmptyTrash";
inline constexpr const char* SortDesc = "SortDesc";
inline constexpr const char* StoredSortOrder = "StoredSortOrder";

// ---- contacts
inline constexpr const char* FullName = "FullName";
inline constexpr const char* EMailAccount = "EMailAccount";  // also of accounts
inline constexpr const char* Phone = "Phone";
inline constexpr const char* WebSite = "WebSite";
inline constexpr const char* VCard = "VCard";

// ---- rules: Title, ActionCount and eight slots of each prefix (RuleSlot)
inline constexpr const char* Title = "Title";
inline constexpr const char* ActionCount = "ActionCount";
inline constexpr const char* COND = "COND";
inline constexpr const char* CSP = "CSP";
inline constexpr const char* COP = "COP";
inline constexpr const char* ACT = "ACT";
inline constexpr const char* AIP = "AIP";
inline constexpr const char* ASP = "ASP";
inline constexpr int kRuleSlots = 8;
// The name of slot n (0..7) of a rule prefix: "COND" and 3 give "COND3".
inline std::string RuleSlot(const char* prefix, int n) { return prefix + std::to_string(n); }

// ---- e-mail accounts
inline constexpr const char* RealName = "RealName";
inline constexpr const char* POP3Server = "POP3Server";
inline constexpr const char* POP3UserName = "POP3UserName";
inline constexpr const char* POP3Password = "POP3Password";
inline constexpr const char* SMTPServer = "SMTPServer";
inline constexpr const char* MaxDownloadSize = "MaxDownloadSize";
inline constexpr const char* LeaveMsgsOnServer = "LeaveMsgsOnServer";
inline constexpr const char* POP3Port = "POP3Port";
inline constexpr const char* EMailsToSend = "EMailsToSend";
inline constexpr const char* CheckBeforeSend = "CheckBeforeSend";
inline constexpr const char* SMTPUserName = "SMTPUserName";
inline constexpr const char* SMTPPassword = "SMTPPassword";
inline constexpr const char* SMTPPort = "SMTPPort";
inline constexpr const char* DefSig = "DefSig";
inline constexpr const char* NoAutoComm = "NoAutoComm";
inline constexpr const char* POP3AskPassword = "POP3AskPassword";
inline constexpr const char* SMTPAskPassword = "SMTPAskPassword";
inline constexpr const char* DisableAPOPAuth = "DisableAPOPAuth";
inline constexpr const char* UIDList = "UIDList";
inline constexpr const char* DeleteAfterRemove = "DeleteAfterRemove";
inline constexpr const char* NoManualComm = "NoManualComm";

// ---- the system record (Recently Received)
inline constexpr const char* RRList = "RRList";
inline constexpr const char* RRLayout = "RRLayout";
inline constexpr const char* RRSortOrder = "RRSortOrder";
inline constexpr const char* RRSortDesc = "RRSortDesc";

// ---- attachments: logical fields
inline constexpr const char* Status = "Status";
inline constexpr const char* FullPath = "FullPath";

// ---- the fields of a view's own rows (the Recently Received list)
inline constexpr const char* LockInRR = "LockInRR";
inline constexpr const char* DelRR = "DelRR";
inline constexpr const char* RRAdded = "RRAdded";

}  // namespace fld

// Bits and bit ranges of the Flags columns.
namespace flagbit {

// Mail (Mail.dat).
inline constexpr int Draft = 2;
inline constexpr int Attachments = 3;
inline constexpr int Received = 4;
inline constexpr int ShouldExpand = 5;
inline constexpr int Unsend = 6;
inline constexpr int Unread = 7;
inline constexpr int FormatShift = 8, FormatWidth = 3;
inline constexpr int PriorityShift = 12, PriorityWidth = 3;

// Folders (Support.dat): set while the folder's node is expanded.
inline constexpr int FolderExpanded = 5;

// Attachments (Attachments.dat): the Status number.
inline constexpr int StatusShift = 0, StatusWidth = 3;

// The value of one bit: Mask(Unread) is 128.
inline constexpr int64_t Mask(int bit) { return int64_t{1} << bit; }
// Whether bit is set in a Flags value.
inline constexpr bool IsSet(int64_t flags, int bit) { return (flags & Mask(bit)) != 0; }
// flags with bit set (on) or cleared.
inline constexpr int64_t With(int64_t flags, int bit, bool on) { return on ? (flags | Mask(bit)) : (flags & ~Mask(bit)); }

}  // namespace flagbit

}  // namespace velmor
