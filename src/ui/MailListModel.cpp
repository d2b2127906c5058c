/*
 * Supplies the mail list's cells from the folder tree record set. data() turns an index into its
 * row, reads that row's texts through Text(), and picks a value by role and column. Text() and
 * PreviewText() locate the record on the shared set and keep what they read in two bounded caches.
 * Forget and ForgetAll, which override the record list model, drop entries from both caches.
 * ReadBelow builds each thread's answer tree from the same set and counts unread answers on the
 * top. The setters change presentation state and announce every row as changed only for the roles
 * they affect, so views repaint without a reset.
 */
#include "ui/MailListModel.h"

#include "mime/Addresses.h"
#include "platform/DateTime.h"
#include "store/FieldNames.h"
#include "store/FolderTree.h"
#include "store/PackedFields.h"
#include "ui/lists/ColLayout.h"

#include <QFont>
#include <QLocale>
#include <unordered_set>

namespace velmor::ui {

namespace {
// Rows whose texts are kept; more are read again from the set when shown.
constexpr size_t kTextCacheLimit = 4096;
}  // namespace

TMailListModel::TMailListModel(TMFolderTree& set, QObject* parent)
    : TRecordListModel(set, ColumnCount, kMailKeysMime, parent) {
  // The model starts on whatever folder the set is already on.
  SetFolder(set_.GetFolder());
}

QString TMailListModel::DateFormat(int tag) { return QString::fromStdString(lists::DateFormatOfTag(tag)); }

void TMailListModel::SetDateFormat(int tag) {
  const QString format = DateFormat(tag);
  // Comparing format texts rather than tags skips the repaint when two tags give the same text.
  // Only the date column's display text is announced.
  if (format == dateFormat_) return;
  dateFormat_ = format;
  AllRowsChanged(DateColumn, {Qt::DisplayRole});
}

void TMailListModel::SetBoldUnread(bool bold) {
  if (bold == boldUnread_) return;
  boldUnread_ = bold;
  // Only the font role is announced: cached texts stay valid because data() decides boldness from
  // the cached flags.
  AllRowsChanged(-1, {Qt::FontRole});
}

void TMailListModel::SetPreviewUnread(bool on) {
  if (on == previewUnread_) return;
  previewUnread_ = on;
  // The size hint role is announced too, because the delegate grows a row by its preview lines and
  // the view must lay rows out again.
  AllRowsChanged(-1, {PreviewRole, Qt::SizeHintRole});
}

void TMailListModel::Forget(int64_t key) {
  // A key is dropped from both caches, so the next read comes fresh from the set.
  texts_.erase(key);
  previewTexts_.Erase(key);
}

void TMailListModel::ForgetAll() {
  texts_.clear();
  previewTexts_.Clear();
}

void TMailListModel::ReadBelow(TRow& top) {
  // Depth first through the thread, without recursion: a damaged store may
  // hold very deep threads. A key seen twice (a parent loop) is left out.
  std::vector<TRow*> pending{&top};
  // Seeded with the top, so an answer that points back to it is skipped. For example, top 5 with
  // answer 7 whose own answer is 5 yields only 5 → 7.
  std::unordered_set<int64_t> seen{top.key};
  while (!pending.empty()) {
    TRow* row = pending.back();
    pending.pop_back();
    // This moves the shared set onto the children of this row. The inner loop reads them all
    // before the next row's range replaces it, which is why children are only queued after the
    // loop.
    set_.ApplyChildRange(row->key);
    for (; !set_.IsEof(); set_.Next()) {
      const int64_t key = set_.GetRecKey();
      if (!seen.insert(key).second) continue;
      // Every unread answer at any depth counts on the thread top, not on its direct parent;
      // ThreadUnreadRole returns this count.
      if (flagbit::IsSet(set_.FieldByName(fld::Flags).AsInteger(), flagbit::Unread)) ++top.unreadBelow;
      auto child = std::make_unique<TRow>();
      child->key = key;
      child->parent = row;
      row->children.push_back(std::move(child));
    }
    for (auto& child : row->children) pending.push_back(child.get());
  }
}

const TMailListModel::TRowText* TMailListModel::Text(int64_t key) const {
  auto it = texts_.find(key);
  if (it != texts_.end()) return &it->second;
  if (!set_.Locate(key)) return nullptr;
  // At the bound the whole cache is dropped, not one entry. With 4096 rows kept, reading a 4097th
  // empties the cache and leaves just the new row.
  if (texts_.size() >= kTextCacheLimit) texts_.clear();
  TRowText text;
  text.flags = set_.FieldByName(fld::Flags).AsInteger();
  text.subject = QString::fromStdString(set_.FieldByName(fld::Subject).AsString());
  // Addresses are shown by name when they have one, every entry of a list.
  auto names = [this](const char* field) {
    QStringList out;
    for (const TAddressEntry& e : ParseAddressList(set_.FieldByName(field).AsString()))
      out << QString::fromStdString(e.name.empty() ? e.address : e.name);
    return out.join(QStringLiteral(", "));
  };
  text.sender = names(fld::Sender);
  text.receiver = names(fld::Receiver);
  text.cc = names(fld::CC);
  text.bcc = names(fld::BCC);
  // The person corresponded with: the sender of received mail, else the
  // receiver.
  text.correspondent = flagbit::IsSet(text.flags, flagbit::Received) ? text.sender : text.receiver;
  const double sent = set_.FieldByName(fld::SendDateTime).AsFloat();
  // A send time of zero or less leaves the date invalid, and data() then shows an empty date cell.
  if (sent > 0) text.date = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(LocalToUnix(sent)));
  return &texts_.emplace(key, std::move(text)).first->second;
}

QString TMailListModel::PreviewText(int64_t key) const {
  if (const std::string* kept = previewTexts_.Find(key)) return QString::fromStdString(*kept);
  if (!set_.Locate(key)) return {};
  // Only the start of the body is inflated; the limit is the field's, so it
  // is reset for every other reader.
  auto* body = dynamic_cast<TAHugeStringField*>(&set_.FieldByName(fld::Text));
  std::string text;
  if (body) {
    // kPreviewReadLimit caps how much AsString inflates. On both the normal and the throwing path,
    // the limit is set back to 0 before leaving.
    body->SetReadLimit(kPreviewReadLimit);
    try {
      text = body->AsString();
    } catch (...) {
      body->SetReadLimit(0);
      throw;
    }
    body->SetReadLimit(0);
  } else {
    // A body field of another type is read whole and cut to the same limit.
    text = set_.FieldByName(fld::Text).AsString().substr(0, kPreviewReadLimit);
  }
  // Kept like the rows' texts: a folder scrolled through from end to end
  // holds no more than the cache's bound.
  if (previewTexts_.Count() >= kTextCacheLimit) previewTexts_.Clear();
  previewTexts_.Store(key, text);
  // The value returned is read back from the retriever after Store, not the raw text read above.
  return QString::fromStdString(previewTexts_.Lookup(key));
}

QVariant TMailListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TRow& row = *RowOf(index);
  // The key and the thread count come from the row itself and need no record read.
  if (role == KeyRole) return static_cast<qlonglong>(row.key);
  // Answers return 0, so only thread tops carry a count.
  if (role == ThreadUnreadRole) return row.parent ? 0 : row.unreadBelow;
  const TRowText* text = Text(row.key);
  // A key the set can no longer locate gives an empty value for every role below.
  if (!text) return {};
  const bool unread = flagbit::IsSet(text->flags, flagbit::Unread);
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case SubjectColumn: return text->subject;
        case SenderColumn: return text->sender;
        case ReceiverColumn: return text->receiver;
        case CorrespondentColumn: return text->correspondent;
        case CCColumn: return text->cc;
        case BCCColumn: return text->bcc;
        case DateColumn:
          // QLocale::c() keeps month and weekday names in English whatever the user's locale.
          return text->date.isValid() ? QLocale::c().toString(text->date, dateFormat_) : QString();
      }
      return {};
    case Qt::FontRole: {
      const bool unsent = flagbit::IsSet(text->flags, flagbit::Unsend);
      const bool bold = unread && boldUnread_;
      // Returning no font leaves the view's own. Unsent mail is italic, and unread mail is bold
      // only while boldUnread_ is on; an unread unsent mail gets both.
      if (!bold && !unsent) return {};
      QFont font;
      font.setBold(bold);
      font.setItalic(unsent);
      return font;
    }
    case RowIconRole: return lists::RowIconNumber(text->flags);
    // The body is read only when the preview is on and the mail is unread, so other rows cost no
    // extra read.
    case PreviewRole: return previewUnread_ && unread ? PreviewText(row.key) : QString();
    case FlagsRole: return static_cast<qlonglong>(text->flags);
    default: return {};
  }
}

QVariant TMailListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case SubjectColumn: return tr("Subject");
    case SenderColumn: return tr("Sender");
    case ReceiverColumn: return tr("Receiver");
    case CorrespondentColumn: return tr("Correspondent");
    case CCColumn: return tr("CC");
    case BCCColumn: return tr("BCC");
    case DateColumn: return tr("Date");
    default: return {};
  }
}

}  // namespace velmor::ui
