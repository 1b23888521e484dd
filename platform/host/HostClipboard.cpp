/*
 * Wraps the application's Qt clipboard as ClipboardContents: SetClipboard builds one QMimeData
 * from the text and each typed block, and GetClipboard reads back the text and the blocks whose
 * type starts with a prefix. A change counter is shared between the dataChanged signal, which
 * Clipboard() connects on first use, and the writes here, so one SetClipboard may raise it by more
 * than one.
 */
#include "platform/host/HostClipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QObject>

#include "platform/host/HostApp.h"

namespace host {

namespace {

unsigned gChanges = 0;

// Every entry point goes through here, so the application exists and the signal is hooked before
// anything is read or counted.
QClipboard* Clipboard() {
  EnsureApplication();
  static bool connected = false;
  QClipboard* clipboard = QApplication::clipboard();
  if (!connected) {
    QObject::connect(clipboard, &QClipboard::dataChanged, [] { ++gChanges; });
    connected = true;
  }
  return clipboard;
}

}  // namespace

void SetClipboard(const ClipboardContents& contents) {
  QClipboard* clipboard = Clipboard();
  // With neither text nor blocks the clipboard is cleared rather than given an empty QMimeData.
  if (!contents.hasText && contents.blocks.empty()) {
    clipboard->clear();
    ++gChanges;
    return;
  }
  auto* data = new QMimeData;
  if (contents.hasText) data->setText(QString::fromUtf8(contents.text.data(), qsizetype(contents.text.size())));
  for (const auto& [type, bytes] : contents.blocks) {
    data->setData(QString::fromStdString(type),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  }
  clipboard->setMimeData(data);  // the clipboard owns it
  ++gChanges;
}

ClipboardContents GetClipboard(const std::string& blockPrefix) {
  ClipboardContents contents;
  const QMimeData* data = Clipboard()->mimeData();
  if (data == nullptr) return contents;
  if (data->hasText()) {
    contents.hasText = true;
    contents.text = data->text().toStdString();
  }
  // An empty prefix means no blocks at all, not every format.
  if (blockPrefix.empty()) return contents;
  const QString prefix = QString::fromStdString(blockPrefix);
  for (const QString& format : data->formats()) {
    if (!format.startsWith(prefix)) continue;
    const QByteArray bytes = data->data(format);
    contents.blocks[format.toStdString()] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  return contents;
}

unsigned ClipboardChangeCount() {
  Clipboard();
  return gChanges;
}

}  // namespace host
