// The host's style engine: theme elements drawn into a raster, theme colours and fonts.
#pragma once

#include <vector>

#include "platform/host/HostFont.h"
#include "platform/host/HostRaster.h"
#include "platform/host/HostTypes.h"

namespace host {

enum class StyleElement {
  PushButton,
  BevelButton,
  CheckBox,            // the box alone, without title
  RadioButton,         // the button alone
  DisclosureTriangle,
  ListBoxFrame,
  EditTextFrame,
  FocusRing,
  WindowHeader,
  PrimaryGroup,
  SecondaryGroup,
  ProgressBar,
  Separator,
  Placard,
};

struct StyleState {
  bool active = true;
  bool enabled = true;
  bool pressed = false;
  bool focused = false;
  bool isDefault = false;
  // Check box and radio button: 0 off, 1 on, 2 mixed. Disclosure triangle: 0 pointing
  // right, 1 pointing down. Progress bar: percent done, -1 indeterminate.
  int value = 0;
};

// Draws the element into rect, limited to the clip rectangles (nothing when clip is empty).
void DrawStyleElement(HostRaster& raster, const std::vector<HostRect>& clip, StyleElement element,
                      const HostRect& rect, const StyleState& state);

enum class StyleColor {
  WindowBackground,
  ListBackground,
  Highlight,           // selected item background, active window
  SecondaryHighlight,  // selected item background, inactive window
  HighlightedText,
  Text,
  DisabledText,
  Separator,
  Light,
  Mid,
  Dark,
};

HostColor GetStyleColor(StyleColor role);

enum class StyleFont { System, SmallSystem, SmallEmphasized, Views, Label, Application, Mini };

HostFontSpec GetStyleFont(StyleFont font);

}  // namespace host
