// Group boxes drawn in the grey ramp: the title dims when the box is disabled (grey, or
// greyed out with a pattern in black and white) and the box redraws at once on enable
// and disable. CPrimaryGroupBox has an etched frame, CSecondaryGroupBox a bevelled one.
#pragma once

#include "platform/ppgui/LGroupBox.h"

class CGroupBox : public LGroupBox {
 public:
  CGroupBox(const SPaneInfo& inPaneInfo, ConstStringPtr inTitle, ResIDT inTextTraitsID);
  explicit CGroupBox(LStream* inStream);
  ~CGroupBox() override;

  static CGroupBox* CreateGroupBoxStream(LStream* inStream);

 protected:
  void EnableSelf() override;
  void DisableSelf() override;
  void DrawText(const Rect& inTextRect) override;
};

class CPrimaryGroupBox : public CGroupBox {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("PGrp");

  CPrimaryGroupBox(const SPaneInfo& inPaneInfo, ConstStringPtr inTitle, ResIDT inTextTraitsID);
  explicit CPrimaryGroupBox(LStream* inStream);
  ~CPrimaryGroupBox() override;

  static CPrimaryGroupBox* CreatePrimaryGroupBoxStream(LStream* inStream);

 protected:
  void DrawBorder(const Rect& inBorderRect) override;
};

class CSecondaryGroupBox : public CGroupBox {
 public:
  CSecondaryGroupBox(const SPaneInfo& inPaneInfo, ConstStringPtr inTitle, ResIDT inTextTraitsID);
  explicit CSecondaryGroupBox(LStream* inStream);
  ~CSecondaryGroupBox() override;

  static CSecondaryGroupBox* CreateSecondaryGroupBoxStream(LStream* inStream);

 protected:
  void DrawBorder(const Rect& inBorderRect) override;
};
