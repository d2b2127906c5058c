// Printing a mail: every page starts with "EMail - printed on " and the date
// and time, bold and centred in a larger font, an empty line, the table of
// "From:", "To:", "CC:", "BCC:", "Subject:" and "Date:" (rows whose value is
// blank are left out) and a line; the body follows, over as many pages as it
// needs, within margins of 20 mm.
//
// Threads: GUI thread only.
#pragma once

#include <QDateTime>

class QPrinter;
class QTextDocument;

namespace velmor::ui::preview {

struct TShownMail;

// Prints mail with body (laid out for the printer here) on printer; false
// when the printer cannot be started.
bool PrintMail(QPrinter& printer, const TShownMail& mail, QTextDocument& body,
               const QDateTime& printedOn = QDateTime::currentDateTime());

}  // namespace velmor::ui::preview
