// The header label of the preview, the mail viewer and the editor: the lines
// "From", "To", "CC", "BCC", "Subject" and "Send on", each a bold caption and
// its elements (one per address, or one text). Listed, every line takes a
// row of its own under captions of one width; compact, lines follow each
// other on a row while they fit. Addresses show in full ("Name" <address>)
// or short (the name, or the address when there is none).
//
// Elements are selected with the mouse (only within one line); the label's
// menu copies the selection, starts a new mail or a reply to the selected
// addresses, stores them as contacts, and switches the two forms. Everything
// is drawn as plain text.
//
// Threads: GUI thread only.
#pragma once

#include <QWidget>

#include <vector>

class QMenu;

namespace velmor::ui::preview {

class TEMailHeaderLabel final : public QWidget {
  Q_OBJECT
public:
  enum TLine { FromLine, ToLine, CCLine, BCCLine, SubjectLine, DateLine, kLineCount };
  enum TElementKind { CaptionElement = 0, TextElement = 1, AddressElement = 2 };

  struct TElement {
    TElementKind kind = TextElement;
    QString text;       // as shown
    QString full;       // addresses: FormatAddress(name, address)
    QString shortForm;  // addresses: the name, or the address
    bool last = true;   // the field's last address (no ";" after it)
    bool selected = false;
    int left = 0, width = 0;  // from the last layout
  };
  struct TZone {
    QRect rect;
    int line = 0;
    int element = -1;  // -1: the caption
    QString text;      // the piece drawn here
  };

  explicit TEMailHeaderLabel(QWidget* parent = nullptr);

  bool Listed() const { return listed_; }
  void SetListed(bool listed);
  bool FullEMail() const { return fullEMail_; }
  void SetFullEMail(bool full);
  int BorderSize() const { return border_; }
  void SetBorderSize(int size);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent);

  // Each takes the field's address list.
  void SetFrom(const QString& list) { SetAddresses(FromLine, list); }
  void SetTo(const QString& list) { SetAddresses(ToLine, list); }
  void SetCC(const QString& list) { SetAddresses(CCLine, list); }
  void SetBCC(const QString& list) { SetAddresses(BCCLine, list); }
  void SetSubject(const QString& text) { SetText(SubjectLine, text); }
  void SetSendDate(const QString& text) { SetText(DateLine, text); }

  const std::vector<TElement>& Elements(TLine line) const { return lines_[line]; }
  const std::vector<TZone>& Zones() const { return zones_; }
  static QString Caption(TLine line);

  // The selection: the line it is in (-1 for none) and the text "&Copy"
  // gives and the address commands pass on.
  int SelectedLine() const;
  QString SelectionText() const;
  void ClearSelection();
  // Selects an element (as a click with Ctrl does); false when it may not
  // join the selection (another line's).
  bool SelectElement(int line, int element);
  // The zone at a point, or nullptr.
  const TZone* ZoneAt(const QPoint& point) const;
  // The menu for the current selection (the caller shows and deletes it).
  QMenu* MakeMenu(QWidget* parent);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

signals:
  void configChanged();
  void newEMail(const QString& addresses);
  void reply(const QString& addresses);
  void saveContact(const QString& addresses);
  void saveContactTo(const QString& addresses);
  void resized();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void SetAddresses(TLine line, const QString& list);
  void SetText(TLine line, const QString& text);
  void ReformAddresses();
  // Lays the lines out at the current width; sets the label's height.
  void Relayout();

  std::vector<TElement> lines_[kLineCount];
  std::vector<TZone> zones_;
  bool listed_ = true;
  bool fullEMail_ = false;
  bool transparent_ = false;
  int border_ = 4;
  int height_ = 0;
};

}  // namespace velmor::ui::preview
