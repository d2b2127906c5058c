// velmorctl rules list|add|rm: the rules of the rules folders, written in a
// small word syntax (see kRulesHelp).
#include "LiveSession.h"

#include "rules/Rules.h"
#include "store/StoreSchema.h"

#include <cstdio>
#include <map>

namespace velmorctl {
namespace {

const char* const kRulesHelp =
    "A rule is a title, up to eight conditions and up to eight actions:\n"
    "\n"
    "  velmorctl rules add [--folder KEY | --mail-folder KEY] TITLE if COND [and|or COND]... then ACTION...\n"
    "\n"
    "--folder names the rules folder (default 4, the rules of In); --mail-folder takes\n"
    "the rules folder that serves that mail folder. Conditions are joined left to right\n"
    "without precedence: 'A or B and C' means '(A or B) and C'. A word with blanks is\n"
    "one argument: quote it for the shell (subject:\"Weekly report\").\n"
    "\n"
    "Conditions:\n"
    "  from:ADDRESS          was send by (an address or a display name)\n"
    "  to:ADDRESS            was send to\n"
    "  from-domain:TEXT      came from domain (TEXT occurs in From)\n"
    "  to-domain:TEXT        was send to domain (TEXT occurs in To)\n"
    "  subject:TEXT          has as subject (the whole subject, any case)\n"
    "  subject-has:TEXT      has a subject which contains\n"
    "  keyword:[a,b]         has as keyword\n"
    "  enters                enters this folder\n"
    "  vcard                 has a vCard\n"
    "\n"
    "Actions (several, separated by blanks; an 'and' between them is allowed):\n"
    "  move:KEY              move it to folder KEY (a mail folder or a bin)\n"
    "  copy:KEY              make a copy in folder KEY (a mail folder)\n"
    "  delete                delete it\n"
    "  mark-read             mark it as read\n"
    "  mark-unread           mark it as unread\n"
    "  remove-keyword:[a,b]  remove keyword\n"
    "  add-vcard:KEY         add the vCard to contacts folder KEY\n"
    "  remove-vcard          remove the vCard\n"
    "\n"
    "  velmorctl rules list [--folder KEY] [--json]   the rules (of one rules folder), in order\n"
    "  velmorctl rules rm KEY                         removes rule KEY\n"
    "\n"
    "Example:\n"
    "  velmorctl rules add --folder 4 Lists if to:dev@lists.example or subject-has:[dev] then move:12 mark-read\n";

// The words of the syntax, by code; whether the word takes a value after ":".
struct TWord {
  const char* word;
  bool takesValue;
};
// The index of a word in these tables is its stored code, and the code is compared with raMove,
// raCopy, raAddVCard and raRemoveKeyword. Reordering an entry therefore changes what stored rules
// mean.
constexpr TWord kConditionWords[] = {{"from", true},        {"to", true},      {"from-domain", true},
                                     {"to-domain", true},   {"subject", true}, {"subject-has", true},
                                     {"keyword", true},     {"enters", false}, {"vcard", false}};
constexpr TWord kActionWords[] = {{"move", true},      {"copy", true},           {"delete", false},
                                  {"mark-read", false}, {"mark-unread", false},  {"remove-keyword", true},
                                  {"add-vcard", true},  {"remove-vcard", false}};

// A linear, exact and case-sensitive match that returns the word's index. An unknown word gives
// -1, which the callers turn into a usage error.
template <size_t N>
int CodeOfWord(const TWord (&words)[N], const std::string& word) {
  for (size_t k = 0; k < N; ++k)
    if (word == words[k].word) return static_cast<int>(k);
  return -1;
}

template <size_t N>
std::string WordOfCode(const TWord (&words)[N], int code) {
  // A code outside the table prints as "code" plus its number, for example 12 as "code12". Rules
  // with codes this tool has no word for still list.
  return code >= 0 && static_cast<size_t>(code) < N ? words[code].word : "code" + std::to_string(code);
}

// "word" or "word:value" split at the first ":".
void SplitWord(const std::string& arg, std::string& word, std::optional<std::string>& value) {
  // Splits only at the first colon, so the value may hold colons: "subject-has:re: x" gives word
  // "subject-has" and value "re: x". "from:" gives an empty value, which still counts as a value
  // for the takesValue check.
  const size_t colon = arg.find(':');
  word = arg.substr(0, colon);
  value.reset();
  if (colon != std::string::npos) value = arg.substr(colon + 1);
}

// These three actions take a folder key as their value instead of text.
bool IsFolderAction(int code) { return code == velmor::raMove || code == velmor::raCopy || code == velmor::raAddVCard; }

velmor::TRuleTest ParseCondition(const std::string& arg, bool isOr) {
  std::string word;
  std::optional<std::string> value;
  SplitWord(arg, word, value);
  const int code = CodeOfWord(kConditionWords, word);
  if (code < 0) throw EUsage("unknown condition '" + word + "' (see velmorctl help rules)");
  // Refuses both a missing value on a word that needs one and a value on a word that takes none,
  // for example "enters:x".
  if (kConditionWords[code].takesValue != value.has_value())
    throw EUsage(kConditionWords[code].takesValue ? "condition " + word + " needs ':TEXT'"
                                                  : "condition " + word + " takes no value");
  // The third field records whether this condition joins the previous one with "or". The first
  // condition always gets 0, because isOr starts false.
  return {code, value.value_or(""), isOr ? 1 : 0};
}

velmor::TRuleAction ParseAction(const std::string& arg) {
  std::string word;
  std::optional<std::string> value;
  SplitWord(arg, word, value);
  const int code = CodeOfWord(kActionWords, word);
  if (code < 0) throw EUsage("unknown action '" + word + "' (see velmorctl help rules)");
  if (kActionWords[code].takesValue != value.has_value())
    throw EUsage(kActionWords[code].takesValue ? "action " + word + " needs a value after ':'"
                                               : "action " + word + " takes no value");
  // Folder actions keep their parsed key in FolderKey and leave Text empty. Other actions keep
  // their value, if any, in Text with FolderKey 0.
  velmor::TRuleAction a{code, 0, ""};
  if (IsFolderAction(code))
    a.FolderKey = ParseKeys({*value}).front();
  else if (value)
    a.Text = *value;
  return a;
}

// TITLE if COND [and|or COND]... then ACTION [and] ACTION...
velmor::TRule ParseRule(const std::vector<std::string>& words) {
  // words[0] is the title, taken as it stands, and words[1] must be "if".
  if (words.size() < 2 || words[1] != "if") throw EUsage("rules add needs TITLE if CONDITION... then ACTION...");
  velmor::TRule rule;
  rule.Title = words[0];
  size_t i = 2;
  bool isOr = false, expectCondition = true;
  // Alternates between a condition and a joiner. Take "A or B and C": A gets isOr false, "or" sets
  // it, B gets true, "and" clears it, and C gets false. The loop stops at the first "then".
  for (; i < words.size() && words[i] != "then"; ++i) {
    const std::string& w = words[i];
    if (!expectCondition) {
      if (w != "and" && w != "or") throw EUsage("expected 'and', 'or' or 'then' before '" + w + "'");
      isOr = w == "or";
      expectCondition = true;
      continue;
    }
    // AddCondition returning false is read as the rule being full.
    if (!rule.AddCondition(ParseCondition(w, isOr))) throw EUsage("a rule has at most 8 conditions");
    expectCondition = false;
  }
  // expectCondition still being true means no condition came at all, or the last word before
  // "then" was a joiner, as in "if from:x and then".
  if (rule.ConditionCount == 0 || expectCondition) throw EUsage("a condition is missing before 'then'");
  // Reaching the end of the words means no "then" was found.
  if (i == words.size()) throw EUsage("'then' and at least one action are missing");
  // Starts past "then". An "and" between actions is skipped, so "then move:12 and mark-read" holds
  // two actions.
  for (++i; i < words.size(); ++i) {
    if (words[i] == "and") continue;
    if (!rule.AddAction(ParseAction(words[i]))) throw EUsage("a rule has at most 8 actions");
  }
  if (rule.ActionCount == 0) throw EUsage("at least one action is needed after 'then'");
  return rule;
}

// The RecType of a Support record; -1 when there is none.
int RecTypeOf(velmor::TStoreDb& db, int64_t key) {
  velmor::TStoreStatement st(db, "SELECT RecType FROM main.Support WHERE RecKey = ?1");
  st.Bind(1, key);
  // No row for the key gives -1, which matches none of the rt type codes.
  return st.Step() ? static_cast<int>(st.Int(0)) : -1;
}

// Refuses folder parameters that name no folder of the kind the action needs.
void CheckActionFolders(velmor::TStoreDb& db, const velmor::TRule& rule) {
  for (const velmor::TRuleAction& a : rule.UsedActions()) {
    if (!IsFolderAction(a.Kind)) continue;
    const int type = RecTypeOf(db, a.FolderKey);
    // move accepts a mail folder or a bin, copy only a mail folder, and add-vcard only a contacts
    // folder. A key with no Support record (-1) fails all three.
    const bool ok = a.Kind == velmor::raAddVCard ? type == velmor::rtContactsFolder
                    : a.Kind == velmor::raMove  ? (type == velmor::rtMailFolder || type == velmor::rtBinFolder)
                                                : type == velmor::rtMailFolder;
    if (!ok)
      throw EUsage("folder " + std::to_string(a.FolderKey) + " is no " +
                   (a.Kind == velmor::raAddVCard ? "contacts folder" : "mail folder") + " for " +
                   WordOfCode(kActionWords, a.Kind));
  }
}

std::string ConditionText(const velmor::TRuleTest& c) {
  const std::string word = WordOfCode(kConditionWords, c.Kind);
  // The bounds check comes before indexing, so an unknown code prints only as its "codeN" word,
  // without any text.
  const bool takesValue = c.Kind >= 0 && static_cast<size_t>(c.Kind) < std::size(kConditionWords) &&
                          kConditionWords[c.Kind].takesValue;
  return takesValue ? word + ":" + c.Text : word;
}

std::string ActionText(const velmor::TRuleAction& a) {
  const std::string word = WordOfCode(kActionWords, a.Kind);
  // Besides the folder actions, remove-keyword is the only action printed with its value.
  if (IsFolderAction(a.Kind)) return word + ":" + std::to_string(a.FolderKey);
  return a.Kind == velmor::raRemoveKeyword ? word + ":" + a.Text : word;
}

// The first line holds the rule key, rules folder and title, separated by tabs. Then come an
// indented "if" line of conditions with their joiners and a "then" line of actions, in the syntax
// that rules add reads.
void PrintRule(const velmor::TRule& r) {
  std::printf("%lld\t%lld\t%s\n", static_cast<long long>(r.RecKey), static_cast<long long>(r.Folder),
              r.Title.c_str());
  std::string line = "  if";
  bool first = true;
  for (const velmor::TRuleTest& c : r.UsedConditions()) {
    if (!first) line += c.IsOr() ? " or" : " and";
    line += " " + ConditionText(c);
    first = false;
  }
  // Reached only when the rule has no used conditions.
  if (first) line += " (never: no conditions)";
  line += "\n  then";
  for (const velmor::TRuleAction& a : r.UsedActions()) line += " " + ActionText(a);
  std::printf("%s\n", line.c_str());
}

// Each condition and action appears with both its numeric code and its word, so codes without a
// word in the tables stay identifiable. A join is given for every condition, the first included.
std::string RuleJson(const velmor::TRule& r) {
  std::string conditions, actions;
  for (const velmor::TRuleTest& c : r.UsedConditions())
    conditions += (conditions.empty() ? "" : ", ") + TJsonObject()
                                                         .Int("code", c.Kind)
                                                         .Str("kind", WordOfCode(kConditionWords, c.Kind))
                                                         .Str("text", c.Text)
                                                         .Str("join", c.IsOr() ? "or" : "and")
                                                         .Text();
  for (const velmor::TRuleAction& a : r.UsedActions())
    actions += (actions.empty() ? "" : ", ") + TJsonObject()
                                                   .Int("code", a.Kind)
                                                   .Str("kind", WordOfCode(kActionWords, a.Kind))
                                                   .Int("folder", a.FolderKey)
                                                   .Str("text", a.Text)
                                                   .Text();
  return TJsonObject()
      .Int("key", r.RecKey)
      .Int("rulesFolder", r.Folder)
      .Str("title", r.Title)
      .Raw("conditions", "[" + conditions + "]")
      .Raw("actions", "[" + actions + "]")
      .Text();
}

// The keys of every rules folder, in key order.
std::vector<int64_t> RulesFolders(velmor::TStoreDb& db) {
  // Ordered by key, so an unfiltered list always shows the folders in the same order.
  velmor::TStoreStatement st(db, "SELECT RecKey FROM main.Support WHERE RecType = ?1 ORDER BY RecKey");
  st.Bind(1, static_cast<int64_t>(velmor::rtRulesFolder));
  std::vector<int64_t> keys;
  while (st.Step()) keys.push_back(st.Int(0));
  return keys;
}

// The options of every verb, taken out before the words.
struct TRulesOptions {
  // Raw option text, parsed into keys only by the verb that accepts it. Each verb refuses the
  // options it does not take.
  std::optional<std::string> folder, mailFolder;
  bool json = false;
};

// Without --folder it lists every rules folder in key order; with it, only the one key given. JSON
// output gathers all rules into one array printed at the end. Text output prints each rule as it
// is reached.
int List(TArgs& args, const TRulesOptions& o, const std::vector<std::string>& words) {
  if (!words.empty() || o.mailFolder) throw EUsage("rules list takes only --folder and --json");
  TLiveSession s(args);
  std::vector<int64_t> folders =
      o.folder ? std::vector<int64_t>{ParseKeys({*o.folder}).front()} : RulesFolders(s.Db());
  velmor::TRuleTable rules(s.Db());
  std::string all;
  for (int64_t f : folders) {
    for (const velmor::TRule& r : rules.RulesOf(f)) {
      if (o.json)
        all += (all.empty() ? "" : ",\n ") + RuleJson(r);
      else
        PrintRule(r);
    }
  }
  if (o.json) std::printf("[%s]\n", all.c_str());
  return 0;
}

int Add(TArgs& args, const TRulesOptions& o, const std::vector<std::string>& words) {
  if (o.folder && o.mailFolder) throw EUsage("give --folder or --mail-folder, not both");
  if (o.json) throw EUsage("rules add takes no --json");
  // The rule is parsed before the session opens, so syntax errors never open the store.
  velmor::TRule rule = ParseRule(words);
  TLiveSession s(args);
  if (o.mailFolder) {
    const int64_t mail = ParseKeys({*o.mailFolder}).front();
    // A result of 0 means there is no mail folder with that key.
    rule.Folder = velmor::RulesFolderOf(s.Db(), mail);
    if (rule.Folder == 0) throw EUsage("there is no mail folder " + std::to_string(mail));
  } else {
    // Defaults to kRulesFolderKey. Whether defaulted or given, the key must name a record of type
    // rtRulesFolder.
    rule.Folder = o.folder ? ParseKeys({*o.folder}).front() : velmor::kRulesFolderKey;
    if (RecTypeOf(s.Db(), rule.Folder) != velmor::rtRulesFolder)
      throw EUsage("folder " + std::to_string(rule.Folder) + " is no rules folder");
  }
  // Runs after rule.Folder is settled and before anything is written, so a bad folder parameter
  // adds nothing.
  CheckActionFolders(s.Db(), rule);
  velmor::TRuleTable rules(s.Db());
  // Prints the key that Add returns for the new rule.
  std::printf("%lld\n", static_cast<long long>(rules.Add(rule)));
  return 0;
}

int Remove(TArgs& args, const TRulesOptions& o, const std::vector<std::string>& words) {
  if (words.size() != 1 || o.folder || o.mailFolder || o.json) throw EUsage("rules rm needs one KEY");
  const int64_t key = ParseKeys({words[0]}).front();
  TLiveSession s(args);
  velmor::TRuleTable rules(s.Db());
  // A key that Remove cannot find gives a message on standard error and status 1.
  if (!rules.Remove(key)) {
    std::fprintf(stderr, "velmorctl: there is no rule %lld\n", static_cast<long long>(key));
    return 1;
  }
  return 0;
}

int RunRules(TArgs& args) {
  TRulesOptions o;
  // Every option is read before Positionals, so the positionals hold only the verb and its words.
  o.folder = args.Option("--folder");
  o.mailFolder = args.Option("--mail-folder");
  o.json = args.Flag("--json");
  std::vector<std::string> pos = args.Positionals();
  if (pos.empty()) throw EUsage("rules needs list, add or rm");
  // The words after the verb, handed on to the verb's function.
  const std::vector<std::string> words(pos.begin() + 1, pos.end());
  if (pos[0] == "list") return List(args, o, words);
  if (pos[0] == "add") return Add(args, o, words);
  if (pos[0] == "rm") return Remove(args, o, words);
  throw EUsage("unknown rules command '" + pos[0] + "'");
}

TCommandRegistration reg("rules", "rules list|add|rm ...",
                         "list, add or remove the rules of rules folders (velmorctl help rules)", RunRules,
                         kRulesHelp);

}  // namespace
}  // namespace velmorctl
