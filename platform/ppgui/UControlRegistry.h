// Registers the control classes that draw with the theme (push, bevel, check box,
// radio and pop-up buttons, static and edit text, progress bars, little arrows, scroll
// bars, separators, placards, disclosure triangles, icons, clocks, colour swatches,
// tabs, group boxes) and the views that go with them (scroller, active scroller, radio
// group and multi-panel views) under their class IDs.
#pragma once

class UControlRegistry {
 public:
  static void RegisterClasses();
};
