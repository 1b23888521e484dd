// A view of styled text whose image is as tall as its text, so that a scroller view
// scrolls it. Its text attributes say whether the text can be edited and selected and
// whether lines wrap at the frame. As the target it takes the keys (Tab and Command keys
// go up the commander chain), blinks its caret and keeps it in view.
#pragma once

#include "platform/hitoolbox/MacTextEditor.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LView.h"

enum : UInt16 {
  textAttr_MultiStyle = 0x8000,
  textAttr_Editable = 0x4000,
  textAttr_Selectable = 0x2000,
  textAttr_WordWrap = 0x1000,
};

class LTextEditView : public LView, public LCommander, public LPeriodical {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("txtv");

  LTextEditView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, UInt16 inTextAttributes,
                ResIDT inTextTraitsID);
  // The pane and view records, then u16 text attributes, s16 text traits ID and s16 the
  // 'TEXT' resource of the first text (0: none).
  explicit LTextEditView(LStream* inStream);
  ~LTextEditView() override;

  TXNObject GetTextObject() const { return mTextObject; }
  UInt16 GetTextAttributes() const { return mTextAttributes; }

  // Replaces the whole text (Mac Roman).
  void SetTextPtr(const void* inText, SInt32 inLength);
  // The text in a new handle the caller disposes of.
  Handle GetTextHandle() const;
  // Replaces the selection and selects nothing after it.
  void Insert(const void* inText, SInt32 inLength, Boolean inRefresh = true);
  void SelectAll();
  void SetSelectionRange(SInt32 inStart, SInt32 inEnd);
  void GetSelectionRange(SInt32& outStart, SInt32& outEnd) const;
  // The traits of the whole text, or of a range of it (multi-style text).
  void SetTextTraitsID(ResIDT inTextTraitsID);
  void SetTextTraitsRange(SInt32 inStart, SInt32 inEnd, ResIDT inTextTraitsID);
  ResIDT GetTextTraitsID() const { return mTextTraitsID; }

  // The image follows the text's height (and its width when lines do not wrap).
  void AdjustImageToText();

  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  void SpendTime(const EventRecord& inMacEvent) override;

  void ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) override;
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
  virtual void UserChangedText() {}

  void MakeTextObject();
  void AlignFrame();
  // Scrolls the view so that the caret shows.
  void ScrollToSelection();

  TXNObject mTextObject = nullptr;
  UInt16 mTextAttributes = textAttr_Editable | textAttr_Selectable | textAttr_WordWrap;
  ResIDT mTextTraitsID = 0;
};
