/*
 * Wraps a TXN text object in a scrolling view: the object's frame is kept on the view's port
 * frame, and the image size is recomputed from the text's line heights and, when not wrapping, its
 * scrollable width. Scrolling the view scrolls the object by the same pixels, so scroll position
 * belongs to the view. Keys and commands go to the object, and UserChangedText runs when they
 * alter the text. Both constructors make the object; the destructor deletes it.
 */
#include "platform/ppgui/LTextEditView.h"

#include <algorithm>
#include <cstring>

#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/PPKeyCodes.h"
#include "platform/ppgui/UTextEditCommands.h"
#include "platform/ppgui/UTextTraitsAttributes.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

LTextEditView::LTextEditView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, UInt16 inTextAttributes,
                             ResIDT inTextTraitsID)
    : LView(inPaneInfo, inViewInfo), mTextAttributes(inTextAttributes), mTextTraitsID(inTextTraitsID) {
  MakeTextObject();
}

LTextEditView::LTextEditView(LStream* inStream) : LView(inStream) {
  ResIDT textID = 0;
  *inStream >> mTextAttributes >> mTextTraitsID >> textID;
  MakeTextObject();
  if (textID != 0) {
    // A nonzero ID loads a 'TEXT' resource as the initial text; if none is found the text stays
    // empty.
    if (Handle text = GetResource(FOUR_CHAR_CODE("TEXT"), textID)) {
      SetTextPtr(*text, SInt32(GetHandleSize(text)));
    }
  }
}

LTextEditView::~LTextEditView() { TXNDeleteObject(mTextObject); }

void LTextEditView::MakeTextObject() {
  // The object needs the view's window, so building without one throws paramErr.
  WindowRef window = GetMacWindow();
  if (window == nullptr) {
    Throw_(paramErr);
  }
  TXNFrameOptions options = 0;
  if (!(mTextAttributes & textAttr_Editable)) options |= kTXNReadOnlyMask;
  if (!(mTextAttributes & textAttr_Selectable)) options |= kTXNNoSelectionMask;
  // Made with an empty rectangle; AlignFrame below gives it real bounds.
  const Rect empty{0, 0, 0, 0};
  ThrowIfOSStatus_(TXNNewObject(nullptr, window, &empty, options, kTXNTextEditStyleFrameType, kTXNTextData,
                                kTXNSystemDefaultEncoding, &mTextObject, nullptr, nullptr));
  // The view scrolls; the text object follows it.
  const TXNControlTag tags[] = {kTXNWordWrapStateTag, kTXNAutoScrollBehaviorTag};
  TXNControlData data[2];
  data[0].uValue = (mTextAttributes & textAttr_WordWrap) ? kTXNAutoWrap : kTXNNoAutoWrap;
  data[1].uValue = kTXNAutoScrollNever;
  TXNSetTXNObjectControls(mTextObject, false, 2, tags, data);
  if (mTextTraitsID != 0) {
    SetTextTraitsAttributes(mTextObject, mTextTraitsID, kTXNStartOffset, kTXNEndOffset);
  }
  AlignFrame();
  SPoint32 position;
  GetScrollPosition(position);
  SInt32 dv = position.v, dh = position.h;
  // The object starts at the view's current scroll position, in pixels.
  TXNScroll(mTextObject, kTXNScrollUnitsInPixels, kTXNScrollUnitsInPixels, &dv, &dh);
  TXNActivate(mTextObject, 1, IsActive());
  AdjustImageToText();
}

void LTextEditView::AlignFrame() {
  Rect frame;
  if (!CalcPortFrameRect(frame)) {
    // Without a port frame the object is placed at the coordinate minimum with the frame's size.
    frame = Rect{-32768, -32768, SInt16(-32768 + mFrameSize.height), SInt16(-32768 + mFrameSize.width)};
  }
  TXNSetFrameBounds(mTextObject, frame.top, frame.left, frame.bottom, frame.right, 1);
}

void LTextEditView::AdjustImageToText() {
  ItemCount lines = 0;
  TXNGetLineCount(mTextObject, &lines);
  SInt32 height = 0;
  SInt32 width = mFrameSize.width;
  for (UInt32 i = 0; i < lines; ++i) {
    Fixed lineWidth = 0, lineHeight = 0;
    if (TXNGetLineMetrics(mTextObject, i, &lineWidth, &lineHeight) == noErr) {
      // Line heights are Fixed; the shift keeps whole pixels, e.g. 12.5 adds 12.
      height += lineHeight >> 16;
    }
  }
  if (!(mTextAttributes & textAttr_WordWrap)) {
    // Wide enough for the longest line: as far as the text object lets its view scroll.
    SInt32 dv = 0, dh = 0x3FFFFFFF;
    TXNScroll(mTextObject, kTXNScrollUnitsInPixels, kTXNScrollUnitsInPixels, &dv, &dh);
    width = mFrameSize.width + dh;
    SInt32 back = 0, backH = -dh;
    TXNScroll(mTextObject, kTXNScrollUnitsInPixels, kTXNScrollUnitsInPixels, &back, &backH);
  }
  // Resizes only on change, sparing a resize on every call.
  if (height != mImageSize.height || width != mImageSize.width) {
    ResizeImageTo(width, height, true);
  }
}

void LTextEditView::SetTextPtr(const void* inText, SInt32 inLength) {
  TXNSetData(mTextObject, kTXNTextData, inText, ByteCount(std::max<SInt32>(0, inLength)), kTXNStartOffset,
             kTXNEndOffset);
  TXNSetSelection(mTextObject, 0, 0);
  AdjustImageToText();
  Refresh();
}

// The caller must dispose of the returned handle, as HandleKeyPress does.
Handle LTextEditView::GetTextHandle() const {
  Handle text = nullptr;
  TXNGetDataEncoded(mTextObject, kTXNStartOffset, kTXNEndOffset, &text, kTXNTextData);
  return text;
}

void LTextEditView::Insert(const void* inText, SInt32 inLength, Boolean inRefresh) {
  // Replaces the current selection; a negative length inserts nothing.
  TXNSetData(mTextObject, kTXNTextData, inText, ByteCount(std::max<SInt32>(0, inLength)), kTXNUseCurrentSelection,
             kTXNUseCurrentSelection);
  AdjustImageToText();
  if (inRefresh) {
    Refresh();
  }
}

void LTextEditView::SelectAll() {
  TXNSelectAll(mTextObject);
  Refresh();
}

void LTextEditView::SetSelectionRange(SInt32 inStart, SInt32 inEnd) {
  TXNSetSelection(mTextObject, TXNOffset(std::max<SInt32>(0, inStart)), TXNOffset(std::max<SInt32>(0, inEnd)));
  Refresh();
}

void LTextEditView::GetSelectionRange(SInt32& outStart, SInt32& outEnd) const {
  TXNOffset start = 0, end = 0;
  TXNGetSelection(mTextObject, &start, &end);
  outStart = SInt32(start);
  outEnd = SInt32(end);
}

void LTextEditView::SetTextTraitsID(ResIDT inTextTraitsID) {
  mTextTraitsID = inTextTraitsID;
  // The traits cover the whole text and the image is refit because line heights may change.
  SetTextTraitsAttributes(mTextObject, inTextTraitsID, kTXNStartOffset, kTXNEndOffset);
  AdjustImageToText();
  Refresh();
}

void LTextEditView::SetTextTraitsRange(SInt32 inStart, SInt32 inEnd, ResIDT inTextTraitsID) {
  SetTextTraitsAttributes(mTextObject, inTextTraitsID, TXNOffset(std::max<SInt32>(0, inStart)),
                          TXNOffset(std::max<SInt32>(0, inEnd)));
  AdjustImageToText();
  Refresh();
}

void LTextEditView::ScrollToSelection() {
  TXNOffset start = 0, end = 0;
  TXNGetSelection(mTextObject, &start, &end);
  Point caret;
  // Tracks the selection's end, in port coordinates like the frame.
  if (TXNOffsetToPoint(mTextObject, end, &caret) != noErr) {
    return;
  }
  Rect frame;
  if (!CalcPortFrameRect(frame)) {
    return;
  }
  Fixed width = 0, height = 0;
  TXNGetLineMetrics(mTextObject, 0, &width, &height);
  // The first line's height is used as the caret height, at least 1 pixel.
  const SInt32 lineHeight = std::max<SInt32>(1, height >> 16);
  SInt32 dv = 0, dh = 0;
  // Scrolls by the smallest amount that brings the caret line inside, e.g. caret v 110, height 12,
  // bottom 115 scrolls down 7.
  if (caret.v < frame.top) dv = caret.v - frame.top;
  if (caret.v + lineHeight > frame.bottom) dv = caret.v + lineHeight - frame.bottom;
  if (caret.h < frame.left) dh = caret.h - frame.left;
  if (caret.h + 1 > frame.right) dh = caret.h + 1 - frame.right;
  if (dv != 0 || dh != 0) {
    ScrollPinnedImageBy(dh, dv, true);
  }
}

void LTextEditView::ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) {
  // The view scrolls first, then the object by the same deltas, keeping both in step.
  LView::ScrollImageBy(inLeftDelta, inTopDelta, inRefresh);
  SInt32 dv = inTopDelta, dh = inLeftDelta;
  TXNScroll(mTextObject, kTXNScrollUnitsInPixels, kTXNScrollUnitsInPixels, &dv, &dh);
}

void LTextEditView::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  LView::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
  // A size change realigns the object and refits the image, since wrapping depends on width.
  AlignFrame();
  AdjustImageToText();
}

void LTextEditView::MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh) {
  LView::MoveBy(inHorizDelta, inVertDelta, inRefresh);
  AlignFrame();
}

void LTextEditView::ShiftPortLocation(SInt32 inHorizDelta, SInt32 inVertDelta) {
  LView::ShiftPortLocation(inHorizDelta, inVertDelta);
  AlignFrame();
}

void LTextEditView::DrawSelf() { TXNDraw(mTextObject, nullptr); }

void LTextEditView::ClickSelf(const SMouseDownEvent& inMouseDown) {
  if ((mTextAttributes & textAttr_Selectable) && !IsTarget()) {
    SwitchTarget(this);
  }
  if (FocusDraw()) {
    TXNClick(mTextObject, &inMouseDown.macEvent);
  }
}

void LTextEditView::AdjustMouseSelf(Point, const EventRecord&, RgnHandle) { TXNAdjustCursor(mTextObject, nullptr); }

Boolean LTextEditView::HandleKeyPress(const EventRecord& inKeyEvent) {
  const UInt8 character = UInt8(inKeyEvent.message & charCodeMask);
  // Command keys, Tab and Escape go up the commander chain, letting a tab group see Tab; a
  // non-selectable view takes no keys.
  if ((inKeyEvent.modifiers & cmdKey) != 0 || character == char_Tab || character == char_Escape ||
      !(mTextAttributes & textAttr_Selectable)) {
    return LCommander::HandleKeyPress(inKeyEvent);
  }
  if (!FocusDraw()) {
    return true;
  }
  const ByteCount before = TXNDataSize(mTextObject);
  // Editable text keeps a copy of the old contents to detect a change; read-only text skips it.
  Handle old = (mTextAttributes & textAttr_Editable) ? GetTextHandle() : nullptr;
  TXNKeyDown(mTextObject, &inKeyEvent);
  AdjustImageToText();
  ScrollToSelection();
  if (old != nullptr) {
    Handle now = GetTextHandle();
    // A change is a failed fetch, a new size or different bytes; the size checks come first, so
    // memcmp compares equal lengths.
    const bool changed = now == nullptr || TXNDataSize(mTextObject) != before || GetHandleSize(now) != GetHandleSize(old) ||
                         std::memcmp(*now, *old, size_t(GetHandleSize(old))) != 0;
    DisposeHandle(now);
    DisposeHandle(old);
    if (changed) {
      UserChangedText();
    }
  }
  return true;
}

Boolean LTextEditView::ObeyCommand(CommandT inCommand, void* ioParam) {
  if (inCommand == msg_TabSelect) {
    // Takes the tab only when selectable, enabled and visible.
    return (mTextAttributes & textAttr_Selectable) && IsEnabled() && IsVisible();
  }
  if (inCommand == cmd_SelectAll && (mTextAttributes & textAttr_Selectable)) {
    SelectAll();
    return true;
  }
  bool changed = false;
  // A changed text gets the same follow-up as typing.
  if (UTextEditCommands::Obey(mTextObject, inCommand, (mTextAttributes & textAttr_Editable) != 0,
                              (mTextAttributes & textAttr_Selectable) != 0, changed)) {
    if (changed) {
      AdjustImageToText();
      ScrollToSelection();
      Refresh();
      UserChangedText();
    }
    return true;
  }
  return LCommander::ObeyCommand(inCommand, ioParam);
}

void LTextEditView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                      Str255 outName) {
  // Status for text commands comes from the same helper; other commands go to the base.
  if (UTextEditCommands::FindStatus(mTextObject, inCommand, (mTextAttributes & textAttr_Editable) != 0,
                                   (mTextAttributes & textAttr_Selectable) != 0, outEnabled)) {
    return;
  }
  LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

void LTextEditView::SpendTime(const EventRecord&) {
  if (IsVisible() && FocusDraw()) {
    TXNIdle(mTextObject);
  }
}

void LTextEditView::ActivateSelf() {
  TXNActivate(mTextObject, 1, true);
  Refresh();
}

void LTextEditView::DeactivateSelf() {
  TXNActivate(mTextObject, 1, false);
  Refresh();
}

void LTextEditView::BeTarget() {
  if (FocusDraw()) {
    TXNFocus(mTextObject, true);
  }
  // Idling runs only while the view is the target, so SpendTime is called only then.
  StartIdling();
}

void LTextEditView::DontBeTarget() {
  if (FocusDraw()) {
    TXNFocus(mTextObject, false);
  }
  StopIdling();
}
