/*
 * Declares the logical fields of each record type on a TMTable by adding PackedFields objects.
 * Each Declare function fixes which AddInfo tag, physical column, bit or bit range backs each
 * field name. Two fields declared on one table with the same tag would read and write the same
 * AddInfo entry. DeclareField builds a single field from a TMFieldDef, and MoveToFolderKey reads
 * one folder field as an optional key.
 */
#include "store/RecordFields.h"

#include "store/FieldNames.h"
#include "store/PackedFields.h"

#include <string>

namespace velmor {

namespace {

// Builds the field with the given constructor arguments and hands the unique_ptr to the table.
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

// Each case returns; only a fieldClass value outside the listed enumerators reaches the throw.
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
  // Receiver, Sender and Subject keep 64 characters in their short columns. CC and BCC keep only
  // 1, and the rest of each goes to tags 0 to 4.
  Split(t, fld::Receiver, fld::ShortReceiver, 64, 0);
  Split(t, fld::Sender, fld::ShortSender, 64, 1);
  Split(t, fld::Subject, fld::ShortSubject, 64, 2);
  Split(t, fld::CC, fld::ShortCC, 1, 3);
  Split(t, fld::BCC, fld::ShortBCC, 1, 4);
  // The flags and the Format and Priority ranges share the one physical Flags column, so each
  // write keeps the other bits.
  Add<TABitField>(t, fld::Draft, fld::Flags, flagbit::Draft);
  Add<TABitField>(t, fld::Attachments, fld::Flags, flagbit::Attachments);
  Add<TABitField>(t, fld::Received, fld::Flags, flagbit::Received);
  Add<TABitField>(t, fld::ShouldExpand, fld::Flags, flagbit::ShouldExpand);
  Add<TABitField>(t, fld::Unsend, fld::Flags, flagbit::Unsend);
  Add<TABitField>(t, fld::Unread, fld::Flags, flagbit::Unread);
  Add<TABitRangeField>(t, fld::Format, fld::Flags, flagbit::FormatShift, flagbit::FormatWidth);
  Add<TABitRangeField>(t, fld::Priority, fld::Flags, flagbit::PriorityShift, flagbit::PriorityWidth);
  // The logical memo field has the same name as the physical column it decodes.
  Add<TAHugeStringField>(t, fld::Text, fld::Text);
  Add<TAHugeStringField>(t, fld::Header, fld::Header);
}

void DeclareFolderFields(TMTable& t, TFolderFieldSet set) {
  Split(t, fld::FolderName, fld::FirstLabel, 30, 0);
  Blob(t, fld::Layout, 2);
  // Tag 5 is DelKeywords in MailFolders and DataThread sets and EmptyTrash in OtherFolders; the
  // conditions exclude each other, so no table gets both.
  if (set == TFolderFieldSet::MailFolders || set == TFolderFieldSet::DataThread) {
    Split(t, fld::Keywords, fld::SecLabel, 30, 3);
    Bool(t, fld::AddKeywords, 4);
    Bool(t, fld::DelKeywords, 5);
    Str(t, fld::DefAccount, 6);
    Bool(t, fld::DontAddToRR, 7);
    Bool(t, fld::MoveSendMail, 8);
    Int(t, fld::MoveToFolder, 9);
    Str(t, fld::DefTo, 10);
  }
  if (set == TFolderFieldSet::OtherFolders) Bool(t, fld::EmptyTrash, 5);
  if (set == TFolderFieldSet::OtherFolders || set == TFolderFieldSet::DataThread) {
    Int(t, fld::SortOrder, 11);
    Bool(t, fld::SortDesc, 12);
  }
  // The DataThread set receives the mail-folder fields, the sort fields and this stored sort
  // order.
  if (set == TFolderFieldSet::DataThread) Int(t, fld::StoredSortOrder, 13);
}

void DeclareContactFields(TMTable& t) {
  Split(t, fld::FullName, fld::FirstLabel, 30, 0);
  Split(t, fld::EMailAccount, fld::SecLabel, 30, 1);
  Str(t, fld::Phone, 4);
  Str(t, fld::WebSite, 5);
  Add<TACompStringField>(t, fld::VCard, 6);
}

void DeclareRuleFields(TMTable& t, bool listOnly) {
  Split(t, fld::Title, fld::FirstLabel, 30, 0);
  // A list-only table declares just Title.
  if (listOnly) return;
  Int(t, fld::ActionCount, 2);
  for (int n = 0; n < fld::kRuleSlots; ++n) {
    const uint8_t k = static_cast<uint8_t>(n);
    // Slot n uses tags 8+n, 16+n, 24+n, 32+n, 40+n and 48+n, so slot 2 uses 10, 18, 26, 34, 42 and
    // 50. The six blocks are 8 apart, so slots stay distinct while kRuleSlots is at most 8.
    Add<TAIntegerField>(t, fld::RuleSlot(fld::COND, n), static_cast<uint8_t>(8 + k));
    Add<TAStringField>(t, fld::RuleSlot(fld::CSP, n), static_cast<uint8_t>(16 + k));
    Add<TAIntegerField>(t, fld::RuleSlot(fld::COP, n), static_cast<uint8_t>(24 + k));
    Add<TAIntegerField>(t, fld::RuleSlot(fld::ACT, n), static_cast<uint8_t>(32 + k));
    Add<TAIntegerField>(t, fld::RuleSlot(fld::AIP, n), static_cast<uint8_t>(40 + k));
    Add<TAStringField>(t, fld::RuleSlot(fld::ASP, n), static_cast<uint8_t>(48 + k));
  }
}

void DeclareAccountFields(TMTable& t) {
  Split(t, fld::RealName, fld::FirstLabel, 30, 0);
  Split(t, fld::EMailAccount, fld::SecLabel, 30, 1);
  Str(t, fld::POP3Server, 2);
  Str(t, fld::POP3UserName, 3);
  Str(t, fld::POP3Password, 4);
  Str(t, fld::SMTPServer, 5);
  Int(t, fld::MaxDownloadSize, 6);
  Bool(t, fld::LeaveMsgsOnServer, 7);
  Str(t, fld::POP3Port, 8);
  Blob(t, fld::EMailsToSend, 9);
  Bool(t, fld::CheckBeforeSend, 10);
  Str(t, fld::SMTPUserName, 11);
  Str(t, fld::SMTPPassword, 12);
  Str(t, fld::SMTPPort, 13);
  Str(t, fld::DefSig, 14);
  Bool(t, fld::NoAutoComm, 15);
  Bool(t, fld::POP3AskPassword, 16);
  Bool(t, fld::SMTPAskPassword, 17);
  Bool(t, fld::DisableAPOPAuth, 18);
  Blob(t, fld::UIDList, 19);
  Bool(t, fld::DeleteAfterRemove, 20);
  Bool(t, fld::NoManualComm, 21);
}

void DeclareTabFields(TMTable&) {
  // RecKey, Integer0 (the folder the tab opens) and SortOrder (its position)
  // are physical columns.
}

void DeclareSystemFields(TMTable& t) {
  // RecentlyReceived reads and writes RRList, RRSortOrder and RRSortDesc through these
  // declarations.
  Blob(t, fld::RRList, 4);
  Blob(t, fld::RRLayout, 5);
  Int(t, fld::RRSortOrder, 6);
  Bool(t, fld::RRSortDesc, 7);
}

void DeclareAttachmentFields(TMTable& t) {
  // The attachment status is a bit range of Flags, and the path is a packed string.
  Add<TABitRangeField>(t, fld::Status, fld::Flags, flagbit::StatusShift, flagbit::StatusWidth);
  Str(t, fld::FullPath, 4);
}

std::optional<int64_t> MoveToFolderKey(TMTable& folders) {
  int64_t key = folders.FieldByName(fld::MoveToFolder).AsInteger();
  // 0 and negative keys give nullopt, so only a key of 1 or more names a target folder.
  if (key < 1) return std::nullopt;
  return key;
}

}  // namespace velmor
