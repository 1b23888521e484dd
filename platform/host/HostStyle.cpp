/*
 * Draws native-looking controls into a host raster with the current Qt style, and answers colour
 * and font queries. Each element gets a QStyleOption filled from its rectangle and state,
 * including a palette colour group picked from enabled and active. It is then painted through a
 * QPainter clipped to the given rectangles, intersected with the raster. Afterward the clip's
 * bounding box is marked dirty on the raster so the change gets shown.
 */
#include "platform/host/HostStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>

#include "platform/host/HostApp.h"
#include "platform/host/HostQt.h"

namespace host {

namespace {

QStyle::State StateFlags(const StyleState& s) {
  QStyle::State st = QStyle::State_None;
  if (s.enabled) st |= QStyle::State_Enabled;
  if (s.active) st |= QStyle::State_Active;
  // Every element gets exactly one of Sunken or Raised; not pressed counts as raised.
  if (s.pressed) st |= QStyle::State_Sunken;
  else st |= QStyle::State_Raised;
  if (s.focused) st |= QStyle::State_HasFocus;
  return st;
}

QPalette PaletteFor(const StyleState& s) {
  QPalette pal = QApplication::palette();
  // Disabled wins over active: a disabled control draws in the Disabled group whether or not its
  // window is active.
  pal.setCurrentColorGroup(!s.enabled ? QPalette::Disabled : (s.active ? QPalette::Active : QPalette::Inactive));
  return pal;
}

void InitStyleOption(QStyleOption& opt, const HostRect& rect, const StyleState& s) {
  opt.rect = ToQRect(rect);
  opt.state = StateFlags(s);
  opt.palette = PaletteFor(s);
  // Fixed left-to-right, so indicators never mirror with the application's layout direction.
  opt.direction = Qt::LeftToRight;
}

}  // namespace

void DrawStyleElement(HostRaster& raster, const std::vector<HostRect>& clip, StyleElement element,
                      const HostRect& rect, const StyleState& state) {
  EnsureApplication();
  const QRegion region = ToQRegion(clip) & ToQRect(raster.Bounds());
  // An empty clip, after intersecting with the raster, or an empty rect draws nothing and marks
  // nothing dirty.
  if (region.isEmpty() || rect.IsEmpty()) return;
  QStyle* style = QApplication::style();
  QPainter painter(&RasterImage(raster));
  painter.setClipRegion(region);
  switch (element) {
    case StyleElement::PushButton:
    case StyleElement::BevelButton: {
      QStyleOptionButton opt;
      InitStyleOption(opt, rect, state);
      if (state.isDefault) opt.features |= QStyleOptionButton::DefaultButton;
      // Only a bevel button shows an on state, for a nonzero value; a push button ignores value.
      if (element == StyleElement::BevelButton && state.value != 0) opt.state |= QStyle::State_On;
      style->drawControl(QStyle::CE_PushButtonBevel, &opt, &painter);
      break;
    }
    case StyleElement::CheckBox:
    case StyleElement::RadioButton: {
      QStyleOptionButton opt;
      InitStyleOption(opt, rect, state);
      // Value 1 is checked, 2 is mixed, and any other value is off.
      opt.state |= state.value == 1 ? QStyle::State_On : state.value == 2 ? QStyle::State_NoChange : QStyle::State_Off;
      style->drawPrimitive(element == StyleElement::CheckBox ? QStyle::PE_IndicatorCheckBox : QStyle::PE_IndicatorRadioButton,
                           &opt, &painter);
      break;
    }
    case StyleElement::DisclosureTriangle: {
      QStyleOption opt;
      InitStyleOption(opt, rect, state);
      // A nonzero value draws the triangle pointing down, zero pointing right.
      style->drawPrimitive(state.value != 0 ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight, &opt, &painter);
      break;
    }
    case StyleElement::ListBoxFrame:
    case StyleElement::EditTextFrame:
    case StyleElement::Placard: {
      QStyleOptionFrame opt;
      InitStyleOption(opt, rect, state);
      opt.lineWidth = 1;
      opt.frameShape = QFrame::StyledPanel;
      opt.state |= QStyle::State_Sunken;
      // Edit text frames use the line-edit frame; list box frames and placards share the plain
      // frame.
      style->drawPrimitive(element == StyleElement::EditTextFrame ? QStyle::PE_FrameLineEdit : QStyle::PE_Frame, &opt, &painter);
      break;
    }
    case StyleElement::FocusRing: {
      QStyleOptionFocusRect opt;
      InitStyleOption(opt, rect, state);
      style->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &painter);
      break;
    }
    case StyleElement::WindowHeader: {
      QStyleOptionHeader opt;
      InitStyleOption(opt, rect, state);
      style->drawControl(QStyle::CE_HeaderSection, &opt, &painter);
      break;
    }
    case StyleElement::PrimaryGroup:
    case StyleElement::SecondaryGroup: {
      QStyleOptionFrame opt;
      InitStyleOption(opt, rect, state);
      opt.lineWidth = 1;
      // A secondary group gets the flat group box frame, a primary one the normal frame.
      opt.features = element == StyleElement::SecondaryGroup ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
      style->drawPrimitive(QStyle::PE_FrameGroupBox, &opt, &painter);
      break;
    }
    case StyleElement::ProgressBar: {
      QStyleOptionProgressBar opt;
      InitStyleOption(opt, rect, state);
      opt.minimum = 0;
      // A negative value sets both minimum and maximum to 0, the indeterminate form. Otherwise
      // value is a percentage out of 100: value 40 shows 40 of 100.
      opt.maximum = state.value < 0 ? 0 : 100;
      opt.progress = state.value < 0 ? 0 : state.value;
      opt.state |= QStyle::State_Horizontal;
      style->drawControl(QStyle::CE_ProgressBarGroove, &opt, &painter);
      style->drawControl(QStyle::CE_ProgressBarContents, &opt, &painter);
      break;
    }
    case StyleElement::Separator: {
      QStyleOption opt;
      InitStyleOption(opt, rect, state);
      // A rect at least as wide as it is tall gives a horizontal separator; a taller one gives a
      // vertical one.
      if (rect.Width() >= rect.Height()) opt.state |= QStyle::State_Horizontal;
      style->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &opt, &painter);
      break;
    }
  }
  painter.end();
  // The dirty area is the clip region's bounding box, not rect, so it can cover more than was
  // painted.
  raster.MarkDirty(FromQRect(region.boundingRect()));
}

HostColor GetStyleColor(StyleColor role) {
  EnsureApplication();
  const QPalette pal = QApplication::palette();
  switch (role) {
    // All roles read the Active group except DisabledText. SecondaryHighlight and Separator share
    // Midlight. QColor::rgb returns alpha 0xFF, matching the raster's pixel form.
    case StyleColor::WindowBackground: return pal.color(QPalette::Active, QPalette::Window).rgb();
    case StyleColor::ListBackground: return pal.color(QPalette::Active, QPalette::Base).rgb();
    case StyleColor::Highlight: return pal.color(QPalette::Active, QPalette::Highlight).rgb();
    case StyleColor::SecondaryHighlight: return pal.color(QPalette::Active, QPalette::Midlight).rgb();
    case StyleColor::HighlightedText: return pal.color(QPalette::Active, QPalette::HighlightedText).rgb();
    case StyleColor::Text: return pal.color(QPalette::Active, QPalette::Text).rgb();
    case StyleColor::DisabledText: return pal.color(QPalette::Disabled, QPalette::Text).rgb();
    case StyleColor::Separator: return pal.color(QPalette::Active, QPalette::Midlight).rgb();
    case StyleColor::Light: return pal.color(QPalette::Active, QPalette::Light).rgb();
    case StyleColor::Mid: return pal.color(QPalette::Active, QPalette::Mid).rgb();
    case StyleColor::Dark: return pal.color(QPalette::Active, QPalette::Dark).rgb();
  }
  // Reached only for a value outside the enum; it gives opaque black.
  return 0xFF000000u;
}

HostFontSpec GetStyleFont(StyleFont font) {
  HostFontSpec spec;
  // Every font uses the family name "system" except Application. Sizes are pixel sizes, e.g.
  // SmallEmphasized is 11 pixels, bold.
  spec.family = "system";
  switch (font) {
    case StyleFont::System: spec.pixelSize = 13; break;
    case StyleFont::SmallSystem: spec.pixelSize = 11; break;
    case StyleFont::SmallEmphasized: spec.pixelSize = 11; spec.bold = true; break;
    case StyleFont::Views: spec.pixelSize = 12; break;
    case StyleFont::Label: spec.pixelSize = 10; break;
    case StyleFont::Application: spec.family = "application"; spec.pixelSize = 12; break;
    case StyleFont::Mini: spec.pixelSize = 9; break;
  }
  return spec;
}

}  // namespace host
