// The document model and QTextDocument, one adapter each way: the preview
// and the editor show a Document through the first and read an edited one
// back through the second. Pictures stay references: the QTextDocument asks
// its own gate (TGatedTextDocument) when it lays them out.
#pragma once

#include <QTextFormat>
#include <QTextTableFormat>

#include <atomic>
#include <cstddef>

#include "body/Document.h"

class QTextDocument;

namespace velmor::ui {

// The block property that carries a paragraph's quote level.
inline constexpr int kQuoteLevelProperty = QTextFormat::UserProperty + 1;

// The look of a mail's tables: thin grey lines around every cell.
QTextTableFormat MailTableFormat();

// Replaces the content of `out` with `doc`: styles, paragraph formats, quote
// levels, links (only safe targets) and pictures by reference.
void DocumentToQText(const body::Document& doc, QTextDocument& out);
// The same with only the first itemCount items of doc; stops early, leaving
// the items added so far and returning false, once *cancel is set (checked
// every 1 024 items). QTextDocument is reentrant: a worker thread may build
// a document of its own this way and hand it to the GUI thread.
bool DocumentToQText(const body::Document& doc, QTextDocument& out, size_t itemCount,
                     const std::atomic<bool>* cancel);

// The Document of `in`. Text style 0 is `base` and paragraph style 0 the
// standard left-aligned one, as the importers make them, so that the quote
// pass and the exporters treat text in the base look as normal text.
body::Document QTextToDocument(const QTextDocument& in, const body::TextStyle& base = {});

}  // namespace velmor::ui
