/*
 * Reads the mail-folder tree and the keyword folders from the store. SubfoldersOf queries one
 * folder's direct children, and FolderAndSubfolders walks them with an explicit stack.
 * LoadKeywordFolders reads each folder's Keywords field, and BestKeywordFolder scores those lists
 * against a subject's keywords.
 */
#include "filing/MailFolders.h"

#include "mime/Subjects.h"
#include "store/FieldNames.h"
#include "store/PackedFields.h"
#include "store/StoreSchema.h"

#include <algorithm>
#include <set>
#include <string>

namespace velmor {

namespace {

std::vector<int64_t> SubfoldersOf(TStoreDb& db, int64_t folder) {
  static const std::string sql = std::string("SELECT RecKey FROM ") + StoreSchemaName(TStoreFile::Support) + "." +
                                 StoreTableName(TStoreFile::Support) +
                                 " WHERE RecType = ?1 AND ParentKey = ?2 ORDER BY " +
                                 StorePrimaryOrder(TStoreFile::Support);
  TStoreStatement& st = db.Cached(sql.c_str());
  st.Bind(1, static_cast<int64_t>(rtMailFolder)).Bind(2, folder);
  std::vector<int64_t> keys;
  while (st.Step()) keys.push_back(st.Int(0));
  // Reset frees the cached statement so the next call can bind and step it again.
  st.Reset();
  return keys;
}

}  // namespace

std::vector<int64_t> FolderAndSubfolders(TStoreDb& db, int64_t folder) {
  std::vector<int64_t> order;
  std::set<int64_t> seen;
  std::vector<int64_t> stack{folder};
  while (!stack.empty()) {
    const int64_t f = stack.back();
    stack.pop_back();
    if (!seen.insert(f).second) continue;
    order.push_back(f);
    std::vector<int64_t> children = SubfoldersOf(db, f);
    // Children are pushed in reverse so the first is popped next: children 4 then 7 are pushed as
    // 7, 4, and the whole subtree of 4 is walked before 7.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return order;
}

std::vector<TKeywordFolder> LoadKeywordFolders(TMTable& folders) {
  std::vector<TKeywordFolder> out;
  for (folders.First(); !folders.Eof(); folders.Next()) {
    TKeywordFolder f;
    SplitKeywordList(folders.FieldByName(fld::Keywords).AsString(), f.keywords);
    if (f.keywords.empty()) continue;
    std::sort(f.keywords.begin(), f.keywords.end());
    f.key = folders.RecKey();
    out.push_back(std::move(f));
  }
  return out;
}

std::optional<int64_t> BestKeywordFolder(const std::vector<TKeywordFolder>& folders,
                                         const TStringList& subjectKeywords) {
  std::optional<int64_t> best;
  long bestScore = 0;
  for (const TKeywordFolder& f : folders) {
    long score = 0, matches = 0;
    for (const std::string& k : f.keywords) {
      const bool has = std::find(subjectKeywords.begin(), subjectKeywords.end(), k) != subjectKeywords.end();
      score += has ? 1 : -1;
      matches += has ? 1 : 0;
    }
    // Only a folder that shares a keyword competes, even with a negative score. A list {a,b,c}
    // against subject {a} scores 1-2 = -1 and still wins when it is alone, since !best takes the
    // first match whatever bestScore holds. A later {a} scoring 1 replaces it, while an equal
    // score does not.
    if (matches == 0) continue;
    if (!best || score > bestScore) {
      best = f.key;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace velmor
