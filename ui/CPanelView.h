// A coloured panel behind a group of sub-panes, with an optional black frame and bevels
// around the panel and around each visible sub-pane. CAMPanelView draws the same panel
// with the theme's window header and group primitives when the Appearance Manager is
// present.
#pragma once

#include "platform/ppgui/LView.h"

class LStream;

// The panel's settings; also the 12 bytes after the view record in a layout.
struct SPanelViewInfo {
  UInt8 drawFrame = 1;
  UInt8 drawHilights = 1;
  UInt8 hilightsRaised = 1;
  UInt8 paintUnderSubPanes = 1;
  UInt8 frameSubPanes = 0;
  UInt8 hilightSubPanes = 0;
  UInt8 subPanesRaised = 0;
  UInt8 growBoxNotch = 0;
  SInt16 colorTableID = 0x7FFF;  // 'clut' whose entries 2, 3, 4 are back, light, shadow
  SInt16 pixPatID = 0x7FFF;      // 'ppat' filling the panel in colour

  static constexpr SInt16 kNone = 0x7FFF;
  // Reads the 12 bytes (big-endian).
  static SPanelViewInfo Read(LStream* inStream);
};

class CPanelView : public LView {
 public:
  CPanelView();
  CPanelView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, const SPanelViewInfo& inPanelInfo);
  // Copies the settings and colours, not the pattern: the copy fills with its back colour.
  CPanelView(const CPanelView& inOriginal);
  explicit CPanelView(LStream* inStream);
  ~CPanelView() override;

  static CPanelView* CreatePanelViewStream(LStream* inStream);

  void ApplyForeAndBackColors() const override;
  // Only the back colour is taken.
  void SetForeAndBackColors(const RGBColor* inForeColor, const RGBColor* inBackColor) override;

  // The area the panel paints, in port coordinates; the caller disposes of it.
  RgnHandle CalcPanelRegion() const;

  const SPanelViewInfo& GetPanelInfo() const { return mInfo; }
  const RGBColor& GetBackColor() const { return mBackColor; }
  const RGBColor& GetLightColor() const { return mLightColor; }
  const RGBColor& GetShadowColor() const { return mShadowColor; }
  PixPatHandle GetPixPat() const { return mPixPat; }

  virtual void DrawHilights(const Rect& inRect, UInt8 inRaised);
  virtual void DrawHilightsWithNotch(const Rect& inRect, UInt8 inRaised);

 protected:
  void DrawSelf() override;
  // Without theme: one pass per screen device under the frame.
  void DrawPlain();

  void InitPanelView(const SPanelViewInfo& inInfo);

  SPanelViewInfo mInfo;
  PixPatHandle mPixPat = nullptr;
  RGBColor mBackColor;
  RGBColor mLightColor;
  RGBColor mShadowColor;
};

class CAMPanelView : public CPanelView {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("PnlV");

  CAMPanelView();
  CAMPanelView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, const SPanelViewInfo& inPanelInfo);
  CAMPanelView(const CAMPanelView& inOriginal);
  explicit CAMPanelView(LStream* inStream);
  ~CAMPanelView() override;

  static CAMPanelView* CreateAMPanelViewStream(LStream* inStream);

  void ApplyForeAndBackColors() const override;
  void DrawHilights(const Rect& inRect, UInt8 inRaised) override;
  void DrawHilightsWithNotch(const Rect& inRect, UInt8 inRaised) override;

 protected:
  void DrawSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;

 private:
  void DrawThemed();
};
