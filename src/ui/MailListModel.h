// The mail list as a Qt item model over a folder tree record set: one row per
// thread top of the set's folder, with the thread's answers below it. The
// keys, pages and change notifications are the record list model's
// (lists::TRecordListModel); this model adds the columns of mail and reads
// the texts of a row from the record set when the view asks for them,
// keeping them in a bounded cache.
//
// Texts (subjects, names) are plain text, never markup.
//
// Threads: GUI thread only (notifications arrive there through the data center).
#pragma once

#include "message/PreviewText.h"
#include "ui/lists/RecordListModel.h"

#include <QDateTime>

#include <cstdint>
#include <unordered_map>

namespace velmor::ui {

class TMailListModel final : public lists::TRecordListModel {
  Q_OBJECT
public:
  // ThreadUnreadRole: on a thread top, the number of unread answers below it.
  // RowIconRole: the row icon number of the mail (0..63).
  // PreviewRole: with the preview for unread mail on, the short text of an
  // unread mail's body (lines broken at about 60 characters); else empty.
  enum Role { KeyRole = TRecordListModel::KeyRole, FlagsRole, ThreadUnreadRole, RowIconRole, PreviewRole };
  // The text columns of the mail list, in the order of their definitions.
  enum Column {
    SubjectColumn = 0,
    SenderColumn,
    ReceiverColumn,
    CorrespondentColumn,
    CCColumn,
    BCCColumn,
    DateColumn,
    ColumnCount
  };
  // The MIME type of dragged mail: the keys, one decimal number a line.
  static constexpr const char* kMailKeysMime = "application/x-velmor-mail-keys";
  // set: the list's record set (active, on the GUI thread's data thread);
  // it must outlive the model.
  explicit TMailListModel(TMFolderTree& set, QObject* parent = nullptr);

  // The date column's format: one of 24, index = 12 x order (0 month first,
  // 1 day first) + 6 x weekday + 2 x time (0 none, 1 24-hour, 2 with am/pm)
  // + year (0 four digits, 1 two); outside 0..23 counts as 0. Qt's format text.
  static QString DateFormat(int tag);
  void SetDateFormat(int tag);
  // Whether unread mail is shown bold (on by default).
  void SetBoldUnread(bool bold);
  // Whether unread mail shows the start of its body (off by default). The
  // texts are read when a row is first shown, from the first 1024
  // characters of the body only, and kept until another folder is shown.
  void SetPreviewUnread(bool on);
  bool PreviewUnread() const { return previewUnread_; }
  TEMailPreviewRetriever& PreviewTexts() const { return previewTexts_; }

  // The keys of dragged mail.
  static QList<qint64> DecodeKeys(const QMimeData* data) { return TRecordListModel::DecodeKeys(data, kMailKeysMime); }

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  struct TRowText {
    QString subject, sender, receiver, correspondent, cc, bcc;
    QDateTime date;
    int64_t flags = 0;
  };

  // The answers of a thread top, depth first.
  void ReadBelow(TRow& top) override;
  void Forget(int64_t key) override;
  void ForgetAll() override;
  const TRowText* Text(int64_t key) const;
  QString PreviewText(int64_t key) const;

  mutable std::unordered_map<int64_t, TRowText> texts_;
  QString dateFormat_ = DateFormat(0);
  bool boldUnread_ = true;
  bool previewUnread_ = false;
  mutable TEMailPreviewRetriever previewTexts_;
};

}  // namespace velmor::ui
