// Pictures of the main window's mail list on a store with several folders,
// threads, unread, prioritised, attached, unsent and sent mail, with the
// default layout and with banding, more columns and the layout dialog, for
// looking at them: saved only when VELMOR_SHOT_DIR names a directory (run
// under Xvfb, e.g.
//   VELMOR_SHOT_DIR=/tmp/shots xvfb-run -a test_ui --gtest_filter='ListShots*').
#include "Shots.h"

#include "ui/MailListModel.h"
#include "ui/MainWindow.h"
#include "ui/folders/FolderUi.h"
#include "ui/lists/LayoutDialog.h"
#include "ui/lists/LayoutStore.h"
#include "ui/lists/MailListLayout.h"

#include <QDir>
#include <QHeaderView>
#include <QTabWidget>
#include <QTreeView>

namespace velmor::test {
namespace {

class ListShotsTest : public UiStoreFixture {
protected:
  void SetUp() override {
    VELMOR_SKIP_WITHOUT_SHOTS();
  }
  // SaveShot receives the name with "list-" in front, so "main-window" is saved as
  // "list-main-window".
  void Save(QWidget& w, const QString& name) { SaveShot(w, "list-" + name); }
  // A mail with the given state; parent 0 for a thread top.
  static int64_t Mail(int64_t folder, const std::string& subject, const std::string& who, double day, bool unread,
                      int64_t parent = 0, int priority = 0, bool attachments = false, bool received = true,
                      bool unsent = false, bool draft = false) {
    // Insert opens a new record; every field below is set on it, Post writes it, and only after
    // Post does GetRecKey return the key the caller uses as a parent or for selection.
    TMDataTree& m = Mails();
    m.Insert();
    m.SetFolderKey(folder);
    m.FieldByName(fld::Subject).SetAsString(subject);
    // The received flag decides the sides: for received mail who becomes the sender and Ann the
    // receiver, and for sent mail (received false) it is the other way round.
    m.FieldByName(received ? fld::Sender : fld::Receiver).SetAsString(who);
    m.FieldByName(received ? fld::Receiver : fld::Sender).SetAsString("Ann Example <ann@example.org>");
    m.FieldByName(fld::Received).SetAsBoolean(received);
    m.FieldByName(fld::Unread).SetAsBoolean(unread);
    m.FieldByName(fld::Priority).SetAsInteger(priority);
    m.FieldByName(fld::Attachments).SetAsBoolean(attachments);
    m.FieldByName(fld::Unsend).SetAsBoolean(unsent);
    m.FieldByName(fld::Draft).SetAsBoolean(draft);
    m.FieldByName(fld::SendDateTime).SetAsFloat(day);
    // A parent of 0 sets no parent key, so the mail stays a thread top.
    if (parent) m.SetParentKey(parent);
    m.Post();
    return m.GetRecKey();
  }
};

TEST_F(ListShotsTest, MainWindowWithThreadsAndUnreadMail) {
  const int64_t work = NewFolder("Work");
  NewFolder("Projects", work);
  NewFolder("Family");
  NewFolder("Mailing lists");
  // The offsets below are in the same unit as day, so day + 1.1 sorts after day + 0.5 and before
  // day + 2.0.
  const double day = 46100.40;  // March 2026
  // The arguments are positional: read, a thread top, priority 0, with attachments.
  const int64_t budget = Mail(work, "Budget for the spring campaign", "Bob Miller <bob@example.com>", day, false, 0, 0, true);
  // r1 answers budget and the next mail answers r1, so the thread is three levels deep.
  const int64_t r1 = Mail(work, "Re: Budget for the spring campaign", "Carol Jones <carol@example.net>", day + 0.2, true, budget);
  Mail(work, "Re: Re: Budget for the spring campaign", "Bob Miller <bob@example.com>", day + 0.5, true, r1);
  Mail(work, "Re: Budget for the spring campaign", "Dave <dave@example.org>", day + 1.1, false, budget);
  // Priority 1, with markup in the subject to show how the list draws it.
  Mail(work, "Server maintenance tonight <b>not bold</b>", "IT Support <it@example.com>", day + 1.3, true, 0, 1);
  Mail(work, "Minutes of Monday's meeting", "Erin Smith <erin@example.com>", day + 1.6, false, 0, 2, true);
  // Not received, unsent and a draft, so Frank is the receiver.
  Mail(work, "Quarterly report (draft)", "Frank <frank@example.com>", day + 2.0, false, 0, 0, false, false, true, true);
  Mail(work, "Lunch on Friday?", "Grace <grace@example.org>", day + 2.2, false, 0, 0, false, false);
  const int64_t trip = Mail(work, "Travel plans for the conference in Lisbon", "Heidi <heidi@example.com>", day + 2.5, true);
  Mail(work, "Re: Travel plans for the conference in Lisbon", "Ann Example <ann@example.org>", day + 2.6, false, trip, 0,
       false, false);
  // Fourteen older mails, one week apart: i = 0 gives "Weekly status 14" seven days before day,
  // and i = 13 gives "Weekly status 1" 98 days before; only i = 0, 4, 8 and 12 are unread.
  for (int i = 0; i < 14; ++i)
    Mail(work, "Weekly status " + std::to_string(14 - i), "Status Bot <bot@example.com>", day - 7.0 * (i + 1), i % 4 == 0);

  ui::TMainWindow window(Signals());
  window.resize(1100, 680);
  window.FolderUi().ReloadTree();
  window.SelectFolder(work);
  window.FolderView().expandAll();
  Settle();
  // SelectMail takes a list of keys; selecting r1 shows a reply inside the open thread.
  window.SelectMail({r1});
  Save(window, "main-window");

  // Banding, more columns, a date with the time.
  window.ListLayout().RunDialog = [](ui::lists::TLayoutDialog& d) {
    // RunDialog stands in for the user: it sets the standard and alternate colours, ticks banding,
    // and returning true makes EditLayout apply the changes.
    d.SetColors(0xFFFFFF, 0xF5EEE6);
    d.findChild<QWidget*>(QStringLiteral("UseAlternate"))->setProperty("checked", true);
    return true;
  };
  window.ListLayout().EditLayout();
  QHeaderView& header = *window.MailView().header();
  // The receiver column is shown directly on the header, outside the dialog.
  header.setSectionHidden(ui::TMailListModel::ReceiverColumn, false);
  // Collapsing leaves only the thread tops, so the banding shows on consecutive rows.
  window.MailView().collapseAll();
  Save(window, "main-window-banded");

  // The dialog is built from the loaded layout and its effective and inherited display settings,
  // as EditLayout would show it.
  ui::lists::TLayoutDialog dialog(ui::lists::MailLayoutSet(), window.ListLayout().Current(),
                                  window.ListLayout().Loaded().effective, window.ListLayout().Loaded().inherited, true,
                                  &window);
  Save(dialog, "layout-columns");
  // Tab 1 is the second page, saved as "layout-rows".
  dialog.findChild<QTabWidget*>()->setCurrentIndex(1);
  Save(dialog, "layout-rows");
}

// Unread mail with the start of its body under the subject: plain and HTML
// bodies, a thread with an unread answer, read rows between them, banding on.
TEST_F(ListShotsTest, MailListWithPreviewLines) {
  const int64_t f = NewFolder("Preview lines");
  const double day = 46100.40;
  // The helper finds the mail by key, edits it and posts only its text; the ASSERT stops the
  // helper, not the test.
  auto body = [](int64_t key, const std::string& text) {
    TMDataTree& m = Mails();
    ASSERT_TRUE(m.Locate(key));
    m.Edit();
    m.FieldByName(fld::Text).SetAsString(text);
    m.Post();
  };
  // The body uses CRLF line breaks, so the preview has to fold them.
  body(Mail(f, "Budget for the spring campaign", "Bob Miller <bob@example.com>", day, true, 0, 0, true),
       "Hi Ann,\r\n\r\nattached is the budget for the spring campaign. Please look at the figures for "
       "April before Thursday, we need to sign off by the end of the week.\r\n\r\nBob");
  body(Mail(f, "Lunch on Friday?", "Grace <grace@example.org>", day + 0.3, false), "Shall we try the new place?");
  const int64_t trip = Mail(f, "Travel plans for the conference in Lisbon", "Heidi <heidi@example.com>", day + 0.5, false);
  body(trip, "Flights are booked.");
  // An HTML body with an entity and tags, for comparing against the plain bodies.
  body(Mail(f, "Re: Travel plans for the conference in Lisbon", "Carol Jones <carol@example.net>", day + 0.6, true, trip),
       "<html><body><p>Great &amp; thanks! I will arrive on <b>Tuesday</b> evening and stay at the hotel near the "
       "venue.</p></body></html>");
  body(Mail(f, "Server maintenance tonight", "IT Support <it@example.com>", day + 0.8, true, 0, 1), "Short.");
  body(Mail(f, "Minutes of Monday's meeting", "Erin Smith <erin@example.com>", day + 1.0, false, 0, 2, true),
       "The minutes are attached.");
  body(Mail(f, "Newsletter", "News <news@example.com>", day + 1.2, true),
       "Averyveryveryverylongwordwithoutanyblanksthatkeepsgoingandgoingwellpastsixtycharacters and then more.");

  ui::TMainWindow window(Signals());
  window.resize(1100, 680);
  window.FolderUi().ReloadTree();
  window.SelectFolder(f);
  Settle();
  // Besides banding, PreviewUnread is ticked so that unread rows show their first body lines.
  window.ListLayout().RunDialog = [](ui::lists::TLayoutDialog& d) {
    d.SetColors(0xFFFFFF, 0xF5EEE6);
    d.findChild<QWidget*>(QStringLiteral("UseAlternate"))->setProperty("checked", true);
    d.findChild<QWidget*>(QStringLiteral("PreviewUnread"))->setProperty("checked", true);
    return true;
  };
  window.ListLayout().EditLayout();
  // Expanding shows the unread answer under trip; Settle then runs before the selection and the
  // picture.
  window.MailView().expandAll();
  Settle();
  window.SelectMail({trip});
  Save(window, "preview-lines");
}

}  // namespace
}  // namespace velmor::test
