// Narrows a mail search to the mail the store's text index names as
// candidates (store/TextIndex.h). The search still checks every candidate
// exactly, so narrowing changes how much is read, never what is found.
//
// A plain text narrows by its own word-runs; a pattern by the literals every
// one of its matches must contain (PatternLiterals). Text that gives no
// usable run, a pattern without such a literal, and a store without the index
// do not narrow.
//
// Pure functions over the caller's connection; no thread rules of their own.
#pragma once

#include "search/SGrep.h"
#include "search/SearchCriteria.h"
#include "store/StoreDb.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

// The literal texts that every match of the compiled, valid pattern contains
// (each as one contiguous piece, compared as the pattern compares literals).
// Empty when there is none, or the pattern is not valid.
std::vector<std::string> PatternLiterals(const TSGrep& grep);

// The RecKeys (ascending) that can hold a hit of c's text criterion, or
// nullopt when every mail can. grep is c's compiled pattern (nullptr for a
// plain text). findText is the trimmed FindText.
std::optional<std::vector<int64_t>> SearchCandidates(TStoreDb& db, const TSearchCriteria& c, std::string_view findText,
                                                     const TSGrep* grep);

}  // namespace velmor
