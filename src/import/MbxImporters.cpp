/*
 * Finds, lists and imports mailboxes of mail programs that keep each folder as an mbox-style text
 * file. FindMailboxes searches the registry, and for one importer an ini file, and hands each
 * candidate directory to AddMailbox, which offers it only when the importer's key file can be read
 * there. BuildFolderTree stores the chosen directory in treeRoot_ and fills the tree with paths
 * relative to it, so ImportFolders must come after it. ImportFolders walks the nodes, converts
 * CR-only files to LF ends and passes each file to ImportMboxFile with the importer's skip list.
 */
#include "import/MbxImporters.h"

#include "mime/FileError.h"
#include "platform/Files.h"
#include "text/TextUtils.h"

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>

namespace velmor {

namespace {

// Returns the last dot and what follows it, lowered: "Work.MBX" gives ".mbx". A name with no dot,
// or whose last dot is its first character (".hidden"), gives an empty string.
std::string ExtensionOf(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : LowerAscii(name.substr(dot));
}

// Mirrors ExtensionOf: "In.mbx" gives "In", while a name with no dot, or whose last dot is its
// first character, is returned whole.
std::string WithoutExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// At least one character is kept, so a root such as "/" survives; any run of trailing "\" and "/"
// is removed.
std::string StripTrailingSeparators(std::string dir) {
  while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

// Works on a copy, so the caller's path is left as it was.
TRelPath Child(const TRelPath& dir, const std::string& name) {
  TRelPath out = dir;
  out.push_back(name);
  return out;
}

// The file of a node: its path below the mailbox directory and for display.
void SetFile(TImpFolderNode& node, const TMailboxDir& dir, const TRelPath& rel) {
  node.rel = rel;
  node.file = dir.Display(rel);
}

// A local directory and a subdirectory name found in it without regard to
// case (kept as written when there is none).
std::string SubdirNoCase(const std::string& dir, const std::string& name) {
  try {
    TMailboxDir d(dir);
    // The entry's actual spelling is used, so "mail" on disk is found when "Mail" is asked for on
    // a case-sensitive file system.
    if (auto found = d.FindNoCase({}, name)) return JoinPath(dir, *found);
  } catch (const EFileError&) {
    // An unreadable directory has no such entry.
  }
  return JoinPath(dir, name);
}

// The text of a file of dir found without regard to case.
std::optional<std::string> ReadNoCase(const std::string& dir, const std::string& name) {
  try {
    TMailboxDir d(dir);
    // The result is empty both when no entry matches and when opening the directory throws; a
    // match yields whatever ReadFile returns.
    if (auto found = d.FindNoCase({}, name)) return d.ReadFile({*found});
  } catch (const EFileError&) {
    // A directory that cannot be opened holds no mailbox.
  }
  return std::nullopt;
}

// An mbox file is empty or starts with a "From " line (after blank lines);
// other files beside Netscape's mailboxes (notes, exports) are not folders.
bool LooksLikeMbox(const TMailboxDir& dir, const TRelPath& rel) {
  // Only the first 512 bytes are examined; a file that cannot be opened or read is not treated as
  // a mailbox.
  TUniqueFd fd(dir.OpenFile(rel));
  if (fd.Get() < 0) return false;
  char buf[512];
  ssize_t n = ::read(fd.Get(), buf, sizeof buf);
  if (n < 0) return false;
  std::string_view head(buf, static_cast<size_t>(n));
  // "\r\n\r\nFrom a@b" gives start 4 and a match; a zero-byte file, or one whose first bytes are
  // all line breaks, gives npos and counts as an empty folder.
  size_t start = head.find_first_not_of("\r\n");
  return start == std::string_view::npos || head.substr(start, 5) == "From ";
}

// A mailbox whose lines end in CR alone (Mac mail programs) as a memory
// file with LF line ends, or -1 when the file has LF line ends already (the
// first block holds an LF, or no CR at all).
int WithLfLineEnds(int fd) {
  // Only the first 64 KiB decide: an LF anywhere in them leaves the file as it is, even if later
  // lines end in CR alone.
  char buf[65536];
  ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  if (n <= 0) return -1;
  std::string_view head(buf, static_cast<size_t>(n));
  if (head.find('\n') != std::string_view::npos || head.find('\r') == std::string_view::npos) return -1;
  // The copy lives in an anonymous memory file, so the mailbox on disk is not written; the caller
  // owns the returned fd.
  int out = ::memfd_create("mailbox", MFD_CLOEXEC);
  if (out < 0) return -1;
  off_t pos = 0;
  // pread reads from offset 0 and leaves the source fd's position alone. Each CR becomes an LF in
  // place, so the copy has the same size; CR LF pairs cannot occur here because the first-block
  // test already excluded files holding LFs.
  while ((n = ::pread(fd, buf, sizeof buf, pos)) > 0) {
    pos += n;
    for (ssize_t i = 0; i < n; ++i)
      if (buf[i] == '\r') buf[i] = '\n';
    // On a short write the copy is dropped and -1 makes the caller import the original file.
    if (::write(out, buf, static_cast<size_t>(n)) != n) {
      ::close(out);
      return -1;
    }
  }
  return out;
}

// A setting left blank is shown as kNoneFound.
std::string OrNone(const std::string& v) { return v.empty() ? kNoneFound : v; }

}  // namespace

// An empty dir leaves the name alone; "C:\Apps\" with "Users" gives "C:\Apps\Users", and "C:\Apps"
// gives the same by adding one backslash.
std::string JoinWindowsPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '\\' || dir.back() == '/' ? dir + name : dir + "\\" + name;
}

// ---- shared mbox import ---------------------------------------------------

bool TMBXMailImporter::IsMailboxFile(const std::string& name) const { return ExtensionOf(name) == extension_; }

// The base importer skips nothing; the override further below reads a list of deleted messages.
std::set<uint64_t> TMBXMailImporter::SkipList(const TMailboxDir&, const TRelPath&) const { return {}; }

TImportResult TMBXMailImporter::ImportFolders(TImpFolderTree& tree, IRawMessageStore& store,
                                              TImportControl& control) {
  TImportResult result;
  TMailboxDir dir(treeRoot_);
  // Tree order over the first two top nodes and their descendants.
  std::vector<TImpFolderNode*> todo;
  // Top nodes are pushed in reverse and each node's children likewise, so the walk is depth-first
  // pre-order: tree[0], its subtree, then tree[1].
  for (size_t i = std::min<size_t>(2, tree.size()); i-- > 0;) todo.push_back(&tree[i]);
  uint64_t nodesDone = 0;
  // Stopped is checked before each node; ImportMboxFile can also stop mid-file through
  // options.cancelled.
  while (!todo.empty() && !control.Stopped()) {
    TImpFolderNode* node = todo.back();
    todo.pop_back();
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) todo.push_back(&*it);
    // Children are queued before this test, so an unchecked node, or one whose file is not a
    // mailbox file, still has its descendants imported.
    if (!node->checked || node->rel.empty() || !IsMailboxFile(node->rel.back())) continue;
    TUniqueFd fd(dir.OpenFile(node->rel));
    if (fd.Get() < 0) continue;  // a folder whose file is gone has nothing to import
    if (control.status) control.status("Importing " + node->name);
    // options.skip points at this local set, which stays alive for the whole ImportMboxFile call.
    std::set<uint64_t> skip = SkipList(dir, node->rel);
    TMboxImportOptions options;
    options.skip = &skip;
    options.tryThread = control.tryThread;
    options.progress = [&control](uint64_t pos, uint64_t size) {
      if (control.current) control.current(pos, size);
    };
    options.cancelled = [&control] { return control.Stopped(); };
    // For a CR-only file the converted memory file is imported instead; converted closes it at the
    // end of this iteration.
    TUniqueFd converted(WithLfLineEnds(fd.Get()));
    TMboxImportResult r =
        ImportMboxFile(store, FdPath(converted.Get() >= 0 ? converted.Get() : fd.Get()), node->data, options);
    TImportFolderResult folder;
    folder.name = node->name;
    folder.file = node->file;
    folder.folder = node->data;
    folder.found = r.found;
    folder.stored = r.stored;
    // Only skip numbers below found count, since a listed message beyond the file's end was never
    // read.
    for (uint64_t n : skip)
      if (n < r.found) ++folder.skipped;
    // Unreadable is whatever was neither stored nor skipped: found 10, stored 6 and three skips
    // below 10 give 1. The min keeps the unsigned subtraction from wrapping when skips exceed
    // found minus stored.
    folder.unreadable = r.found - r.stored - std::min(folder.skipped, r.found - r.stored);
    result.folders.push_back(std::move(folder));
    // A cancelled file still gets its result entry, but nodeDone is not called for it.
    if (r.cancelled) break;
    if (control.nodeDone) control.nodeDone(++nodesDone);
  }
  result.stopped = control.Stopped();
  return result;
}

// ---- Eudora ---------------------------------------------------------------

bool TEudoraMailImporter::IsMailboxFile(const std::string& name) const {
  std::string ext = ExtensionOf(name);
  // "Out.MBX" and "Personal" qualify; "._Personal" (empty extension, leading dot) and "notes.txt"
  // do not.
  return ext == ".mbx" || (ext.empty() && name[0] != '.');
}

bool TEudoraMailImporter::AddMailbox(const std::string& dir, bool manual) {
  // A directory counts only when its key file, matched without regard to case, can be read; the
  // account comes from that file's Settings section.
  std::optional<std::string> ini = ReadNoCase(dir, KeyFileName());
  if (!ini) return false;
  auto setting = [&](const char* key) { return IniValue(*ini, "Settings", key); };
  TMailImportAccount settings{setting("RealName"), setting("PopAccount"), setting("PopServer"),
                              setting("SMTPServer"), setting("LoginName")};
  // The offered path loses trailing separators; the shown name and address fall back to kNoneFound
  // while settings keep blank values.
  AddEntry({StripTrailingSeparators(dir), OrNone(settings.realName), OrNone(settings.email), settings}, manual);
  return true;
}

void TEudoraMailImporter::FindMailboxes() {
  // Without a system object nothing is searched.
  if (!System()) return;
  const IRegistryReader& reg = System()->CurrentUser();
  const std::string base = "Software\\Qualcomm\\Eudora";
  // Every subkey path below the key names a directory.
  std::vector<std::pair<std::string, size_t>> todo;
  // Each entry pairs a subkey path relative to base with its depth; the direct subkeys start at
  // depth 1.
  for (const std::string& sub : reg.SubKeys(base)) todo.push_back({sub, 1});
  while (!todo.empty()) {
    auto [path, depth] = todo.back();
    todo.pop_back();
    // Every key path is converted to a local directory and tried, whether or not AddMailbox
    // accepts it; a path at depth kMaxMailboxDepth is tried but its subkeys are not.
    AddMailbox(LocalPath(path), false);
    if (depth >= kMaxMailboxDepth) continue;
    for (const std::string& sub : reg.SubKeys(base + "\\" + path)) todo.push_back({path + "\\" + sub, depth + 1});
  }
}

void TEudoraMailImporter::BuildFolderTree(const std::string& mailboxPath, TImpFolderTree& tree,
                                          const std::string& newFolderName, bool intoIn) {
  // ImportFolders later opens every node's relative path against treeRoot_, so it must be the
  // directory this tree is built from.
  treeRoot_ = mailboxPath;
  TImpFolderNode& inbox = AddMbxTopNodes(tree, newFolderName, intoIn, "In");
  // tree[1] is the second top node from AddMbxTopNodes and receives the Trash file.
  TImpFolderNode& bin = tree[1];
  TMailboxDir dir(mailboxPath);
  struct Work {
    TImpFolderNode* parent;
    TRelPath folder;  // the directory whose descmap.pce is read
    bool top;
  };
  // Work starts at the mailbox directory with the first top node as parent and top set, so In and
  // Trash are only recognised at that level.
  std::vector<Work> todo{{&tree[0], {}, true}};
  bool haveIn = false, haveTrash = false;
  while (!todo.empty()) {
    Work w = std::move(todo.back());
    todo.pop_back();
    std::optional<std::string> map;
    if (auto name = dir.FindNoCase(w.folder, "descmap.pce")) map = dir.ReadFile(Child(w.folder, *name));
    // Only the top level falls back to listing files; a .fol subfolder without a list adds
    // nothing.
    if (!map && w.top) {
      // Eudora for the Mac keeps no list: every mailbox file of the folder
      // is one (its resource forks "._name" are not).
      std::string lines;
      for (const TDirEntry& e : dir.List(w.folder))
        if (e.isFile && IsMailboxFile(e.name) && LooksLikeMbox(dir, Child(w.folder, e.name)))
          lines += WithoutExtension(e.name) + "," + e.name + ",S,N\n";
      map = lines;
    }
    if (!map) continue;
    size_t pos = 0;
    while (pos < map->size()) {
      size_t eol = map->find('\n', pos);
      if (eol == std::string::npos) eol = map->size();
      std::string line = TrimRight(std::string_view(*map).substr(pos, eol - pos));
      pos = eol + 1;
      size_t c1 = line.find(',');
      // A line needs a comma: the name precedes it and the file lies between the first and second
      // commas, or runs to the line's end. "Old mail,OLD.FOL,F,N" gives name "Old mail" and file
      // "OLD.FOL".
      if (c1 == std::string::npos) continue;
      size_t c2 = line.find(',', c1 + 1);
      std::string name = line.substr(0, c1);
      std::string file = line.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
      if (!IsSingleComponent(file)) continue;  // a name that would leave the folder
      TRelPath rel = Child(w.folder, file);
      // Only the first In and the first Trash at the top level fill the fixed nodes; later
      // duplicates and those in subfolders become ordinary children.
      if (w.top && !haveIn && EqualsNoCase(name, "In")) {
        haveIn = true;
        SetFile(inbox, dir, rel);
        continue;
      }
      if (w.top && !haveTrash && EqualsNoCase(name, "Trash")) {
        haveTrash = true;
        SetFile(bin, dir, rel);
        continue;
      }
      TImpFolderNode& node = w.parent->Add(name, true);
      SetFile(node, dir, rel);
      if (ExtensionOf(file) == ".fol" && rel.size() < kMaxMailboxDepth) todo.push_back({&node, rel, false});
    }
  }
}

// ---- Netscape -------------------------------------------------------------

TMailImportAccount ReadNetscapePrefs(const std::string& prefs) {
  // The preference of each field; the first line naming it wins.
  static const std::pair<const char*, std::string TMailImportAccount::*> kPrefs[] = {
      {"mail.identity.username", &TMailImportAccount::realName},
      {"mail.identity.useremail", &TMailImportAccount::email},
      {"network.hosts.pop_server", &TMailImportAccount::pop3Server},
      {"network.hosts.smtp_server", &TMailImportAccount::smtpServer},
      {"mail.pop_name", &TMailImportAccount::userName}};
  TMailImportAccount out;
  size_t pos = 0;
  while (pos < prefs.size()) {
    size_t eol = prefs.find('\n', pos);
    if (eol == std::string::npos) eol = prefs.size();
    // Lines are trimmed at both ends, so indented lines and CR LF ends still parse.
    std::string_view line = TrimView(std::string_view(prefs).substr(pos, eol - pos));
    pos = eol + 1;
    if (!StartsWithNoCase(line, "user_pref")) continue;
    // Parsing starts after the nine characters of "user_pref"; blanks and tabs may precede each
    // expected character.
    size_t i = 9;
    auto blanks = [&] {
      while (i < line.size() && IsBlankOrTab(line[i])) ++i;
    };
    auto expect = [&](char c) {
      blanks();
      if (i >= line.size() || line[i] != c) return false;
      ++i;
      return true;
    };
    if (!expect('(') || !expect('"')) continue;
    // The key runs to the next quote without escape handling: user_pref("mail.pop_name", "u1");
    // gives key mail.pop_name and value u1.
    size_t keyEnd = line.find('"', i);
    if (keyEnd == std::string_view::npos) continue;
    std::string_view key = line.substr(i, keyEnd - i);
    i = keyEnd + 1;
    if (!expect(',') || !expect('"')) continue;
    // A value that is not a quoted string, such as a number or true, fails expect and the line is
    // ignored.
    size_t valueEnd = line.find('"', i);
    if (valueEnd == std::string_view::npos) continue;
    // A field is set only while still empty, so a later line repeating a key does not override the
    // first.
    for (const auto& [name, field] : kPrefs)
      if (EqualsNoCase(key, name) && (out.*field).empty()) out.*field = std::string(line.substr(i, valueEnd - i));
  }
  return out;
}

void ReadNetscapeIdentity(const std::string& prefs, std::string& name, std::string& email) {
  const TMailImportAccount a = ReadNetscapePrefs(prefs);
  name = OrNone(a.realName);
  email = OrNone(a.email);
}

bool TNetscapeMailImporter::IsMailboxFile(const std::string& name) const {
  // Any extension outside this list counts, including none at all; extensions compare lowered, so
  // "Inbox.MSF" is a companion too.
  static const char* const kCompanions[] = {".msf", ".snm", ".sbd", ".dat", ".js",   ".html", ".htm",
                                            ".bak", ".tmp", ".log", ".json", ".sqlite", ".toc", ".summary"};
  std::string ext = ExtensionOf(name);
  for (const char* c : kCompanions)
    if (ext == c) return false;
  return true;
}

bool TNetscapeMailImporter::AddMailbox(const std::string& dir, bool manual) {
  std::optional<std::string> prefs = ReadNoCase(dir, KeyFileName());
  if (!prefs) return false;
  const TMailImportAccount settings = ReadNetscapePrefs(*prefs);
  // The prefs file is read from the profile directory itself, while the offered mailbox is its
  // Mail subdirectory, matched without regard to case.
  AddEntry({SubdirNoCase(StripTrailingSeparators(dir), "Mail"), OrNone(settings.realName), OrNone(settings.email),
            settings},
           manual);
  return true;
}

void TMBXMailImporter::AddUserMailboxes(const std::string& users) {
  try {
    TMailboxDir dir(users);
    // Every subdirectory is tried; only those AddMailbox accepts are offered.
    for (const TDirEntry& e : dir.List({}))
      if (e.isDir) AddMailbox(JoinPath(users, e.name), false);
  } catch (const EFileError&) {
    // No users directory: nothing more to offer.
  }
}

void TNetscapeMailImporter::FindMailboxes() {
  if (!System()) return;
  std::string install =
      System()->CurrentUser().ReadString("Software\\Netscape\\Netscape Navigator\\Main", "Install directory");
  if (install.empty()) return;
  // The registry holds a Windows path; "Users\" is joined before LocalPath converts it.
  std::string users = LocalPath(JoinWindowsPath(install, "Users\\"));
  AddUserMailboxes(users);
}

void TNetscapeMailImporter::BuildFolderTree(const std::string& mailboxPath, TImpFolderTree& tree,
                                            const std::string& newFolderName, bool intoIn) {
  treeRoot_ = mailboxPath;
  TImpFolderNode& inbox = AddMbxTopNodes(tree, newFolderName, intoIn, "Inbox");
  TImpFolderNode& bin = tree[1];
  TMailboxDir dir(mailboxPath);
  struct Work {
    TImpFolderNode* parent;
    TRelPath folder;
    bool top;
  };
  std::vector<Work> todo{{&tree[0], {}, true}};
  bool haveInbox = false, haveTrash = false;
  while (!todo.empty()) {
    Work w = std::move(todo.back());
    todo.pop_back();
    // Each level's subfolders are gathered in below and pushed in reverse, so they are handled in
    // listing order.
    std::vector<TDirEntry> entries = dir.List(w.folder);
    std::vector<Work> below;
    for (const TDirEntry& e : entries) {
      if (!e.isFile || !IsMailboxFile(e.name)) continue;
      TRelPath rel = Child(w.folder, e.name);
      // Files whose first bytes are not an mbox start are passed over even when their name
      // qualifies.
      if (!LooksLikeMbox(dir, rel)) continue;
      TImpFolderNode* node;
      // The top-level file named Inbox, in any case, fills the inbox node and, unlike Trash, still
      // gets its .sbd subfolder.
      if (w.top && !haveInbox && EqualsNoCase(e.name, "Inbox")) {
        haveInbox = true;
        node = &inbox;
      } else if (w.top && !haveTrash && EqualsNoCase(e.name, "Trash")) {
        haveTrash = true;
        SetFile(bin, dir, rel);
        continue;
      } else {
        node = &w.parent->Add(e.name, true);
      }
      SetFile(*node, dir, rel);
      // Subfolders of mailbox file F live in directory "F.sbd" beside it: "Lists" with "Lists.sbd"
      // gives a node whose children come from Lists.sbd.
      TRelPath sbd = Child(w.folder, e.name + ".sbd");
      if (sbd.size() < kMaxMailboxDepth && dir.IsDir(sbd)) below.push_back({node, sbd, false});
    }
    for (auto it = below.rbegin(); it != below.rend(); ++it) todo.push_back(*it);
  }
}

// ---- PocoMail -------------------------------------------------------------

std::string TPocoMailImporter::ProgramDirectory() const {
  // Without a system object or a registry value the fixed default is used.
  std::string files = System() ? System()->LocalMachine().ReadString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                                                     "ProgramFilesDir")
                               : std::string();
  if (files.empty()) files = "C:\\Program Files\\";
  return JoinWindowsPath(files, "PocoMail");
}

bool TPocoMailImporter::AddMailbox(const std::string& dir, bool manual) {
  std::optional<std::string> accounts = ReadNoCase(dir, KeyFileName());
  if (!accounts) return false;
  TMailImportAccount settings;
  // Only the identity comes from the My Account section; server fields stay blank.
  settings.realName = IniValue(*accounts, "My Account", "Name");
  settings.email = IniValue(*accounts, "My Account", "Email");
  AddEntry({SubdirNoCase(StripTrailingSeparators(dir), "Mail"), OrNone(settings.realName), OrNone(settings.email),
            settings},
           manual);
  return true;
}

void TPocoMailImporter::FindMailboxes() {
  if (!System()) return;
  std::string programWin = ProgramDirectory();
  std::string program = LocalPath(programWin);
  // Nothing is offered unless poco.ini is in the program directory; the program directory itself
  // is then tried as a mailbox.
  std::optional<std::string> ini = ReadNoCase(program, "poco.ini");
  if (!ini) return;
  AddMailbox(program, false);
  // UsersPath is a Windows path; when absent the program directory's Users subdirectory is used,
  // and trailing separators are stripped before LocalPath.
  std::string usersWin = IniValue(*ini, "Program", "UsersPath");
  if (usersWin.empty()) usersWin = JoinWindowsPath(programWin, "Users");
  std::string users = LocalPath(StripTrailingSeparators(usersWin));
  AddUserMailboxes(users);
}

void TPocoMailImporter::BuildFolderTree(const std::string& mailboxPath, TImpFolderTree& tree,
                                        const std::string& newFolderName, bool intoIn) {
  treeRoot_ = mailboxPath;
  TImpFolderNode& inbox = AddMbxTopNodes(tree, newFolderName, intoIn, "In");
  TImpFolderNode& bin = tree[1];
  TMailboxDir dir(mailboxPath);
  struct Work {
    TImpFolderNode* parent;
    TRelPath folder;
    bool top;
  };
  std::vector<Work> todo{{&tree[0], {}, true}};
  bool haveIn = false, haveTrash = false;
  std::string inSbd;
  while (!todo.empty()) {
    Work w = std::move(todo.back());
    todo.pop_back();
    std::vector<TDirEntry> entries = dir.List(w.folder);
    std::vector<Work> below;
    for (const TDirEntry& e : entries) {
      if (!e.isFile || !IsMailboxFile(e.name)) continue;
      TRelPath rel = Child(w.folder, e.name);
      // In.mbx at the top fills the inbox node; its directory In.sbd is remembered so the
      // directory pass below does not add it again as a plain folder.
      if (w.top && !haveIn && EqualsNoCase(e.name, "In.mbx")) {
        haveIn = true;
        SetFile(inbox, dir, rel);
        inSbd = WithoutExtension(e.name) + ".sbd";
        if (dir.IsDir(Child(w.folder, inSbd))) below.push_back({&inbox, Child(w.folder, inSbd), false});
        continue;
      }
      if (w.top && !haveTrash && EqualsNoCase(e.name, "Trash.mbx")) {
        haveTrash = true;
        SetFile(bin, dir, rel);
        continue;
      }
      // Other mailbox files become nodes named without extension ("Work.mbx" gives "Work"); their
      // first bytes are not checked here.
      SetFile(w.parent->Add(WithoutExtension(e.name), true), dir, rel);
    }
    // The second pass adds each subdirectory as a node under this level's parent, so mailbox files
    // come before directories among its children; the first pass has set inSbd by then.
    for (const TDirEntry& e : entries) {
      if (!e.isDir || (w.top && e.name == inSbd)) continue;
      TRelPath sub = Child(w.folder, e.name);
      if (sub.size() >= kMaxMailboxDepth) continue;
      // Directory nodes keep their full name; subdirectories at kMaxMailboxDepth components or
      // more are left out.
      below.push_back({&w.parent->Add(e.name, true), sub, false});
    }
    for (auto it = below.rbegin(); it != below.rend(); ++it) todo.push_back(*it);
  }
}

std::set<uint64_t> TPocoMailImporter::SkipList(const TMailboxDir& dir, const TRelPath& file) const {
  std::set<uint64_t> skip;
  TRelPath deleted = file;
  // The list sits beside the mailbox: "Work.mbx" gives "Work.d".
  deleted.back() = WithoutExtension(file.back()) + ".d";
  std::optional<std::string> text = dir.ReadFile(deleted);
  if (!text) return skip;
  size_t pos = 0;
  while (pos < text->size()) {
    size_t eol = text->find('\n', pos);
    if (eol == std::string::npos) eol = text->size();
    std::string_view line = TrimView(std::string_view(*text).substr(pos, eol - pos));
    pos = eol + 1;
    // Lines over 18 characters are ignored, so n stays below 10^18 and cannot overflow uint64_t.
    if (line.empty() || line.size() > 18) continue;
    uint64_t n = 0;
    bool digits = true;
    for (char c : line) {
      if (!IsAsciiDigit(c)) {
        digits = false;
        break;
      }
      n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    // Numbers are 1-based in the file and 0-based in the set: "3" skips message 2; "0" and any
    // line with a non-digit are ignored.
    if (digits && n > 0) skip.insert(n - 1);
  }
  return skip;
}

}  // namespace velmor
