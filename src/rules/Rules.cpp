/*
 * Implements the condition and action tables, the mapping of a rule to and from a table record,
 * matching a rule against a message, and storing rules through TRuleTable. Codes are positions in
 * the two static tables, so the enums must follow table order. Matching folds the used conditions
 * left to right with and/or. Add and Update wrap Save and Post and call Cancel if either throws,
 * so the table does not stay in insert or edit mode. NewRule and EditRule put the caller's editor
 * between loading or filling a rule and storing it.
 */
#include "rules/Rules.h"

#include "contacts/ServingFolder.h"
#include "mime/Addresses.h"
#include "mime/Subjects.h"
#include "platform/EVelmor.h"
#include "store/FieldNames.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"
#include "mime/FileNames.h"
#include "text/TextUtils.h"

#include <algorithm>

namespace velmor {

// ---- the tables

const TRuleCondition* TRuleConditions::At(int code) const {
  // A negative code or one at or past Count gives nullptr, so -1 and stored garbage are both
  // handled.
  return code >= 0 && code < Count() ? &entries_[static_cast<size_t>(code)] : nullptr;
}

// The search is linear and the text must match exactly, including case.
int TRuleConditions::CodeOf(std::string_view text) const {
  for (int k = 0; k < Count(); ++k)
    if (entries_[static_cast<size_t>(k)].Text == text) return k;
  return -1;
}

std::string TRuleConditions::TextOf(int code) const {
  const TRuleCondition* e = At(code);
  return e ? e->Text : std::string();
}

const TRuleConditions& RuleConditionTable() {
  // The function-local static is built on the first call. Its order has to match
  // TRuleConditionCode, because the code is the position.
  static const TRuleConditions table({
      {"was send by", rpText},
      {"was send to", rpText},
      {"came from domain", rpText},
      {"was send to domain", rpText},
      {"has as subject", rpText},
      {"has a subject which contains", rpText},
      {"has as keyword", rpText},
      {"enters this folder", rpNone},
      {"has a vCard", rpNone},
  });
  return table;
}

const TRuleConditions& RuleActionTable() {
  // The action table reuses TRuleCondition entries, and its order must match TRuleActionCode.
  static const TRuleConditions table({
      {"move it to folder", rpFolder},
      {"make a copy in folder", rpFolder},
      {"delete it", rpNone},
      {"mark it as read", rpNone},
      {"mark it as unread", rpNone},
      {"remove keyword", rpText},
      {"add the vCard to", rpFolder},
      {"remove the vCard", rpNone},
  });
  return table;
}

// ---- the record

int32_t ClampRuleCount(int64_t stored) {
  // For example, 12 becomes 8 and -3 becomes 0.
  return static_cast<int32_t>(std::clamp<int64_t>(stored, 0, kRuleSlotCount));
}

std::span<const TRuleTest> TRule::UsedConditions() const {
  // Clamping keeps first() within the array even when the count field holds a bad value.
  return std::span<const TRuleTest>(Conditions).first(static_cast<size_t>(ClampRuleCount(ConditionCount)));
}

std::span<const TRuleAction> TRule::UsedActions() const {
  return std::span<const TRuleAction>(Actions).first(static_cast<size_t>(ClampRuleCount(ActionCount)));
}

bool TRule::AddCondition(TRuleTest test) {
  // The count is clamped before indexing. A stored 12 gives n = 8, so nothing is added and false
  // is returned.
  const int32_t n = ClampRuleCount(ConditionCount);
  if (n >= kRuleSlotCount) return false;
  Conditions[static_cast<size_t>(n)] = std::move(test);
  ConditionCount = n + 1;
  return true;
}

bool TRule::AddAction(TRuleAction action) {
  const int32_t n = ClampRuleCount(ActionCount);
  if (n >= kRuleSlotCount) return false;
  Actions[static_cast<size_t>(n)] = std::move(action);
  ActionCount = n + 1;
  return true;
}

namespace {

TAField& Slot(TMTable& t, const char* prefix, int n) { return t.FieldByName(fld::RuleSlot(prefix, n)); }

}  // namespace

void TRule::Load(TMTable& t) {
  RecKey = t.RecKey();
  Folder = t.FieldByName(fld::Folder).AsInteger();
  Title = t.FieldByName(fld::Title).AsString();
  // The number of conditions lives in the generic Integer0 field.
  ConditionCount = ClampRuleCount(t.FieldByName(fld::Integer0).AsInteger());
  ActionCount = ClampRuleCount(t.FieldByName(fld::ActionCount).AsInteger());
  // All eight slots are read, including unused ones, so Save writes them back unchanged.
  for (int n = 0; n < kRuleSlotCount; ++n) {
    TRuleTest& c = Conditions[static_cast<size_t>(n)];
    c.Kind = static_cast<int32_t>(Slot(t, fld::COND, n).AsInteger());
    c.Text = Slot(t, fld::CSP, n).AsString();
    c.Join = static_cast<int32_t>(Slot(t, fld::COP, n).AsInteger());
    TRuleAction& a = Actions[static_cast<size_t>(n)];
    a.Kind = static_cast<int32_t>(Slot(t, fld::ACT, n).AsInteger());
    a.FolderKey = Slot(t, fld::AIP, n).AsInteger();
    a.Text = Slot(t, fld::ASP, n).AsString();
  }
}

void TRule::Save(TMTable& t) const {
  t.FieldByName(fld::Folder).SetAsInteger(Folder);
  // ParentKey is always written as 0 for a rule.
  t.FieldByName(fld::ParentKey).SetAsInteger(0);
  t.FieldByName(fld::Title).SetAsString(Title);
  t.FieldByName(fld::Integer0).SetAsInteger(ClampRuleCount(ConditionCount));
  t.FieldByName(fld::ActionCount).SetAsInteger(ClampRuleCount(ActionCount));
  for (int n = 0; n < kRuleSlotCount; ++n) {
    const TRuleTest& c = Conditions[static_cast<size_t>(n)];
    Slot(t, fld::COND, n).SetAsInteger(c.Kind);
    Slot(t, fld::CSP, n).SetAsString(c.Text);
    Slot(t, fld::COP, n).SetAsInteger(c.Join);
    const TRuleAction& a = Actions[static_cast<size_t>(n)];
    Slot(t, fld::ACT, n).SetAsInteger(a.Kind);
    Slot(t, fld::AIP, n).SetAsInteger(a.FolderKey);
    Slot(t, fld::ASP, n).SetAsString(a.Text);
  }
}

// ---- matching

bool AddressListContains(std::string_view list, std::string_view pattern) {
  // The pattern is parsed as one entry. Its address is preferred as the key, and its display name
  // is used only when there is no address.
  const TAddressEntry p = ParseAddressEntry(pattern, 0);
  const std::string& key = p.address.empty() ? p.name : p.address;
  if (key.empty()) return false;
  for (const TAddressEntry& e : ParseAddressList(list))
    if (EqualsNoCase(key, e.name) || EqualsNoCase(key, e.address)) return true;
  return false;
}

namespace {

bool Contains(std::string_view text, std::string_view part) {
  return LowerAscii(TrimView(text)).find(LowerAscii(TrimView(part))) != std::string::npos;
}

bool HasVCardAttachment(const TITMsg& msg) {
  for (const TITMsgAttachment& a : msg.Attachments) {
    if (IsVCardFileName(a.FileName)) return true;
  }
  return false;
}

bool HasAnyKeyword(std::string_view keywords, std::string_view subject) {
  TStringList items;
  SplitKeywordList(keywords, items);
  for (const std::string& k : items)
    if (HasKeyword(k, subject) > 0) return true;
  return false;
}

// The value of one condition; nullopt for a code outside the table.
std::optional<bool> ConditionValue(const TRuleTest& c, const TITMsg& msg) {
  switch (c.Kind) {
    case rcSentBy: return AddressListContains(msg.From, c.Text);
    case rcSentTo: return AddressListContains(msg.To, c.Text);
    case rcFromDomain: return Contains(msg.From, c.Text);
    case rcToDomain: return Contains(msg.To, c.Text);
    case rcSubjectIs: return EqualsNoCase(msg.Subject, c.Text);
    // The text is lowercased here but not trimmed, unlike Contains.
    case rcSubjectContains: return LowerAscii(msg.Subject).find(LowerAscii(c.Text)) != std::string::npos;
    case rcHasKeyword: return HasAnyKeyword(c.Text, msg.Subject);
    case rcEntersFolder: return true;
    case rcHasVCard: return HasVCardAttachment(msg);
    default: return std::nullopt;
  }
}

}  // namespace

bool Matches(const TRule& rule, const TITMsg& msg) {
  bool result = false, v = false, first = true;
  for (const TRuleTest& c : rule.UsedConditions()) {
    // A code outside the table keeps the previous value, which is false for the first condition.
    v = ConditionValue(c, msg).value_or(v);
    // For example, a=true, then "or" b=false gives true, then "and" c=false gives false. The first
    // condition's Join is ignored.
    result = first ? v : (c.IsOr() ? (result || v) : (result && v));
    first = false;
  }
  // A rule with no used conditions returns false.
  return result;
}

// ---- where rules live

int64_t RulesFolderOf(TStoreDb& db, int64_t mailFolder) {
  // The fixed rules folder key is passed as the fallback for the lookup.
  return ServingFolderOf(db, mailFolder, rtRulesFolder, kRulesFolderKey);
}

TRuleTable::TRuleTable(TStoreDb& db) : table_(std::make_unique<TMTable>(db, TStoreFile::Support, rtRule, rtRule)) {
  // The rule fields are declared before the table is opened, so that FieldByName in Load and Save
  // finds them.
  DeclareRuleFields(*table_);
  table_->OpenUnpositioned();
}

TRuleTable::~TRuleTable() = default;

std::vector<TRule> TRuleTable::RulesOf(int64_t rulesFolder) {
  std::vector<TRule> rules;
  table_->SetFilter(fld::Folder, rulesFolder);
  // Each record is loaded into a new rule that is added to the vector in place.
  for (table_->First(); !table_->Eof(); table_->Next()) rules.emplace_back().Load(*table_);
  return rules;
}

std::optional<TRule> TRuleTable::Find(int64_t recKey) {
  if (!table_->Locate(recKey)) return std::nullopt;
  TRule rule;
  rule.Load(*table_);
  return rule;
}

int64_t TRuleTable::Add(TRule& rule) {
  // If Save or Post throws, Cancel takes the table out of insert mode and the error is rethrown.
  table_->Insert();
  try {
    rule.Save(*table_);
    table_->Post();
  } catch (const std::exception&) {
    table_->Cancel();
    throw;
  }
  // The key is read only after Post succeeds, and it is also written into the caller's rule.
  rule.RecKey = table_->RecKey();
  return rule.RecKey;
}

void TRuleTable::Update(const TRule& rule) {
  // Locate positions the table on the record that Edit and Save then change.
  if (!table_->Locate(rule.RecKey))
    throw EVelmor("There is no rule " + std::to_string(rule.RecKey), "The rule may have been removed.",
                  "TRuleTable.Update");
  table_->Edit();
  try {
    rule.Save(*table_);
    table_->Post();
  } catch (const std::exception&) {
    table_->Cancel();
    throw;
  }
}

bool TRuleTable::Remove(int64_t recKey) {
  if (!table_->Locate(recKey)) return false;
  table_->Delete();
  return true;
}

std::vector<TRule> LoadRules(TStoreDb& db, int64_t rulesFolder) { return TRuleTable(db).RulesOf(rulesFolder); }

// ---- creating and editing through the editor

std::optional<int64_t> NewRule(TRuleTable& rules, int64_t rulesFolder, const std::function<void(TRule&)>& fill,
                               const TRuleEditor& editor) {
  TRule rule;
  // Folder is set before fill runs, so fill sees it and may override it.
  rule.Folder = rulesFolder;
  if (fill) fill(rule);
  // The editor may change the rule. When it declines, nothing is inserted.
  if (!editor(rule)) return std::nullopt;
  return rules.Add(rule);
}

bool EditRule(TRuleTable& rules, int64_t recKey, const TRuleEditor& editor) {
  std::optional<TRule> rule = rules.Find(recKey);
  if (!rule || !editor(*rule)) return false;
  // RecKey is restored in case the editor changed it, so Update writes the record that was found.
  rule->RecKey = recKey;
  rules.Update(*rule);
  return true;
}

void FillRuleFromMail(TRule& rule, const TITMsg& msg) {
  // Joins are 0 ("and"). At most four conditions are added, so a fresh rule has room for all of
  // them.
  if (!Trim(msg.From).empty()) rule.AddCondition({rcSentBy, msg.From, 0});
  TStringList keywords;
  ParseSubjectKeywords(msg.Subject, keywords);
  if (!keywords.empty()) {
    std::string list;
    // For example, the keywords "a" and "b" give "[a,b]".
    for (const std::string& k : keywords) list += (list.empty() ? "" : ",") + k;
    rule.AddCondition({rcHasKeyword, "[" + list + "]", 0});
  }
  const std::string normalized = NormalizeSubject(msg.Subject);
  if (!normalized.empty()) rule.AddCondition({rcSubjectContains, normalized, 0});
  if (HasVCardAttachment(msg)) rule.AddCondition({rcHasVCard, "", 0});
}

std::optional<int64_t> NewRuleFromMail(TRuleTable& rules, int64_t mailFolder, const TITMsg& msg,
                                       const TRuleEditor& editor) {
  const int64_t folder = RulesFolderOf(rules.Table().Db(), mailFolder);
  // A result of 0 (no such mail folder or bin) falls back to the fixed rules folder key.
  return NewRule(
      rules, folder ? folder : kRulesFolderKey, [&](TRule& r) { FillRuleFromMail(r, msg); }, editor);
}

}  // namespace velmor
