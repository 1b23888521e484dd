/*
 * Wraps a QTextDocument as a styled text buffer with a default style, lines wrapped to a width,
 * drawing into a raster and caret geometry. Impl holds the document and the default style; each
 * public position goes through Impl::Clamp into [0, Length()]. A return ('\r') in the API is a
 * paragraph break: it becomes '\n' on insertion and is restored from Qt's paragraph separator on
 * reading. Methods that read line layouts call Impl::Layout first.
 */
#include "platform/host/HostTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "platform/host/HostApp.h"
#include "platform/host/HostQt.h"

namespace host {

namespace {

// Maps a TextStyle to a Qt character format: the Mac family name goes through
// HostFamilyForMacFont, the pixel size is at least 1, kerning is off, letter spacing is set only
// when nonzero, and the 0xAARRGGBB colour is read with its alpha.
QTextCharFormat FormatOf(const TextStyle& style) {
  QTextCharFormat format;
  QFont font(QString::fromStdString(HostFamilyForMacFont(style.font.family)));
  font.setPixelSize(std::max(style.font.pixelSize, 1));
  font.setBold(style.font.bold);
  font.setItalic(style.font.italic);
  font.setUnderline(style.font.underline);
  font.setKerning(false);
  if (style.font.extraSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, style.font.extraSpacing);
  format.setFont(font);
  format.setForeground(QColor::fromRgba(style.color));
  return format;
}

QTextCursor::MoveOperation ToOperation(HostTextDocument::Move how) {
  switch (how) {
    case HostTextDocument::Move::Left: return QTextCursor::Left;
    case HostTextDocument::Move::Right: return QTextCursor::Right;
    case HostTextDocument::Move::Up: return QTextCursor::Up;
    case HostTextDocument::Move::Down: return QTextCursor::Down;
    case HostTextDocument::Move::LineStart: return QTextCursor::StartOfLine;
    case HostTextDocument::Move::LineEnd: return QTextCursor::EndOfLine;
    case HostTextDocument::Move::Start: return QTextCursor::Start;
    case HostTextDocument::Move::End: return QTextCursor::End;
    case HostTextDocument::Move::WordLeft: return QTextCursor::WordLeft;
    // WordRight maps to NextWord, which lands on the start of the next word, while WordLeft lands
    // on the start of the current or previous word.
    case HostTextDocument::Move::WordRight: return QTextCursor::NextWord;
  }
  // Reached only for a value outside the enum; the cursor then stays where it is.
  return QTextCursor::NoMove;
}

}  // namespace

struct HostTextDocument::Impl {
  QTextDocument doc;
  TextStyle defaultStyle;

  // characterCount includes the block separator that ends the document, so the last valid position
  // is count - 1, which equals Length(): "abc" has count 4 and clamps to [0, 3]; an empty document
  // has count 1 and clamps everything to 0.
  int Clamp(int position) const { return std::clamp(position, 0, std::max(0, doc.characterCount() - 1)); }
  // Called for its side effect: asking the layout for the document size lays out the document, so
  // the block layouts read afterwards hold their lines.
  void Layout() const { doc.documentLayout()->documentSize(); }
};

HostTextDocument::HostTextDocument() {
  // The Qt application must exist before any Qt text object is made.
  EnsureApplication();
  impl_ = std::make_unique<Impl>();
  // With no margin, document coordinates start at the text itself; undo is off, so edits keep no
  // history.
  impl_->doc.setDocumentMargin(0);
  impl_->doc.setUndoRedoEnabled(false);
  SetDefaultStyle(TextStyle{});
  SetWrapWidth(0);
}

HostTextDocument::~HostTextDocument() = default;

// Only the document's default font changes for existing text; the style's colour reaches new text
// through FormatOf in SetText and Replace.
void HostTextDocument::SetDefaultStyle(const TextStyle& style) {
  impl_->defaultStyle = style;
  impl_->doc.setDefaultFont(FormatOf(style).font());
  // An empty document takes the style as both cursor and block character format, so its single
  // empty line is measured and drawn in it.
  if (impl_->doc.isEmpty()) {
    QTextCursor cursor(&impl_->doc);
    cursor.setCharFormat(FormatOf(style));
    cursor.setBlockCharFormat(FormatOf(style));
  }
}

const TextStyle& HostTextDocument::DefaultStyle() const { return impl_->defaultStyle; }

void HostTextDocument::SetText(const std::u16string& text) {
  impl_->doc.clear();
  QTextCursor cursor(&impl_->doc);
  // Setting the block format before inserting makes the first line's height follow the default
  // style even if the text is empty.
  cursor.setBlockCharFormat(FormatOf(impl_->defaultStyle));
  // Returns are paragraph breaks; QTextDocument takes \n for them.
  std::u16string lines = text;
  std::replace(lines.begin(), lines.end(), u'\r', u'\n');
  // insertText turns each '\n' into a new block, so "a\rb" becomes two paragraphs of one character
  // each.
  cursor.insertText(ToQString(lines), FormatOf(impl_->defaultStyle));
}

std::u16string HostTextDocument::Text() const { return TextRange(0, Length()); }

// A reversed range reads as empty, because end is raised to start.
std::u16string HostTextDocument::TextRange(int start, int end) const {
  start = impl_->Clamp(start);
  end = std::max(start, impl_->Clamp(end));
  QTextCursor cursor(&impl_->doc);
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  QString s = cursor.selectedText();
  // Paragraph separators back to returns.
  s.replace(QChar::ParagraphSeparator, QChar(u'\r'));
  return s.toStdU16String();
}

// Subtracts the document's closing separator, never going below 0.
int HostTextDocument::Length() const { return std::max(0, impl_->doc.characterCount() - 1); }

void HostTextDocument::Replace(int start, int end, const std::u16string& text) {
  start = impl_->Clamp(start);
  end = std::max(start, impl_->Clamp(end));
  QTextCursor cursor(&impl_->doc);
  cursor.setPosition(start);
  // The format is read before the selection is extended: at a position the cursor reports the
  // character before it. At 0 it takes StyleAt(0), the style of the first character, or the
  // default style when the text is empty.
  const QTextCharFormat format = start > 0 ? cursor.charFormat() : FormatOf(StyleAt(0));
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  std::u16string lines = text;
  std::replace(lines.begin(), lines.end(), u'\r', u'\n');
  cursor.insertText(ToQString(lines), format);
}

void HostTextDocument::SetStyle(int start, int end, const TextStyle& style) {
  start = impl_->Clamp(start);
  end = std::max(start, impl_->Clamp(end));
  QTextCursor cursor(&impl_->doc);
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  // The style's format replaces the range's character format as a whole.
  cursor.setCharFormat(FormatOf(style));
}

TextStyle HostTextDocument::StyleAt(int position) const {
  QTextCursor cursor(&impl_->doc);
  // The cursor is put one past the position because a cursor's format is that of the character
  // before it: position 2 in "abc" reads at 3, the format of 'c'. The cap keeps the last position
  // inside the document.
  cursor.setPosition(std::min(impl_->Clamp(position) + 1, std::max(0, impl_->doc.characterCount() - 1)));
  const QTextCharFormat format = cursor.charFormat();
  // Starting from the default style keeps every field that is not read back from Qt, and an empty
  // document returns the default unchanged.
  TextStyle style = impl_->defaultStyle;
  if (Length() == 0) return style;
  const QFont font = format.font();
  style.font.pixelSize = font.pixelSize() > 0 ? font.pixelSize() : style.font.pixelSize;
  style.font.bold = font.bold();
  style.font.italic = font.italic();
  style.font.underline = font.underline();
  if (format.hasProperty(QTextFormat::ForegroundBrush)) style.color = format.foreground().color().rgba();
  // The family is replaced only when Qt's family differs from the mapped default family, and then
  // by Qt's own family name.
  if (font.family() != QString::fromStdString(HostFamilyForMacFont(style.font.family))) {
    style.font.family = font.family().toStdString();
  }
  return style;
}

// A positive width wraps at word boundaries, or inside a word wider than the line; 0 or less turns
// wrapping off and sets the text width to -1, so the document takes its natural width.
void HostTextDocument::SetWrapWidth(int width) {
  QTextOption option = impl_->doc.defaultTextOption();
  option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  impl_->doc.setDefaultTextOption(option);
  impl_->doc.setTextWidth(width > 0 ? width : -1);
}

// The laid-out height is rounded up to whole pixels; Width likewise rounds up the ideal width.
int HostTextDocument::Height() const { return int(std::ceil(impl_->doc.documentLayout()->documentSize().height())); }

int HostTextDocument::Width() const { return int(std::ceil(impl_->doc.idealWidth())); }

int HostTextDocument::LineCount() const {
  impl_->Layout();
  int lines = 0;
  for (QTextBlock block = impl_->doc.begin(); block.isValid(); block = block.next()) {
    // A block whose layout has no lines still counts as one line, as LineMetrics counts it.
    lines += std::max(1, block.layout()->lineCount());
  }
  return lines;
}

// The line index runs across blocks in order; the outputs are written only when true is returned.
// A block with no laid-out lines reports its whole bounding rectangle. Tops are truncated and
// heights rounded up.
bool HostTextDocument::LineMetrics(int line, int* top, int* height) const {
  impl_->Layout();
  int index = 0;
  for (QTextBlock block = impl_->doc.begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    const QRectF blockRect = impl_->doc.documentLayout()->blockBoundingRect(block);
    for (int i = 0; i < std::max(1, layout->lineCount()); ++i, ++index) {
      if (index != line) continue;
      if (layout->lineCount() == 0) {
        *top = int(blockRect.top());
        *height = int(std::ceil(blockRect.height()));
      } else {
        const QTextLine l = layout->lineAt(i);
        *top = int(blockRect.top() + l.y());
        *height = int(std::ceil(l.height()));
      }
      return true;
    }
  }
  return false;
}

void HostTextDocument::Draw(HostRaster& raster, const std::vector<HostRect>& clip, HostPoint origin, int selStart,
                            int selEnd, bool active, int caret) const {
  // The clip is cut to the raster's bounds; when nothing is left, nothing is drawn or marked
  // dirty.
  const QRegion region = ToQRegion(clip) & ToQRect(raster.Bounds());
  if (region.isEmpty()) return;
  QPainter painter(&RasterImage(raster));
  painter.setClipRegion(region);
  painter.translate(origin.x, origin.y);
  QAbstractTextDocumentLayout::PaintContext context;
  QPalette palette = QApplication::palette();
  // The colour group picks the active or inactive highlight colours for the selection.
  palette.setCurrentColorGroup(active ? QPalette::Active : QPalette::Inactive);
  context.palette = palette;
  context.cursorPosition = caret >= 0 ? impl_->Clamp(caret) : -1;
  // The ends are put in order first, so selStart may exceed selEnd; an empty selection draws no
  // highlight.
  const int start = impl_->Clamp(std::min(selStart, selEnd)), end = impl_->Clamp(std::max(selStart, selEnd));
  if (end > start) {
    QAbstractTextDocumentLayout::Selection selection;
    selection.cursor = QTextCursor(&impl_->doc);
    selection.cursor.setPosition(start);
    selection.cursor.setPosition(end, QTextCursor::KeepAnchor);
    selection.format.setBackground(palette.color(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
    selection.format.setForeground(
        palette.color(active ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText));
    context.selections.append(selection);
  }
  impl_->doc.documentLayout()->draw(&painter, context);
  painter.end();
  // Only the bounding rectangle of the drawn region is marked dirty for the raster's next flush.
  raster.MarkDirty(FromQRect(region.boundingRect()));
}

int HostTextDocument::PositionAt(HostPoint point) const {
  // FuzzyHit returns the nearest position even away from the text; a negative result is treated as
  // the end of the text.
  const int position = impl_->doc.documentLayout()->hitTest(QPointF(point.x, point.y), Qt::FuzzyHit);
  return position < 0 ? Length() : impl_->Clamp(position);
}

// The caret is 1 pixel wide with the height of its line; a position whose block has no laid-out
// line gets the block's left edge and full height.
HostRect HostTextDocument::CaretRect(int position) const {
  impl_->Layout();
  position = impl_->Clamp(position);
  const QTextBlock block = impl_->doc.findBlock(position);
  if (!block.isValid()) return HostRect{};
  const QTextLayout* layout = block.layout();
  const QRectF blockRect = impl_->doc.documentLayout()->blockBoundingRect(block);
  const int inBlock = position - block.position();
  const QTextLine line = layout->lineForTextPosition(inBlock);
  if (!line.isValid()) {
    return HostRect{int(blockRect.left()), int(blockRect.top()), int(blockRect.left()) + 1,
                    int(std::ceil(blockRect.bottom()))};
  }
  const int x = int(blockRect.left() + line.cursorToX(inBlock));
  const int top = int(blockRect.top() + line.y());
  return HostRect{x, top, x + 1, top + int(std::ceil(line.height()))};
}

int HostTextDocument::MovePosition(int position, Move how) const {
  // Layout comes first because Up, Down and the line moves depend on the lines; a move that cannot
  // go further leaves the position where it is.
  impl_->Layout();
  QTextCursor cursor(&impl_->doc);
  cursor.setPosition(impl_->Clamp(position));
  cursor.movePosition(ToOperation(how));
  return cursor.position();
}

}  // namespace host
