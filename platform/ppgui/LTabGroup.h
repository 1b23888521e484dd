// A commander that moves the target among its sub-commanders with Tab (forward) and
// Shift-Tab (back), skipping those that do not want it (msg_TabSelect). In a layout it
// is an object whose nested panes are built under it as their commander.
#pragma once

#include "platform/ppgui/LCommander.h"

class LStream;

class LTabGroup : public LCommander {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("tabg");

  explicit LTabGroup(LCommander* inSuper = nullptr);
  // Nothing of its own in the stream; its super commander is the default commander.
  explicit LTabGroup(LStream* inStream);

  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
  // Makes the next (or previous) sub-commander that wants it the target; false when none.
  virtual bool RotateTarget(bool inBackward);
};
