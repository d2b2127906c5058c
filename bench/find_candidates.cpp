// The address box's lookup (TContactFinder::FindCandidates) on a large
// address book, against walking every contact record.
//
// Builds a store with N contacts (default 10 000; the first argument sets
// another count) in the main contacts folder, plus 500 in a contacts folder
// of a sub-folder of In, with realistic names (some longer than the 30
// characters of the label column) and addresses. Then times FindCandidates
// for what a user types letter by letter, from In and from the sub-folder,
// and the same search done by walking every contact record of the folder
// (TMTable walk, FullName and EMailAccount read per record) as the peer.
// Each figure is the mean of repeated calls, in milliseconds of wall-clock
// and of thread CPU time, with the number of candidates found. The walk
// counts every contact whose name or address holds the text, so it finds
// more than the finder for a name (the finder tests addresses only for typed
// text with an "@").
//
// Figures of a run are in the report of the change that added this file.
#include "contacts/ContactFinder.h"
#include "store/FieldNames.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "text/TextUtils.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace velmor;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kGiven[] = {"John", "Joan", "Mary", "Peter", "Anna", "Jonas", "Lena", "Mark", "Sofia", "Paul",
                              "Julia", "Tom", "Eva", "Max", "Clara", "Leon", "Ida", "Noah", "Emma", "Felix",
                              "Alexandra", "Bartholomew", "Maximilian", "Konstantin", "Anastasia"};
const char* const kFamily[] = {"Smith", "Jones", "Miller", "Schmidt", "Johnson", "Brown", "Garcia", "Novak",
                               "Rossi", "Dubois", "Jansen", "Nielsen", "Kowalski", "Silva", "Tanaka", "Weber",
                               "Fitzgerald-Montgomery", "Vandersteen-Oppenheimer", "Lee", "Kim"};
const char* const kDomains[] = {"example.com", "mail.example.org", "jonesco.example", "uni.example.edu",
                                "verylongcompanydomainname.example.net"};

void AddContacts(TMTable& t, int64_t folder, int count, std::mt19937& rng) {
  for (int i = 0; i < count; ++i) {
    const std::string given = kGiven[rng() % std::size(kGiven)];
    const std::string family = kFamily[rng() % std::size(kFamily)];
    const std::string address =
        LowerAscii(given) + "." + LowerAscii(family) + std::to_string(i) + "@" + kDomains[rng() % std::size(kDomains)];
    t.Insert();
    t.FieldByName(fld::Folder).SetAsInteger(folder);
    t.FieldByName(fld::FullName).SetAsString(given + " " + family);
    t.FieldByName(fld::EMailAccount).SetAsString(address);
    t.FieldByName(fld::Phone).SetAsString("+1 555 " + std::to_string(1000 + i));
    t.Post();
  }
}

// The peer: every contact of the folder read and tested.
size_t WalkAll(TMTable& t, int64_t folder, const std::string& typed) {
  const std::string needle = LowerAscii(Trim(typed));
  size_t found = 0;
  t.SetFilter(fld::Folder, folder);
  for (t.First(); !t.Eof(); t.Next()) {
    if (LowerAscii(t.FieldByName(fld::FullName).AsString()).find(needle) != std::string::npos ||
        LowerAscii(t.FieldByName(fld::EMailAccount).AsString()).find(needle) != std::string::npos)
      ++found;
  }
  return found;
}

double ThreadCpuMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Mean wall-clock and CPU milliseconds of one call. On a shared machine the
// CPU time is the steadier figure.
struct TTiming {
  double wall = 0, cpu = 0;
};
template <class F>
TTiming Mean(int repeats, F&& f) {
  const auto start = Clock::now();
  const double cpu = ThreadCpuMs();
  for (int k = 0; k < repeats; ++k) f();
  return {std::chrono::duration<double, std::milli>(Clock::now() - start).count() / repeats,
          (ThreadCpuMs() - cpu) / repeats};
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmor-find-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dataDir = tmpl + "/data";
  int status = 0;
  {
    TFixedKeyProvider create(MakeStoreKey(""));
    CreateStoreTables(dataDir, create);
    TFixedKeyProvider keys(MakeStoreKey(""));
    TStoreDb db(dataDir, keys);
    CreateSystemRecords(db);
    const int64_t sub = CreateMailFolder(db, "Work", kInFolderKey);
    TStoreStatement folder(db, "INSERT INTO main.Support (RecType, Folder, ParentKey, SortOrder) VALUES (3, ?1, 0, 0)");
    folder.Bind(1, sub).Step();
    const int64_t workContacts = db.LastInsertRowid();

    TMTable contacts(db, TStoreFile::Support, rtContact, rtContact);
    DeclareContactFields(contacts);
    contacts.Open();
    std::mt19937 rng(42);
    const auto built = Clock::now();
    {
      TStoreTransaction t(db);
      AddContacts(contacts, kContactsFolderKey, count, rng);
      AddContacts(contacts, workContacts, 500, rng);
      t.Commit();
    }
    std::printf("%d contacts in folder 3, 500 in folder %lld, stored in %.2f s\n\n", count,
                static_cast<long long>(workContacts),
                std::chrono::duration<double>(Clock::now() - built).count());

    TContactFinder finder(db);
    std::printf("%-16s %-6s %10s %10s %7s %14s %14s %7s\n", "typed", "folder", "find wall", "find cpu", "found",
                "walk-all wall", "walk-all cpu", "found");
    for (const char* typed : {"j", "jo", "joh", "john", "john s", "fitzgerald-mont", "@uni.exa", "zzzz"}) {
      for (const int64_t mailFolder : {kInFolderKey, sub}) {
        TStringList found;
        const TTiming find = Mean(20, [&] {
          found.clear();
          finder.FindCandidates(mailFolder, typed, found);
        });
        size_t walked = 0;
        const TTiming walk = Mean(3, [&] {
          walked = WalkAll(contacts, kContactsFolderKey, typed) +
                   (mailFolder == sub ? WalkAll(contacts, workContacts, typed) : 0);
        });
        std::printf("%-16s %-6s %8.2fms %8.2fms %7zu %12.2fms %12.2fms %7zu\n", typed,
                    mailFolder == sub ? "Work" : "In", find.wall, find.cpu, found.size(), walk.wall, walk.cpu, walked);
      }
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
  return status;
}
