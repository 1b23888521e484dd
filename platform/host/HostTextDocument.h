// Styled text laid out by the host: runs of fonts and colours, lines broken to a width,
// drawn into a raster with a selection and a caret, and the geometry of its characters
// (positions are UTF-16 units; one per character of Mac Roman text).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/HostFont.h"
#include "platform/host/HostRaster.h"
#include "platform/host/HostTypes.h"

namespace host {

struct TextStyle {
  HostFontSpec font;
  HostColor color = 0xFF000000u;

  bool operator==(const TextStyle&) const = default;
};

class HostTextDocument {
 public:
  HostTextDocument();
  ~HostTextDocument();
  HostTextDocument(const HostTextDocument&) = delete;
  HostTextDocument& operator=(const HostTextDocument&) = delete;

  // The style of text set as a whole and of an empty document.
  void SetDefaultStyle(const TextStyle& style);
  const TextStyle& DefaultStyle() const;
  void SetText(const std::u16string& text);
  std::u16string Text() const;
  std::u16string TextRange(int start, int end) const;
  int Length() const;
  // The new text takes the style of the character before start (the default at 0).
  void Replace(int start, int end, const std::u16string& text);
  void SetStyle(int start, int end, const TextStyle& style);
  TextStyle StyleAt(int position) const;

  // Lines break at this width (0 or less: only at returns).
  void SetWrapWidth(int width);
  int Height() const;
  // The widest line.
  int Width() const;
  int LineCount() const;
  // Top and height of a line (from 0), document coordinates; false past the last.
  bool LineMetrics(int line, int* top, int* height) const;

  // Draws with the document's top-left at origin, within clip. The selection shows in
  // the highlight colours of an active or inactive window; caret < 0 draws none.
  void Draw(HostRaster& raster, const std::vector<HostRect>& clip, HostPoint origin, int selStart, int selEnd,
            bool active, int caret) const;

  // Document coordinates.
  int PositionAt(HostPoint point) const;
  HostRect CaretRect(int position) const;

  enum class Move { Left, Right, Up, Down, LineStart, LineEnd, Start, End, WordLeft, WordRight };
  int MovePosition(int position, Move how) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
