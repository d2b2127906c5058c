// Mail for the preview tests: raw messages stored through the message store
// into a real store, the main window over it, and a tiny loopback HTTP server
// that serves pictures and records every request it gets.
#pragma once

#include "UiStoreFixture.h"

#include "message/MessageStore.h"
#include "ui/FolderTreeModel.h"
#include "ui/MailListModel.h"
#include "ui/MainWindow.h"
#include "ui/panels/MainPanels.h"
#include "ui/panels/SplitterPanel.h"
#include "ui/preview/MailPreview.h"

#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>

namespace velmor::test {

// Answers GET requests on 127.0.0.1: a path of `routes` with its response
// (status line, headers and body, written as they stand); an unknown path
// gets 404; a path in `silent` gets no answer at all.
class TLoopbackHttp final : public QObject {
public:
  // Listens on port 0 so the system picks a free port, which Url reads back. The loop drains every
  // pending connection, since one newConnection signal can stand for several. Each socket is the
  // context of its own readyRead connection, so that connection ends when the socket is destroyed.
  TLoopbackHttp() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
      }
    });
  }
  QString Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }
  // Keys are the exact request target, query included, so "/ok.png?size=4" must be listed as it
  // stands.
  std::map<QString, QByteArray> routes;
  QStringList silent;
  QList<QByteArray> requests;  // each request's head

  // Builds a complete 200 reply whose Content-Length is the body's size and whose type is always
  // image/png. Each line of extraHeaders must end in "\r\n", because it goes just before the blank
  // line that ends the head.
  static QByteArray Ok(const QByteArray& body, const QByteArray& extraHeaders = {}) {
    return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
  }

private:
  // Bytes gather per socket until the blank line that ends the head arrives, so a request split
  // over several reads is answered only once it is whole. The path is the second space-separated
  // word of the request line: "GET /a.png HTTP/1.1" gives "/a.png". A silent path is still
  // recorded, but the socket is left open without a reply, so the client runs into its own
  // timeout.
  void Read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QByteArray head = buffer.left(end);
    requests.append(head);
    const QString path = QString::fromLatin1(head.split(' ').value(1));
    if (silent.contains(path)) return;
    const auto route = routes.find(path);
    socket->write(route != routes.end() ? route->second
                                        : QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
    // The reply says "Connection: close". Qt writes out any pending data before the socket closes.
    socket->disconnectFromHost();
  }
  QTcpServer server_;
  std::map<QTcpSocket*, QByteArray> buffers_;
};

// Makes a solid-colour picture and encodes it as PNG in memory, so tests can check its decoded
// size and pixel colour.
inline QByteArray PngBytes(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Base64 in lines of 76 characters.
inline TStringList Base64Lines(const QByteArray& data) {
  TStringList lines;
  const QByteArray b64 = data.toBase64();
  // Cuts the text into 76-character pieces, the last one shorter: 100 characters give 76 and 24.
  for (qsizetype i = 0; i < b64.size(); i += 76) lines.push_back(b64.mid(i, 76).toStdString());
  return lines;
}

class PreviewFixture : public UiStoreFixture {
protected:
  // Skips unless a widget application exists. Confirm records each question and returns `answer`.
  // The preview gets no delay, no marking read and the temporary data directory, all set before
  // ApplySettings is called.
  void SetUp() override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      GTEST_SKIP() << "needs a widget application (run this test on its own)";
    folder = NewFolder("Preview");
    window = std::make_unique<ui::TMainWindow>(Signals());
    window->Confirm = [this](const QString& q) {
      questions.append(q);
      return answer;
    };
    auto& s = Preview().Settings();
    s.msecInPreview = 0;
    s.markRead = false;
    s.dataDir = dataDir.Path();
    Preview().ApplySettings();
    Preview().ShowError = [this](const QString& e) { errors.append(e); };
  }
  // Destroys the main window at the end of each test, before the fixture's members are torn down.
  void TearDown() override { window.reset(); }

  ui::preview::TMailPreview& Preview() { return window->Preview(); }

  // Stores the raw lines into the fixture's folder with a fresh message store, unread if asked.
  // Settle lets queued events run before the key is returned.
  int64_t Store(TStringList lines, bool unread = false) {
    TMessageStore store(Mails(), *Dbi().Main.tblAttachments, {});
    const int64_t key = store.StoreRawMessage(std::move(lines), folder, "", false, unread);
    Settle();
    return key;
  }
  // Shows the folder and selects key; the preview follows.
  void Select(int64_t key) {
    // Reloading the model first makes the folder made in SetUp appear in the tree. Settle between
    // the steps lets the mail list fill before the mail is chosen.
    window->FolderModel().Reload();
    window->SelectFolder(folder);
    Settle();
    window->SelectMail({key});
    Settle();
  }

  int64_t folder = 0;
  TTempDir dataDir;
  std::unique_ptr<ui::TMainWindow> window;
  // questions gathers Confirm prompts and errors gathers ShowError messages. Confirm returns
  // answer, which is false unless a test sets it.
  QStringList questions, errors;
  bool answer = false;
};

// A mail with a picture of its own, a server picture, a local file picture,
// a script and a text file.
inline TStringList HtmlMailWithAttachments(const QString& serverPicture) {
  // The outer multipart/mixed part holds a multipart/related part, with the HTML and the picture
  // its cid: source names, followed by two attachments. The picture is 40 by 30, the same size as
  // its img tag.
  TStringList m{"From: Ann Example <ann@example.org>",
                "To: Bob <bob@example.org>, carol@example.org",
                "Subject: Pictures & <b>plans</b>",
                "Date: Mon, 14 Dec 2026 09:30:00 +0000",
                "X-Priority: 1",
                "MIME-Version: 1.0",
                "Content-Type: multipart/mixed; boundary=outer",
                "",
                "--outer",
                "Content-Type: multipart/related; boundary=rel",
                "",
                "--rel",
                "Content-Type: text/html",
                "",
                "<html><body><p>Hello <a href=\"https://real.example/x\">www.bank.example</a></p>",
                "<p><img src=\"cid:pic1@x\" width=\"40\" height=\"30\"></p>",
                "<p><img src=\"" + serverPicture.toStdString() + "\" width=\"120\" height=\"40\"></p>",
                "<p><img src=\"file:///etc/hostname\" width=\"20\" height=\"20\"></p>",
                "<blockquote><p>&gt; quoted text</p></blockquote></body></html>",
                "--rel",
                "Content-Type: image/png; name=\"pic.png\"",
                "Content-ID: <pic1@x>",
                "Content-Transfer-Encoding: base64",
                ""};
  // The base64 picture lines follow the part's blank header line. The loop after it closes the
  // related part and adds the script and text attachments.
  for (const std::string& l : Base64Lines(PngBytes(40, 30, Qt::red))) m.push_back(l);
  for (const char* l : {"--rel--", "--outer", "Content-Type: application/octet-stream; name=\"run.sh\"",
                        "Content-Disposition: attachment; filename=\"run.sh\"", "", "#!/bin/sh", "echo hi",
                        "--outer", "Content-Type: text/plain; name=\"notes.txt\"",
                        "Content-Disposition: attachment; filename=\"notes.txt\"", "", "just notes", "--outer--"})
    m.push_back(l);
  return m;
}

}  // namespace velmor::test
