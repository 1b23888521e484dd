// A pane of styled text in a text editor object (MacTextEditor.h) with its own scroll
// bars, margins and read-only setting; callers reach the object with GetTextObject. As
// the target it takes the keys (Tab and Command keys go up the commander chain) and
// blinks its caret.
#pragma once

#include "platform/hitoolbox/MacTextEditor.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LPane.h"

class LMLTEPane : public LPane, public LCommander, public LPeriodical {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("mlte");

  LMLTEPane(const SPaneInfo& inPaneInfo, TXNFrameOptions inFrameOptions, ResIDT inTextTraitsID = 0);
  // The pane record, then u32 frame options (TXNFrameOptions), s16 text traits ID and
  // s16 the 'TEXT' resource of the first text (0: none).
  explicit LMLTEPane(LStream* inStream);
  ~LMLTEPane() override;

  // The text editor's start-up and shut-down (nothing is needed on this system).
  static void Initialize(ResIDT inFontMenuID = 0, ResIDT inFirstHierMenuID = 0, const void* inPrefFonts = nullptr,
                         ItemCount inCountPrefFonts = 0, TXNInitOptions inOptions = 0);
  static void Terminate();

  TXNObject GetTextObject() const { return mTextObject; }
  // Replaces the whole text (Mac Roman).
  void SetTextPtr(const void* inText, SInt32 inLength);
  // The text in a new handle the caller disposes of.
  Handle GetTextHandle() const;
  void SetTextTraitsID(ResIDT inTextTraitsID);

  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  void SpendTime(const EventRecord& inMacEvent) override;

  void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
  void MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh) override;

 protected:
  void DrawSelf() override;
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  void BeTarget() override;
  void DontBeTarget() override;
  void ShiftPortLocation(SInt32 inHorizDelta, SInt32 inVertDelta) override;

  void MakeTextObject(TXNFrameOptions inFrameOptions);
  // False when the text is read-only (I/O privileges control).
  bool IsEditable() const;
  void AlignFrame();

  TXNObject mTextObject = nullptr;
  ResIDT mTextTraitsID = 0;
};
