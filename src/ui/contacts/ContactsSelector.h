// The contacts selector ("Select contacts"): the contacts that serve the
// mail's folder and the main contacts, with a search as you type, beside
// three address boxes "&To", "&CC" and "&BCC". The arrow button (and a
// double click) appends the selected contacts to the address box that had
// the focus last; OK copies the boxes back to the caller's. "&New..." and
// "&Edit..." open the contact editor.
//
// Threads: GUI thread only.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QToolButton;
class QTreeWidget;

namespace velmor {
class TContactFinder;
class TStoreDb;
}  // namespace velmor

namespace velmor::ui::editor {
class TMContactsEditBox;
}

namespace velmor::ui::contacts {

class TfrmContactsSelector final : public QDialog {
  Q_OBJECT
public:
  enum TField { FieldTo, FieldCC, FieldBCC };

  TfrmContactsSelector(TStoreDb& db, int64_t mailFolder, QWidget* parent = nullptr);
  ~TfrmContactsSelector() override;

  // The caller's boxes (a null one hides its line) and the field to start in.
  void SetFields(editor::TMContactsEditBox* to, editor::TMContactsEditBox* cc, editor::TMContactsEditBox* bcc,
                 TField current);
  // The field the arrow button appends to.
  TField Current() const { return current_; }
  void SetCurrent(TField field);
  editor::TMContactsEditBox& Box(TField field) const { return *boxes_[field]; }
  QTreeWidget& List() const { return *list_; }
  QLineEdit& SearchBox() const { return *search_; }
  QToolButton& AddButton() const { return *add_; }

  // Lists the contacts matching text (every contact when it is blank).
  void Search(const QString& text);
  // Appends the selected contacts with an address to the current field.
  void AddSelected();
  // The contact editor for a new contact, or the selected one.
  void NewContact();
  void EditContact();
  // OK: the boxes back to the caller's.
  void accept() override;

  // Runs the contact editor (replaceable: tests answer it); the key saved or
  // nullopt. key 0 makes a new contact in folder.
  std::function<std::optional<int64_t>(int64_t key, int64_t folder)> EditContactRecord;

  // Runs the selector for the caller's boxes; true after OK.
  static bool Run(TStoreDb& db, int64_t mailFolder, editor::TMContactsEditBox* to, editor::TMContactsEditBox* cc,
                  editor::TMContactsEditBox* bcc, TField current, QWidget* parent);

  // Called with every selector Run makes, before it is shown (tests answer
  // it and close it).
  static inline std::function<void(TfrmContactsSelector&)> OnCreated;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Reload(int64_t selectKey);

  TStoreDb& db_;
  int64_t mailFolder_;
  std::unique_ptr<TContactFinder> finder_;
  QLineEdit* search_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QToolButton* add_ = nullptr;
  std::array<editor::TMContactsEditBox*, 3> boxes_{};
  std::array<editor::TMContactsEditBox*, 3> callers_{};
  std::array<QWidget*, 3> labels_{};
  TField current_ = FieldTo;
};

}  // namespace velmor::ui::contacts
