// Fonts of the host, chosen for Mac font names, with text measurement and text
// rendering into coverage masks. Sizes are pixels (points at 72 dots per inch).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/HostTypes.h"

namespace host {

struct HostFontSpec {
  std::string family;  // a Mac font name ("Geneva", "Monaco" ...) or a host family name
  int pixelSize = 12;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int extraSpacing = 0;  // pixels added after every character (condensed -1, extended +1)

  bool operator==(const HostFontSpec&) const = default;
};

struct HostFontMetrics {
  int ascent = 0;
  int descent = 0;
  int leading = 0;
  int maxWidth = 0;
};

// A text's coverage as the font keeps it, with where each of its rows is inked, so that
// drawing visits the inked pixels alone.
struct InkedMask {
  CoverageMask mask;
  // Per row of the mask: the columns [inkFrom, inkTo) hold all of the row's ink (equal
  // for a row without ink).
  std::vector<std::int32_t> inkFrom;
  std::vector<std::int32_t> inkTo;
  int inkTop = 0;     // the first and past the last inked row of the mask
  int inkBottom = 0;
  // Put together from its characters (a number, time or address): such texts seldom
  // come again, so drawing keeps nothing more of them.
  bool composed = false;
};

class HostFont {
 public:
  explicit HostFont(const HostFontSpec& spec);
  ~HostFont();
  HostFont(const HostFont&) = delete;
  HostFont& operator=(const HostFont&) = delete;

  const HostFontSpec& Spec() const;
  // The installed family that shows the font.
  std::string HostFamily() const;
  bool IsMonospaced() const;

  HostFontMetrics Metrics() const;
  int TextWidth(std::u16string_view text) const;
  int CharWidth(char16_t c) const;
  // The width the toolkit gives the text shaped as a whole, not kept: what TextWidth
  // gives, whether or not it adds up the characters' advances.
  int ShapedTextWidth(std::u16string_view text) const;

  // Coverage of the text drawn with its baseline starting at (0, 0).
  CoverageMask Render(std::u16string_view text) const;
  // The same rendering, kept and shared, with its inked spans.
  std::shared_ptr<const InkedMask> RenderInked(std::u16string_view text) const;
  // The same, shaped as a whole and not kept: what Render gives for a text it does not
  // put together from its characters' renderings.
  CoverageMask RenderShaped(std::u16string_view text) const;

  struct Impl;

 private:
  // The text from its characters' renderings, or an empty mask where their advances do
  // not add up to the text's.
  CoverageMask Compose(std::u16string_view text) const;
  // Whether the widths of texts of digits and the punctuation of numbers are their
  // characters' advances added up; found out once for the font.
  bool AdvancesAddUp() const;

  std::unique_ptr<Impl> impl_;
};

// The installed family that shows a Mac font name; sans-serif for unknown names.
std::string HostFamilyForMacFont(const std::string& macName);

}  // namespace host
