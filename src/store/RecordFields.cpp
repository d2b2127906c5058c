#include "store/RecordFields.h"

#include "store/PackedFields.h"

#include <string>

namespace velmor {

namespace {

template <class T, class... A>
void Add(TMTable& t, A&&... args) {
  t.AddFieldDef(std::make_unique<T>(std::forward<A>(args)...));
}

void Str(TMTable& t, const char* name, uint8_t tag) { Add<TAStringField>(t, name, tag); }
void Int(TMTable& t, const char* name, uint8_t tag) { Add<TAIntegerField>(t, name, tag); }
void Bool(TMTable& t, const char* name, uint8_t tag) { Add<TABooleanField>(t, name, tag); }
void Blob(TMTable& t, const char* name, uint8_t tag) { Add<TABlobField>(t, name, tag); }
void Split(TMTable& t, const char* name, const char* shortField, size_t size, uint8_t tag) {
  Add<TASplitStringField>(t, name, shortField, size, tag);
}

}  // namespace

void DeclareField(TMTable& t, const TMFieldDef& d) {
  switch (d.fieldClass) {
    case TMFieldClass::String: Add<TAStringField>(t, d.name, d.tag); return;
    case TMFieldClass::Integer: Add<TAIntegerField>(t, d.name, d.tag); return;
    case TMFieldClass::Boolean: Add<TABooleanField>(t, d.name, d.tag); return;
    case TMFieldClass::Blob: Add<TABlobField>(t, d.name, d.tag); return;
    case TMFieldClass::CompString: Add<TACompStringField>(t, d.name, d.tag); return;
    case TMFieldClass::SplitString: Add<TASplitStringField>(t, d.name, d.baseField, d.size, d.tag); return;
    case TMFieldClass::Bit: Add<TABitField>(t, d.name, d.baseField, d.shiftOrBit); return;
    case TMFieldClass::BitRange: Add<TABitRangeField>(t, d.name, d.baseField, d.shiftOrBit, d.width); return;
    case TMFieldClass::HugeString: Add<TAHugeStringField>(t, d.name, d.baseField); return;
  }
  throw EStoreError("Unknown field class for " + d.name, "AddFieldDef");
}

void DeclareMailFields(TMTable& t) {
  Split(t, "Receiver", "bReceiver0", 64, 0);
  Split(t, "Sender", "bSender1", 64, 1);
  Split(t, "Subject", "bSubject2", 64, 2);
  Split(t, "CC", "ttCC", 1, 3);
  Split(t, "BCC", "ttBCC", 1, 4);
  Add<TABitField>(t, "Draft", "Flags", 2);
  Add<TABitField>(t, "Attachments", "Flags", 3);
  Add<TABitField>(t, "Received", "Flags", 4);
  Add<TABitField>(t, "ShouldExpand", "Flags", 5);
  Add<TABitField>(t, "Unsend", "Flags", 6);
  Add<TABitField>(t, "Unread", "Flags", 7);
  Add<TABitRangeField>(t, "Format", "Flags", 8, 3);
  Add<TABitRangeField>(t, "Priority", "Flags", 12, 3);
  Add<TAHugeStringField>(t, "Text", "Text");
  Add<TAHugeStringField>(t, "Header", "Header");
}

void DeclareFolderFields(TMTable& t, TFolderFieldSet set) {
  Split(t, "FolderName", "bFirstLabel0", 30, 0);
  Blob(t, "Layout", 2);
  if (set == TFolderFieldSet::MailFolders || set == TFolderFieldSet::DataThread) {
    Split(t, "Keywords", "bSecLabel1", 30, 3);
    Bool(t, "AddKeywords", 4);
    Bool(t, "DelKeywords", 5);
    Str(t, "DefAccount", 6);
    Bool(t, "DontAddToRR", 7);
    Bool(t, "MoveSendMail", 8);
    Int(t, "MoveToFolder", 9);
    Str(t, "DefTo", 10);
  }
  if (set == TFolderFieldSet::OtherFolders) Bool(t, "EmptyTrash", 5);
  if (set == TFolderFieldSet::OtherFolders || set == TFolderFieldSet::DataThread) {
    Int(t, "SortOrder", 11);
    Bool(t, "SortDesc", 12);
  }
  if (set == TFolderFieldSet::DataThread) Int(t, "StoredSortOrder", 13);
}

void DeclareContactFields(TMTable& t) {
  Split(t, "FullName", "bFirstLabel0", 30, 0);
  Split(t, "EMailAccount", "bSecLabel1", 30, 1);
  Str(t, "Phone", 4);
  Str(t, "WebSite", 5);
  Add<TACompStringField>(t, "VCard", 6);
}

void DeclareRuleFields(TMTable& t, bool listOnly) {
  Split(t, "Title", "bFirstLabel0", 30, 0);
  if (listOnly) return;
  Int(t, "ActionCount", 2);
  for (int n = 0; n < 8; ++n) {
    const std::string d = std::to_string(n);
    const uint8_t k = static_cast<uint8_t>(n);
    Add<TAIntegerField>(t, "COND" + d, static_cast<uint8_t>(8 + k));
    Add<TAStringField>(t, "CSP" + d, static_cast<uint8_t>(16 + k));
    Add<TAIntegerField>(t, "COP" + d, static_cast<uint8_t>(24 + k));
    Add<TAIntegerField>(t, "ACT" + d, static_cast<uint8_t>(32 + k));
    Add<TAIntegerField>(t, "AIP" + d, static_cast<uint8_t>(40 + k));
    Add<TAStringField>(t, "ASP" + d, static_cast<uint8_t>(48 + k));
  }
}

void DeclareAccountFields(TMTable& t) {
  Split(t, "RealName", "bFirstLabel0", 30, 0);
  Split(t, "EMailAccount", "bSecLabel1", 30, 1);
  Str(t, "POP3Server", 2);
  Str(t, "POP3UserName", 3);
  Str(t, "POP3Password", 4);
  Str(t, "SMTPServer", 5);
  Int(t, "MaxDownloadSize", 6);
  Bool(t, "LeaveMsgsOnServer", 7);
  Str(t, "POP3Port", 8);
  Blob(t, "EMailsToSend", 9);
  Bool(t, "CheckBeforeSend", 10);
  Str(t, "SMTPUserName", 11);
  Str(t, "SMTPPassword", 12);
  Str(t, "SMTPPort", 13);
  Str(t, "DefSig", 14);
  Bool(t, "NoAutoComm", 15);
  Bool(t, "POP3AskPassword", 16);
  Bool(t, "SMTPAskPassword", 17);
  Bool(t, "DisableAPOPAuth", 18);
  Blob(t, "UIDList", 19);
  Bool(t, "DeleteAfterRemove", 20);
  Bool(t, "NoManualComm", 21);
}

void DeclareTabFields(TMTable&) {
  // RecKey, Integer0 (the folder the tab opens) and SortOrder (its position)
  // are physical columns.
}

void DeclareSystemFields(TMTable& t) {
  Blob(t, "RRList", 4);
  Blob(t, "RRLayout", 5);
  Int(t, "RRSortOrder", 6);
  Bool(t, "RRSortDesc", 7);
}

void DeclareAttachmentFields(TMTable& t) {
  Add<TABitRangeField>(t, "Status", "Flags", 0, 3);
  Str(t, "FullPath", 4);
}

std::optional<int64_t> MoveToFolderKey(TMTable& folders) {
  int64_t key = folders.FieldByName("MoveToFolder").AsInteger();
  if (key < 1) return std::nullopt;
  return key;
}

}  // namespace velmor
