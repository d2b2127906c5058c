// Rules: per-folder lists of up to eight conditions and eight actions that
// act on newly downloaded mail. A rule is a Support record of RecType 41 in a
// rules folder (RecType 2); a rules folder serves the mail folder named in
// its Folder field. What the actions do to a message is the analyzer's work;
// this module stores rules, reads them in order and matches them.
//
// Stored form of a rule (logical fields of DeclareRuleFields): Folder (the
// rules folder), ParentKey 0, Title, Integer0 (number of conditions),
// ActionCount (tag 2), and for n = 0..7 CONDn (tag 8+n), CSPn (16+n), COPn
// (24+n), ACTn (32+n), AIPn (40+n), ASPn (48+n).
//
// Threads: every function runs on the thread that owns the TStoreDb given.
#pragma once

#include "mime/ITMsg.h"
#include "store/MTable.h"
#include "store/StoreDb.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// Slots of each kind a rule has.
inline constexpr int kRuleSlotCount = 8;

// Condition codes (the position in the condition table).
enum TRuleConditionCode : int32_t {
  rcSentBy = 0,            // "was send by": AddressListContains(From, text)
  rcSentTo = 1,            // "was send to": AddressListContains(To, text)
  rcFromDomain = 2,        // "came from domain": text occurs in From
  rcToDomain = 3,          // "was send to domain": text occurs in To
  rcSubjectIs = 4,         // "has as subject"
  rcSubjectContains = 5,   // "has a subject which contains"
  rcHasKeyword = 6,        // "has as keyword": '[a,b]'
  rcEntersFolder = 7,      // "enters this folder"
  rcHasVCard = 8,          // "has a vCard"
};
// Action codes (the position in the action table).
enum TRuleActionCode : int32_t {
  raMove = 0,           // "move it to folder": FolderKey
  raCopy = 1,           // "make a copy in folder": FolderKey
  raDelete = 2,         // "delete it"
  raMarkRead = 3,       // "mark it as read"
  raMarkUnread = 4,     // "mark it as unread"
  raRemoveKeyword = 5,  // "remove keyword": Text
  raAddVCard = 6,       // "add the vCard to": FolderKey (a contacts folder)
  raRemoveVCard = 7,    // "remove the vCard"
};

// Parameter kinds of the tables: none, a text, a folder.
enum TRuleParamKind : int { rpNone = 0, rpText = 1, rpFolder = 2 };

// One entry of a condition or action table: what the user sees and the kind
// of parameter it takes.
struct TRuleCondition {
  std::string Text;
  int ParamKind = rpNone;
};

// A fixed table of condition or action kinds; the code is the position.
class TRuleConditions {
public:
  explicit TRuleConditions(std::vector<TRuleCondition> entries) : entries_(std::move(entries)) {}
  int Count() const { return static_cast<int>(entries_.size()); }
  // The entry of a code; nullptr outside the table.
  const TRuleCondition* At(int code) const;
  // The code whose text is exactly text; -1 when none.
  int CodeOf(std::string_view text) const;
  // The text of a code; "" outside the table.
  std::string TextOf(int code) const;

private:
  std::vector<TRuleCondition> entries_;
};

// The two tables, built once in the order of the codes above.
const TRuleConditions& RuleConditionTable();
const TRuleConditions& RuleActionTable();

// Condition slot n: CONDn, CSPn, COPn.
struct TRuleTest {
  int32_t Kind = rcEntersFolder;  // CONDn
  std::string Text;               // CSPn
  int32_t Join = 0;               // COPn: 0 "and", non-zero "or" (ignored on the first)
  bool IsOr() const { return Join != 0; }
  bool operator==(const TRuleTest&) const = default;
};

// Action slot n: ACTn, AIPn, ASPn.
struct TRuleAction {
  int32_t Kind = raMarkRead;  // ACTn
  int64_t FolderKey = 0;      // AIPn: a folder key (move, copy, add the vCard)
  std::string Text;           // ASPn: a keyword list (remove keyword)
  bool operator==(const TRuleAction&) const = default;
};

// One rule as stored. Conditions and actions beyond the counts are kept as
// read (and written back) but never used.
struct TRule {
  int64_t RecKey = 0;   // 0 for a rule not stored yet
  int64_t Folder = 0;   // the rules folder
  std::string Title;
  int32_t ConditionCount = 0;  // Integer0, 0..8
  int32_t ActionCount = 0;     // ActionCount, 0..8
  std::array<TRuleTest, kRuleSlotCount> Conditions{};
  std::array<TRuleAction, kRuleSlotCount> Actions{};

  // The conditions and actions in use (the first ConditionCount and
  // ActionCount slots; counts outside 0..8 are clamped).
  std::span<const TRuleTest> UsedConditions() const;
  std::span<const TRuleAction> UsedActions() const;
  // Appends a condition or action; false (nothing changed) when all eight
  // slots are in use.
  bool AddCondition(TRuleTest test);
  bool AddAction(TRuleAction action);

  // Reads the current record of a table that declares the rule fields
  // (DeclareRuleFields). A count above 8 reads as 8, below 0 as 0.
  void Load(TMTable& rules);
  // Writes Folder, ParentKey 0, Title, the counts (clamped) and all eight
  // slots of each kind into the record being edited or inserted.
  void Save(TMTable& rules) const;

  bool operator==(const TRule&) const = default;
};

// A count as stored, clamped to 0..8.
int32_t ClampRuleCount(int64_t stored);

// Whether the rule's conditions hold for the message, evaluated left to
// right with no precedence: 'a or b and c' is '(a or b) and c'. A rule with
// no conditions never matches. A condition code outside the table repeats
// the value of the condition before it (false for the first). Subject is
// the message's current subject (keyword removals may have changed it).
bool Matches(const TRule& rule, const TITMsg& msg);

// Whether an entry of the address list has, without regard to case, the
// pattern's address (or the pattern's display name when it has no address)
// as its display name or its address. An empty pattern never matches.
bool AddressListContains(std::string_view list, std::string_view pattern);

// The rules folder that holds the rules of a mail folder: 4 for In (1);
// otherwise the first rules folder (lowest key) whose Folder is the mail
// folder or, walking up its parents, one of its ancestors; 4 when the walk
// reaches In, a missing parent or a loop in the parents. A recycle-bin
// folder is first replaced by the folder of its own Folder field. 0 when no
// mail folder or bin has that key.
int64_t RulesFolderOf(TStoreDb& db, int64_t mailFolder);

// The rule records of a store: reading a rules folder's rules in order,
// finding, adding, changing and removing rules. Owns its table (prepared
// statements are reused), so a filer keeps one for its whole run.
class TRuleTable {
public:
  explicit TRuleTable(TStoreDb& db);
  ~TRuleTable();
  TRuleTable(const TRuleTable&) = delete;
  TRuleTable& operator=(const TRuleTable&) = delete;

  // The rules of a rules folder in the folder's order (the order of its
  // rules list: the store's primary order of Support records).
  std::vector<TRule> RulesOf(int64_t rulesFolder);
  // The rule with this key; nullopt when there is none.
  std::optional<TRule> Find(int64_t recKey);
  // Stores rule as a new record; returns its key (also set in rule).
  int64_t Add(TRule& rule);
  // Writes rule over the stored rule of its RecKey; EVelmor when missing.
  void Update(const TRule& rule);
  // Deletes the rule; false when there was none.
  bool Remove(int64_t recKey);

  // The table (RecType 41, every rule field declared).
  TMTable& Table() { return *table_; }

private:
  std::unique_ptr<TMTable> table_;
};

// Short for TRuleTable(db).RulesOf(rulesFolder).
std::vector<TRule> LoadRules(TStoreDb& db, int64_t rulesFolder);

// The rules editor (the wizard): shows the rule and returns true when the
// user accepted it (the rule is then stored), false to drop it.
using TRuleEditor = std::function<bool(TRule& rule)>;

// Starts a rule in rulesFolder, lets fill (when given) prepare it, then asks
// the editor; accepted, the rule is stored and its key returned. Returns
// nullopt when the editor declines. An error in fill or the editor stores
// nothing and propagates.
std::optional<int64_t> NewRule(TRuleTable& rules, int64_t rulesFolder, const std::function<void(TRule&)>& fill,
                               const TRuleEditor& editor);
// Opens the stored rule in the editor; accepted, the changes are stored.
// Returns false when the editor declines or the rule does not exist.
bool EditRule(TRuleTable& rules, int64_t recKey, const TRuleEditor& editor);

// Fills a rule from a mail, appending conditions joined with "and": "was
// send by" the sender when there is one; "has as keyword" with the subject's
// keywords written '[k1,k2]' when it has any; "has a subject which
// contains" the normalised subject when not empty; "has a vCard" when the
// mail has a .vcf attachment.
void FillRuleFromMail(TRule& rule, const TITMsg& msg);

// A new rule filled from a mail of mailFolder, in that folder's rules folder
// (RulesFolderOf), through the editor.
std::optional<int64_t> NewRuleFromMail(TRuleTable& rules, int64_t mailFolder, const TITMsg& msg,
                                       const TRuleEditor& editor);

}  // namespace velmor
