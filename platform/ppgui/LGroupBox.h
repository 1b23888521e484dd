// A group box: a frame in the theme's group style around related panes, with its title
// (the caption's text, in its text traits) over the top edge. DrawBorder and DrawText
// draw the two parts and may be overridden.
#pragma once

#include "platform/ppgui/LCaption.h"

class LGroupBox : public LCaption {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("gbox");

  LGroupBox(const SPaneInfo& inPaneInfo, ConstStringPtr inTitle, ResIDT inTextTraitsID, Boolean inPrimary = true);
  // The caption's stream (pane record, title, s16 text traits ID), then u8 primary.
  explicit LGroupBox(LStream* inStream);

  Boolean IsPrimary() const { return mPrimary; }

 protected:
  void DrawSelf() override;
  // Local coordinates; the title's rectangle is empty without a title.
  virtual void CalcTextRect(Rect& outRect);
  virtual void CalcBorderRect(Rect& outRect);
  virtual void DrawBorder(const Rect& inBorderRect);
  virtual void DrawText(const Rect& inTextRect);
  void ActivateSelf() override { Refresh(); }
  void DeactivateSelf() override { Refresh(); }
  void EnableSelf() override { Refresh(); }
  void DisableSelf() override { Refresh(); }

  Boolean mPrimary = true;
};
