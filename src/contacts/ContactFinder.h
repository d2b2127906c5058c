// Finding the contacts that match what the user types in an address field:
// the candidates the address entry box offers.
#pragma once

#include "store/MTable.h"
#include "store/StoreDb.h"
#include "text/TextUtils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// One contact found: its key, its contacts folder, FullName and EMailAccount.
struct TContactHit {
  int64_t key = 0;
  int64_t folder = 0;
  std::string fullName, account;
};

class TContactFinder {
public:
  // Works on db for its whole life (statements are prepared once).
  explicit TContactFinder(TStoreDb& db);
  ~TContactFinder();
  TContactFinder(const TContactFinder&) = delete;
  TContactFinder& operator=(const TContactFinder&) = delete;

  // Appends a candidate '"FullName" <EMailAccount>' for every contact that
  // matches typed: typed is parsed as one address entry, its name and
  // address trimmed and lower-cased; a contact matches when the name is not
  // empty and occurs in its lower-cased FullName, or else when the address
  // is not empty and occurs in its lower-cased EMailAccount. Searched are the
  // contacts folder that serves mailFolder, when that is not the main one
  // (see ContactsFolderOf), then the main contacts folder (3), each in its
  // list order. Nothing for an empty typed text.
  void FindCandidates(int64_t mailFolder, std::string_view typed, TStringList& results);

  // The contacts FindCandidates would offer for typed, in the same order;
  // with a blank typed text every contact of the folders it searches.
  std::vector<TContactHit> FindContacts(int64_t mailFolder, std::string_view typed);

private:
  void SearchFolder(int64_t contactsFolder, const std::string& name, const std::string& address,
                    std::vector<TContactHit>& results);

  TStoreDb& db_;
  std::unique_ptr<TMTable> contacts_;  // the current record of each row tested
  std::string sql_;                    // the search of one folder

};

}  // namespace velmor
