// Mail search against grep over the same mail.
//
// Builds a synthetic store of N mails (default 100 000; the first argument
// sets another count) with realistic subjects and addresses and bodies of
// 2 to 20 KB, stored through the mail table's compressed memos, and writes
// the same mails to an mbox file. Then times, over all of them:
//   - reading every record through the search (no text criterion),
//   - inflating every body alone,
//   - a plain case-insensitive search of subject and body,
//   - a pattern search of subject and body,
// against `grep -c -i WORD` and `grep -c -i -E REGEX` over the mbox file (run
// directly with a fixed argument list, no shell). grep runs twice; the second
// (warm) run counts. grep counts lines, the search counts mails.
//
// Measured earlier (release build, 2 shared cores, 100 000 mails, 1128 MB of
// bodies, Mail.dat 575 MB, mbox 1143 MB, everything in the page cache):
//   read every record through the search      8.65 s
//   read every body's blob alone              4.15 s   (SQL + page decryption)
//   inflate every body alone                  6.69 s   (zlib, ~170 MB/s)
//   plain search, subject and body           18.08 s   grep -c -i      0.87 s  (20.7x)
//   pattern search, subject and body         23.37 s   grep -c -i -E   0.48 s  (48.7x)
//
// Since then the text test of each mail (inflating, blanking tags, matching)
// runs while the next mails are read, on a worker thread and the reading
// thread together; the body is blanked only when a plain text without a blank
// occurs in it at all; a pattern's leading literal is compared before any
// evaluation. Each search also prints its processor time (all threads), which
// tells these savings apart from the machine's load. 20 000 mails (226 MB of
// bodies), the same run, wall / processor seconds, the old code first, the
// machine loaded by other builds (load average 5 to 9 on its 2 cores):
//   plain search     2.10 / 1.90 and 1.95 / 1.88   now 1.72 / 1.71 and 2.69 / 1.83   grep -c -i 0.13
//   pattern search   2.88 / 2.35 and 2.89 / 2.60   now 3.00 / 2.33 and 3.52 / 2.38   grep -c -i -E 0.05
// 100 000 mails (1128 MB of bodies), one run each, same hits (3786 and 3531):
//   plain search    old 16.17 / 10.48   now 9.16 / 10.22   grep -c -i    1.03 and 0.64
//   pattern search  old 18.65 / 12.56   now 9.19 / 13.75   grep -c -i -E 0.38 and 0.22
// In the 20 000-mail runs the worker took about two thirds of the tests, yet the process as a whole
// got about one core's time (processor time equal to wall time) on the
// shared machine, so the second core's gain could not be shown there.
// Inflating (zlib) is now the largest part; what is left: a faster inflater
// (libdeflate), reading only the columns the test needs in place of whole
// rows, and a text index that narrows the mails read.
//
// With the text index (store/TextIndex.h, ordinary tables written at commit;
// release build, 20 000 mails, 226 MB of bodies, the 2 cores shared with
// other builds, load 6 to 9), one run:
//   plain word            indexed 0.147 s (793 candidates, 793 hits)  scan 2.56 s  grep -c -i 0.195 s  (0.76x)
//   rare 2-character      indexed 0.010 s (no candidates)             scan 3.29 s  grep 0.198 s
//   common 2-character    2.75 s (every mail a candidate)                          grep 0.159 s
//   pattern with literal  3.60 s (17 312 candidates: "order")         scan 2.99 s  grep -E 0.074 s
//   pattern, no literal   6.92 s                                      scan 6.53 s  grep -E 0.155 s
//   inflating every body: libdeflate 0.59 s, zlib 1.20 s
//   storing: 890 mails/s without the index, 728 with it (+22 %; the FTS4
//   index of earlier builds cost +262 %)
//   size: 115 MB without, 139 MB with (the index 15 MB; FTS4 took 56 MB);
//   reindex 10.3 s (FTS4 19.0 s)
#include "platform/DateTime.h"
#include "platform/GuiDispatcher.h"
#include "search/MailSearchRun.h"
#include "store/CompressedText.h"
#include "store/DataThread.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "store/FieldNames.h"
#include "store/TextIndex.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace velmor;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

const char* const kWords[] = {
    "the", "of", "and", "to", "in", "for", "is", "on", "that", "by", "this", "with", "you", "it", "not", "or",
    "be", "are", "from", "at", "as", "your", "all", "have", "new", "more", "an", "was", "we", "will", "can",
    "about", "if", "page", "my", "has", "free", "but", "our", "one", "other", "do", "no", "information", "time",
    "they", "site", "he", "up", "may", "what", "which", "their", "news", "out", "use", "any", "there", "see",
    "only", "so", "his", "when", "contact", "here", "business", "who", "web", "also", "now", "help", "get",
    "view", "online", "first", "been", "would", "how", "were", "me", "services", "some", "these", "click", "its",
    "like", "service", "than", "find", "price", "date", "back", "top", "people", "had", "list", "name", "just",
    "over", "state", "year", "day", "into", "email", "two", "health", "world", "next", "used", "go", "work",
    "last", "most", "products", "music", "buy", "data", "make", "them", "should", "product", "system", "post",
    "her", "city", "add", "policy", "number", "such", "please", "available", "copyright", "support", "message",
    "after", "best", "software", "then", "jan", "good", "video", "well", "where", "info", "rights", "public",
    "books", "high", "school", "through", "each", "links", "she", "review", "years", "order", "very", "privacy",
    "book", "items", "company", "read", "group", "need", "many", "user", "said", "does", "set", "under",
    "general", "research", "university", "january", "mail", "full", "map", "reviews", "program", "life",
    "know", "games", "way", "days", "management", "part", "could", "great", "united", "hotel", "real", "item",
    "international", "center", "must", "store", "travel", "comments", "made", "development", "report", "off",
    "member", "details", "line", "terms", "before", "hotels", "did", "send", "right", "type", "because", "local",
    "those", "using", "results", "office", "education", "national", "car", "design", "take", "posted",
    "internet", "address", "community", "within", "states", "area", "want", "phone", "shipping", "reserved",
    "subject", "between", "forum", "family", "long", "based", "code", "show", "even", "black", "check",
    "special", "prices", "website", "index", "being", "women", "much", "sign", "file", "link", "open", "today",
    "technology", "south", "case", "project", "same", "pages", "uk", "version", "section", "own", "found",
    "sports", "house", "related", "security", "both", "county", "american", "photo", "game", "members", "power",
    "while", "care", "network", "down", "computer", "systems", "three", "total", "place", "end", "following",
    "download", "him", "without", "per", "access", "think", "north", "resources", "current", "posts", "big",
    "media", "law", "control", "water", "history", "pictures", "size", "art", "personal", "since", "including",
    "guide", "shop", "directory", "board", "location", "change", "white", "text", "small", "rating", "rate",
    "government", "children", "during", "usa", "return", "students", "shopping", "account", "times", "sites",
    "level", "digital", "profile", "previous", "form", "events", "love", "old", "john", "main", "call", "hours",
    "image", "department", "title", "description", "non", "insurance", "another", "why", "shall", "property",
    "class", "still", "money", "quality", "every", "listing", "content", "country", "private", "little",
    "visit", "save", "tools", "low", "reply", "customer", "december", "compare", "movies", "include", "college",
    "value", "article", "york", "man", "card", "jobs", "provide", "food", "source", "author", "different",
    "press", "learn", "sale", "around", "print", "course", "job", "canada", "process", "room", "stock",
    "training", "too", "credit", "point", "join", "science", "men", "categories", "advanced", "west", "sales",
    "look", "english", "left", "team", "estate", "box", "conditions", "select", "windows", "photos",
    "thread", "week", "category", "note", "live", "large", "gallery", "table", "register", "however", "june",
    "october", "november", "market", "library", "really", "action", "start", "series", "model", "features",
    "air", "industry", "plan", "human", "provided", "tv", "yes", "required", "second", "hot", "accessories",
    "cost", "movie", "forums", "march", "la", "september", "better", "say", "questions", "july", "yahoo",
    "going", "medical", "test", "friend", "come", "server", "study", "application", "cart", "staff", "articles",
    "san", "feedback", "again", "play", "looking", "issues", "april", "never", "users", "complete", "street",
    "topic", "comment", "financial", "things", "working", "against", "standard", "tax", "person", "below",
    "mobile", "less", "got", "blog", "party", "payment", "equipment", "login", "student", "let", "programs",
    "offers", "legal", "above", "recent", "park", "stores", "side", "act", "problem", "red", "give", "memory",
    "performance", "social", "august", "quote", "language", "story", "sell", "options", "experience", "rates",
    "create", "key", "body", "young", "america", "important", "field", "few", "east", "paper", "single", "age",
    "activities", "club", "example", "additional", "password", "latest", "something", "road", "gift",
    "question", "changes", "night", "hard", "texas", "oct", "pay", "four", "status", "browse", "issue",
    "range", "building", "seller", "court", "february", "always", "result", "audio", "light", "write", "war",
    "offer", "blue", "groups", "easy", "given", "files", "event", "release", "analysis", "request", "fax",
    "china", "making", "picture", "needs", "possible", "might", "professional", "yet", "month", "major", "star",
    "areas", "future", "space", "committee", "hand", "sun", "cards", "problems", "london", "washington",
    "meeting", "become", "interest", "child", "keep", "enter", "california", "share", "similar", "garden",
    "schools", "million", "added", "reference", "companies", "listed", "baby", "learning", "energy", "run",
    "delivery", "net", "popular", "term", "film", "stories", "put", "computers", "journal", "reports", "co",
    "try", "welcome", "central", "images", "president", "notice", "god", "original", "head", "radio", "until",
    "cell", "color", "self", "council", "away", "includes", "track", "australia", "discussion", "archive",
    "once", "others", "entertainment", "agreement", "format", "least", "society", "months", "log", "safety",
    "friends", "sure", "trade", "edition", "cars", "messages", "marketing", "tell", "further", "updated",
    "association", "able", "having", "provides", "david", "fun", "already", "green", "studies", "close",
    "common", "drive", "specific", "several", "gold", "feb", "living", "collection", "called", "short", "arts",
    "lot", "ask", "display", "limited", "powered", "solutions", "means", "director", "daily", "beach", "past",
    "natural", "whether", "due", "electronics", "five", "upon", "period", "planning", "database", "says",
    "official", "weather", "mar", "land", "average", "done", "technical", "window", "france", "pro", "region",
    "island", "record", "direct", "microsoft", "conference", "environment", "records", "st", "district",
    "calendar", "costs", "style", "front", "statement", "update", "parts", "aug", "ever", "downloads", "early",
    "miles", "sound", "resource", "present", "applications", "either", "ago", "document", "word", "works",
    "material", "bill", "apr", "written", "talk", "federal", "hosting", "rules", "final", "tickets",
    "thing", "centre", "requirements", "via", "cheap", "kids", "finance", "true", "minutes", "else", "mark",
    "third", "rock", "gifts", "europe", "reading", "topics", "bad", "individual", "tips", "plus", "auto",
    "cover", "usually", "edit", "together", "videos", "percent", "fast", "function", "fact", "unit", "getting",
    "global", "tech", "meet", "far", "economic", "en", "player", "projects", "lyrics", "often", "subscribe",
    "submit", "germany", "amount", "watch", "included", "feel", "though", "bank", "risk", "thanks", "everything",
    "deals", "various", "words", "linux", "jul", "production", "commercial", "james", "weight", "town",
    "heart", "advertising", "received", "choose", "treatment", "newsletter", "archives", "points", "knowledge",
    "magazine", "error", "camera", "jun", "girl", "currently", "construction", "toys", "registered", "clear",
    "golf", "receive", "domain", "methods", "chapter", "makes", "protection", "policies", "loan", "wide",
    "beauty", "manager", "india", "position", "taken", "sort", "listings", "models", "michael", "known",
    "half", "cases", "step", "engineering", "florida", "simple", "quick", "none", "wireless", "license",
    "paul", "friday", "lake", "whole", "annual", "published", "later", "basic", "sony", "shows", "corporate",
    "google", "church", "method", "purchase", "customers", "active", "response", "practice", "hardware",
    "figure", "materials", "fire", "holiday", "chat", "enough", "designed", "along", "among", "death",
    "writing", "speed", "html", "countries", "loss", "face", "brand", "discount", "higher", "effects",
    "created", "remember", "standards", "oil", "bit", "yellow", "political", "increase", "advertise",
    "kingdom", "base", "near", "environmental", "thought", "stuff", "french", "storage", "oh", "japan",
    "doing", "loans", "shoes", "entry", "stay", "nature", "orders", "availability", "africa", "summary",
    "turn", "mean", "growth", "notes", "agency", "king", "monday", "european", "activity", "copy", "although",
    "pics", "western", "income", "force", "cash", "employment", "overall", "bay", "river", "commission",
    "ad", "package", "contents", "seen", "players", "engine", "port", "album", "regional", "stop", "supplies",
    "started", "administration", "bar", "institute", "views", "plans", "double", "dog", "build", "screen",
    "exchange", "types", "soon", "sponsored", "lines", "electronic", "continue", "across", "benefits",
    "needed", "season", "apply", "someone", "held", "ny", "anything", "printer", "condition", "effective",
    "believe", "organization", "effect", "asked", "eur", "mind", "sunday", "selection", "pdf",
    "lost", "tour", "menu", "volume", "cross", "anyone", "mortgage", "hope", "silver", "corporation", "wish",
    "inside", "solution", "role", "rather", "weeks", "addition", "came", "supply", "nothing",
    "certain", "usr", "executive", "running", "lower", "necessary", "union", "jewelry", "according", "dc",
    "clothing", "mon", "com", "particular", "fine", "names", "robert", "homepage", "hour", "gas", "skills",
    "six", "bush", "islands", "advice", "career", "military", "rental", "decision", "leave", "british",
    "pre", "huge", "sat", "woman", "facilities", "zip", "bid", "kind", "sellers", "middle", "move",
    "cable", "opportunities", "taking", "values", "division", "coming", "tuesday", "object",
    "appropriate", "machine", "logo", "length", "actually", "nice", "score", "statistics", "client", "ok",
    "returns", "capital", "follow", "sample", "investment", "sent", "shown", "saturday", "christmas",
    "england", "culture", "band", "flash", "ms", "lead", "george", "choice", "went", "starting",
    "registration", "fri", "thursday", "courses", "consumer", "hi", "airport", "foreign", "artist",
    "outside", "furniture", "levels", "channel", "letter", "mode", "phones", "ideas", "wednesday",
    "structure", "fund", "summer", "allow", "degree", "contract", "button", "releases", "wed", "homes",
    "super", "male", "matter", "custom", "virginia", "almost", "took", "located", "multiple", "asian",
    "distribution", "editor", "inn", "industrial", "cause", "potential", "song", "cnet", "ltd", "los", "hp",
    "focus", "late", "fall", "featured", "idea", "rooms", "female", "responsible", "inc", "communications",
    "win", "associated", "thomas", "primary", "cancer", "numbers", "reason", "tool", "browser", "spring",
    "foundation", "answer", "voice", "eg", "friendly", "schedule", "documents", "communication", "purpose",
    "feature", "bed", "comes", "police", "everyone", "independent", "ip", "approach", "cameras", "brown",
    "physical", "operating", "hill", "maps", "medicine", "deal", "hold", "ratings", "chicago", "forms",
    "glass", "happy", "tue", "smith", "wanted", "developed", "thank", "safe", "unique", "survey", "prior",
    "telephone", "sport", "ready", "feed", "animal", "sources", "mexico", "population", "pa", "regular",
    "secure", "navigation", "operations", "therefore", "simply", "evidence", "station", "christian", "round",
    "paypal", "favorite", "understand", "option", "master", "valley", "recently", "probably", "thu",
    "rentals", "sea", "built", "publications", "blood", "cut", "worldwide", "improve", "connection",
    "publisher", "hall", "larger", "anti", "networks", "earth", "parents", "nokia", "impact", "transfer",
    "introduction", "kitchen", "strong", "tel", "carolina", "wedding", "properties", "hospital", "ground",
    "overview", "ship", "accommodation", "owners", "disease", "tx", "excellent", "paid", "italy", "perfect",
    "hair", "opportunity", "kit", "classic", "basis", "command", "cities", "william", "express",
    "award", "distance", "tree", "peter", "assessment", "ensure", "thus", "wall", "ie", "involved", "el",
    "extra", "especially", "interface", "partners", "budget", "rated", "guides", "success",
};
constexpr size_t kWordCount = std::size(kWords);

const char* const kFirst[] = {"Anna", "Bernd", "Clara", "David", "Elif", "Frank", "Greta", "Hamid", "Ines", "Jonas",
                              "Karin", "Lukas", "Mia", "Nils", "Olga", "Paul", "Rosa", "Sven", "Tanja", "Uwe",
                              "J\xC3\xBCrgen", "Ren\xC3\xA9\x65", "\xC3\x81lvaro", "Zo\xC3\xAB"};
const char* const kLast[] = {"M\xC3\xBCller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner",
                             "Becker", "Schulz", "Hoffmann", "Koch", "Richter", "Klein", "Wolf", "Neumann",
                             "Schwarz", "Zimmermann", "Braun", "Kr\xC3\xBCger", "Hofmann", "Hartmann", "Lange"};
const char* const kDomains[] = {"example.org", "example.com", "mail.example.net", "corp.example.de",
                                "uni.example.edu", "shop.example.co.uk"};
const char* const kSubjects[] = {"Re: ", "Fwd: ", "", "", "", "[list] ", "Re: Re: "};

// The rare word the plain search looks for and the order numbers the pattern
// looks for: each is in a few mails out of a hundred.
constexpr const char* kNeedle = "quixotic";
constexpr const char* kNeedleRegex = "order #[0-9]{4}";
constexpr const char* kNeedlePattern = "\"order #\"%n%n%n%n";

struct TMail {
  std::string subject, sender, receiver, body;
  TDateTime sent = 0;
};

class TGenerator {
public:
  explicit TGenerator(uint32_t seed) : rng_(seed) {}

  TMail Next() {
    TMail m;
    m.subject = std::string(Pick(kSubjects)) + Sentence(3 + Below(6));
    if (Below(400) == 0) m.subject += std::string(" ") + kNeedle;
    m.sender = Address();
    m.receiver = Address();
    if (Below(3) == 0) m.receiver += ", " + Address();
    const size_t size = 2048 + Below(18 * 1024);
    while (m.body.size() < size) {
      m.body += Sentence(6 + Below(14));
      m.body += Below(5) == 0 ? ".\r\n\r\n" : ". ";
      if (Below(4000) == 0) m.body += std::string("That was ") + kNeedle + ". ";
      if (Below(4000) == 0) m.body += "Your order #" + std::to_string(1000 + Below(9000)) + " has shipped. ";
    }
    m.sent = EncodeDateTime({2020 + static_cast<int>(Below(6)), 1 + static_cast<int>(Below(12)),
                             1 + static_cast<int>(Below(28)), static_cast<int>(Below(24)),
                             static_cast<int>(Below(60)), static_cast<int>(Below(60)), 0});
    return m;
  }

private:
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  template <size_t N>
  const char* Pick(const char* const (&list)[N]) { return list[Below(N)]; }
  std::string Sentence(size_t words) {
    std::string s;
    for (size_t i = 0; i < words; ++i) {
      // Zipf-like: common words far more often.
      const size_t r = Below(kWordCount);
      s += (i ? " " : "");
      s += kWords[r * r / kWordCount];
    }
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 32);
    return s;
  }
  std::string Address() {
    std::string first = Pick(kFirst), last = Pick(kLast);
    std::string local;
    for (char c : first + "." + last) local += (static_cast<unsigned char>(c) < 0x80) ? c : 'x';
    for (char& c : local) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return "\"" + first + " " + last + "\" <" + local + "@" + Pick(kDomains) + ">";
  }

  std::mt19937 rng_;
};

std::string MboxDate(TDateTime t) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const TDateParts p = DecodeDateTime(t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %02d %02d:%02d:%02d %04d", kMonths[p.month - 1], p.day, p.hour, p.minute,
                p.second, p.year);
  return buf;
}

// One mbox message: separator, headers, the body with "From " lines quoted.
void WriteMbox(std::ofstream& out, const TMail& m) {
  out << "From sender@example.org " << MboxDate(m.sent) << "\n"
      << "From: " << m.sender << "\nTo: " << m.receiver << "\nSubject: " << m.subject << "\n\n";
  size_t pos = 0;
  while (pos < m.body.size()) {
    size_t nl = m.body.find("\r\n", pos);
    if (nl == std::string::npos) nl = m.body.size();
    std::string_view line(m.body.data() + pos, nl - pos);
    if (line.rfind("From ", 0) == 0) out << '>';
    out << line << "\n";
    pos = nl + 2;
  }
  out << "\n";
}

// Runs grep with a fixed argument list; returns its count and the seconds it took.
std::pair<long, double> RunGrep(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    throw std::runtime_error("cannot start grep");
  }
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double took = Seconds(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) throw std::runtime_error("grep failed");
  return {std::strtol(out.c_str(), nullptr, 10), took};
}

struct TTimed {
  TSearchSummary summary;
  double seconds = 0;
  double firstHit = -1;  // seconds to the first hit; -1 without one
  double cpu = 0;  // processor time of all the process's threads
};

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TTimed TimeSearch(TMDataThread& find, TMDataSet& mails, const TSearchCriteria& c) {
  std::atomic<bool> cancel{false};
  const auto start = Clock::now();
  const double cpuStart = CpuSeconds();
  TTimed t;
  t.summary = RunMailSearch(
      find, mails, c, cancel, [&](const TSearchHit&) { if (t.firstHit < 0) t.firstHit = Seconds(start); }, Now());
  t.seconds = Seconds(start);
  t.cpu = CpuSeconds() - cpuStart;
  if (t.summary.End != TSearchEnd::Completed) throw std::runtime_error("search failed: " + t.summary.Error);
  return t;
}

// The store file with its journal.
uintmax_t StoreBytes(const std::string& dataDir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  uintmax_t bytes = fs::file_size(dataDir + "/Mail.dat");
  const uintmax_t wal = fs::file_size(dataDir + "/Mail.dat-wal", ec);
  return bytes + (ec ? 0 : wal);
}

// Ten folders below In, as a store in use has them.
std::vector<int64_t> AddFolders(TStoreDb& db) {
  std::vector<int64_t> folders;
  TMTable f(db, TStoreFile::Support, rtMailFolder, rtMailFolder);
  DeclareFolderFields(f, TFolderFieldSet::MailFolders);
  f.Open();
  for (int i = 0; i < 10; ++i) {
    f.Insert();
    f.FieldByName(fld::Folder).SetAsInteger(0);
    f.FieldByName(fld::ParentKey).SetAsInteger(kInFolderKey);
    f.FieldByName(fld::SortOrder).SetAsInteger(0);
    f.FieldByName(fld::FolderName).SetAsString("Folder " + std::to_string(i));
    f.Post();
    folders.push_back(f.RecKey());
  }
  return folders;
}

// Stores `count` generated mails (1000 per transaction) through the mail
// table object, as filing does; writes them to the mbox when asked. Returns
// the seconds taken by the store alone.
double BuildMails(TStoreDb& db, const std::vector<int64_t>& folders, long count, const std::string* mbox,
                  uint64_t* bodyBytes = nullptr) {
  TGenerator gen(20261213);
  std::ofstream out;
  if (mbox) out.open(*mbox, std::ios::binary);
  TMTable mails(db, TStoreFile::Mail, rtMail, rtMail);
  DeclareMailFields(mails);
  mails.Open();
  double seconds = 0;
  for (long i = 0; i < count;) {
    std::vector<TMail> batch;
    for (long n = 0; n < 1000 && i + n < count; ++n) batch.push_back(gen.Next());
    const auto start = Clock::now();
    TStoreTransaction t(db);
    for (const TMail& m : batch) {
      mails.Insert();
      mails.FieldByName(fld::Folder).SetAsInteger(folders[static_cast<size_t>(i) % folders.size()]);
      mails.FieldByName(fld::ParentKey).SetAsInteger(0);
      mails.FieldByName(fld::CreateDateTime).SetAsFloat(m.sent);
      mails.FieldByName(fld::SendDateTime).SetAsFloat(m.sent);
      mails.FieldByName(fld::Flags).SetAsInteger(0);
      mails.FieldByName(fld::Received).SetAsBoolean(true);
      mails.FieldByName(fld::Subject).SetAsString(m.subject);
      mails.FieldByName(fld::Sender).SetAsString(m.sender);
      mails.FieldByName(fld::Receiver).SetAsString(m.receiver);
      mails.FieldByName(fld::Text).SetAsString(m.body);
      mails.Post();
      ++i;
    }
    t.Commit();
    seconds += Seconds(start);
    for (const TMail& m : batch) {
      if (bodyBytes) *bodyBytes += m.body.size();
      if (mbox) WriteMbox(out, m);
    }
  }
  return seconds;
}

// The text of a stored compressed memo inflated by zlib alone (the peer of
// libdeflate in DecodeCompressedText).
size_t InflateWithZlib(const std::string& stored, std::string& buffer) {
  if (stored.size() < 5 || stored[0] != 1) return stored.empty() ? 0 : stored.size() - 1;
  uint32_t len = 0;
  for (int i = 0; i < 4; ++i) len |= static_cast<uint32_t>(static_cast<unsigned char>(stored[1 + static_cast<size_t>(i)])) << (8 * i);
  buffer.resize(len);
  uLongf out = len;
  if (uncompress(reinterpret_cast<Bytef*>(buffer.data()), &out, reinterpret_cast<const Bytef*>(stored.data() + 5),
                 static_cast<uLong>(stored.size() - 5)) != Z_OK)
    throw std::runtime_error("zlib could not inflate a stored body");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
  if (count <= 0) {
    std::fprintf(stderr, "usage: bench_search [MAIL-COUNT]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "velmor-bench-search-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl, dataDir = dir + "/data", mbox = dir + "/mail.mbox";
  int status = 0;
  try {
    TFixedKeyProvider create(MakeStoreKey(""));
    CreateStoreTables(dataDir, create);
    TQueueDispatcher gui;
    TMDataCenter center(gui);
    TFixedKeyProvider keys(MakeStoreKey(""));
    TMDataThread find(center, "DTFind");
    find.SetDirectory(dataDir);
    find.SetPasswordProvider(&keys);
    find.SetActive(true);
    TStoreDb& db = find.Db();
    CreateSystemRecords(db);
    TMDataSet findMails("TblFindEMail");
    SetUpFindMailSet(findMails, find);

    const std::vector<int64_t> folders = AddFolders(db);

    // The same mails into a second store that has no text index: the cost
    // the index adds to storing mail, and its size.
    double plainBuild = 0;
    uintmax_t plainSize = 0;
    {
      const std::string plainDir = dir + "/plain";
      TFixedKeyProvider createPlain(MakeStoreKey(""));
      CreateStoreTables(plainDir, createPlain);
      TFixedKeyProvider plainKeys(MakeStoreKey(""));
      TStoreDb plainDb(plainDir, plainKeys);
      DropTextIndex(plainDb);  // as a store from before the index
      CreateSystemRecords(plainDb);
      const std::vector<int64_t> plainFolders = AddFolders(plainDb);
      std::printf("building %ld mails without the index...\n", count);
      std::fflush(stdout);
      plainBuild = BuildMails(plainDb, plainFolders, count, nullptr);
      plainDb.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
      plainSize = StoreBytes(plainDir);
    }
    fs::remove_all(dir + "/plain");
    std::printf("building %ld mails with the index...\n", count);
    std::fflush(stdout);
    uint64_t bodyBytes = 0;
    const double indexedBuild = BuildMails(db, folders, count, &mbox, &bodyBytes);
    db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const uintmax_t indexedSize = StoreBytes(dataDir);
    std::printf("built in %.1f s: %.0f MB of bodies; Mail.dat %.0f MB, mbox %.0f MB\n", indexedBuild,
                bodyBytes / 1e6, fs::file_size(dataDir + "/Mail.dat") / 1e6, fs::file_size(mbox) / 1e6);
    const auto reindexStart = Clock::now();
    BuildTextIndex(db);
    const double reindexSeconds = Seconds(reindexStart);
    db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const int64_t indexBytes = TextIndexBytes(db);

    // Warm the caches once (both sides read from the page cache).
    RunGrep({"grep", "-c", "-i", kNeedle, mbox});

    TSearchCriteria all;
    all.StartFolder = kInFolderKey;
    all.WithSubFolders = true;
    const TTimed reads = TimeSearch(find, findMails, all);

    // The bodies alone: reading their blobs through SQL, and inflating them
    // with libdeflate (as the search does) and with zlib.
    double blobScan = 0, inflate = 0, inflateZlib = 0;
    {
      TStoreStatement st(db, "SELECT Text FROM main.Mail");
      const auto start = Clock::now();
      size_t chars = 0, zlibChars = 0;
      std::string buffer;
      while (st.Step()) {
        const std::string blob = st.Blob(0);
        const auto t0 = Clock::now();
        chars += DecodeCompressedText(blob).size();
        const auto t1 = Clock::now();
        zlibChars += InflateWithZlib(blob, buffer);
        inflate += std::chrono::duration<double>(t1 - t0).count();
        inflateZlib += Seconds(t1);
      }
      blobScan = Seconds(start) - inflate - inflateZlib;
      if (chars != bodyBytes || zlibChars != bodyBytes)
        std::printf("warning: inflated %zu and %zu bytes, stored %llu\n", chars, zlibChars,
                    static_cast<unsigned long long>(bodyBytes));
    }

    // Whole grep processes, output to a pipe (never /dev/null, where GNU
    // grep stops at the first match); the second (warm) run counts.
    auto grep = [&](std::vector<std::string> args) {
      args.push_back(mbox);
      RunGrep(args);
      return RunGrep(args);
    };
    struct TRow {
      const char* name;
      TTimed indexed, scanned;
      std::pair<long, double> grep;
      const char* peer;
      double goal;
    };
    std::vector<TRow> rows;
    auto measure = [&](const char* name, const char* text, bool usePattern, std::vector<std::string> grepArgs,
                       const char* peer, double goal) {
      TSearchCriteria c = all;
      c.FindText = text;
      c.UsePattern = usePattern;
      c.InSubject = c.InText = true;
      TRow row{name, {}, {}, {}, peer, goal};
      row.indexed = TimeSearch(find, findMails, c);
      c.UseTextIndex = false;
      row.scanned = TimeSearch(find, findMails, c);
      if (row.indexed.summary.Hits != row.scanned.summary.Hits)
        std::printf("warning: %s: %lld hits with the index, %lld without\n", name,
                    static_cast<long long>(row.indexed.summary.Hits), static_cast<long long>(row.scanned.summary.Hits));
      row.grep = grep(grepArgs);
      rows.push_back(row);
    };
    measure("plain word", kNeedle, false, {"grep", "-c", "-i", kNeedle}, "grep -c -i", 0.2);
    measure("plain 2-character string", "zy", false, {"grep", "-c", "-i", "zy"}, "grep -c -i", 2);
    measure("plain common 2-character string", "th", false, {"grep", "-c", "-i", "th"}, "grep -c -i", 2);
    measure("pattern with a literal", kNeedlePattern, true, {"grep", "-c", "-i", "-E", kNeedleRegex}, "grep -c -i -E",
            0.5);
    measure("pattern without a literal", "%n%n%n%n%n", true, {"grep", "-c", "-i", "-E", "[0-9]{5}"}, "grep -c -i -E",
            3);

    std::printf("\n%ld mails in %zu folders below In\n", count, folders.size());
    std::printf("%-44s %9.2f %9lld mails\n", "read every record (no text criterion)", reads.seconds,
                static_cast<long long>(reads.summary.Hits));
    std::printf("%-44s %9.2f\n", "read every body's blob alone (one query)", blobScan);
    std::printf("%-44s %9.2f\n", "inflate every body: libdeflate", inflate);
    std::printf("%-44s %9.2f\n", "inflate every body: zlib", inflateZlib);
    std::printf("\n%-32s %8s %8s %8s %8s %8s %8s %14s %6s %5s\n", "search (subject and body)", "indexed", "1st hit",
                "cands", "hits", "scan", "peer", "peer count", "ratio", "goal");
    for (const TRow& r : rows)
      std::printf("%-32s %8.3f %8.3f %8lld %8lld %8.2f %8.3f %8ld lines %6.2f %5.1f  (%s)\n", r.name,
                  r.indexed.seconds, r.indexed.firstHit,
                  r.indexed.summary.UsedTextIndex ? static_cast<long long>(r.indexed.summary.Candidates) : -1LL,
                  static_cast<long long>(r.indexed.summary.Hits), r.scanned.seconds, r.grep.second, r.grep.first,
                  r.indexed.seconds / r.grep.second, r.goal, r.peer);
    std::printf("(cands -1: the index did not narrow; scan: the same search without the index)\n");
    std::printf("\nstoring %ld mails: %.1f s without the index (%.0f mails/s), %.1f s with it (%.0f mails/s): %+.0f %%\n",
                count, plainBuild, count / plainBuild, indexedBuild, count / indexedBuild,
                100 * (indexedBuild / plainBuild - 1));
    std::printf("store size: %.0f MB without the index, %.0f MB with it (%+.0f %%); the index takes %.0f MB\n",
                plainSize / 1e6, indexedSize / 1e6, 100.0 * (double(indexedSize) / double(plainSize) - 1),
                indexBytes / 1e6);
    std::printf("reindex of %ld mails: %.1f s\n", count, reindexSeconds);
    find.SetActive(false);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_search: %s\n", e.what());
    status = 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
