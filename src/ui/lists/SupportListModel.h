// The contacts list (TrContacts) and the rules list (TrRules) as Qt item
// models: a record list (TRecordListModel) of one level whose columns are
// the text columns of a column catalogue, each showing one field of the
// record as plain text. Texts are read when the view asks for them and kept
// in a bounded cache.
//
// Threads: GUI thread only.
#pragma once

#include "ui/lists/ColLayout.h"
#include "ui/lists/RecordListModel.h"

#include <QStringList>

#include <unordered_map>
#include <vector>

namespace velmor::ui::lists {

class TSupportListModel final : public TRecordListModel {
  Q_OBJECT
public:
  // The MIME types of dragged contacts and rules: the keys, one a line.
  static constexpr const char* kContactKeysMime = "application/x-velmor-contact-keys";
  static constexpr const char* kRuleKeysMime = "application/x-velmor-rule-keys";

  // The contacts list ("Full name", "EMail account") and the rules list
  // ("Title") over their record sets (TblLstContacts, TblLstRules).
  static TSupportListModel* Contacts(TMFolderTree& set, QObject* parent = nullptr);
  static TSupportListModel* Rules(TMFolderTree& set, QObject* parent = nullptr);

  // columns: the catalogue; fields: the field each column shows, in the
  // catalogue's order.
  TSupportListModel(TMFolderTree& set, const TColLayoutSet& columns, std::vector<const char*> fields,
                    const char* keysMime, QObject* parent = nullptr);

  const TColLayoutSet& Columns() const { return columns_; }

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  void Forget(int64_t key) override { texts_.erase(key); }
  void ForgetAll() override { texts_.clear(); }
  const QStringList* Texts(int64_t key) const;

  const TColLayoutSet& columns_;
  const std::vector<const char*> fields_;
  mutable std::unordered_map<int64_t, QStringList> texts_;
};

}  // namespace velmor::ui::lists
