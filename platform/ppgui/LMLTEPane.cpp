/*
 * Wraps one MLTE text object, created in the pane's window during construction. After each resize,
 * move or port shift, the object's bounds are set again from the pane's frame. Drawing, clicks,
 * keys, idle time and activation are passed on to the object. Edit commands and their menu status
 * go through UTextEditCommands, which is told whether the object is read-write. The object holds
 * the focus and gets idle time between BeTarget and DontBeTarget.
 */
#include "platform/ppgui/LMLTEPane.h"

#include "platform/host/HostCursor.h"
#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/PPKeyCodes.h"
#include "platform/ppgui/UTextEditCommands.h"
#include "platform/ppgui/UTextTraitsAttributes.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

LMLTEPane::LMLTEPane(const SPaneInfo& inPaneInfo, TXNFrameOptions inFrameOptions, ResIDT inTextTraitsID)
    : LPane(inPaneInfo), mTextTraitsID(inTextTraitsID) {
  MakeTextObject(inFrameOptions);
}

LMLTEPane::LMLTEPane(LStream* inStream) : LPane(inStream) {
  UInt32 options = 0;
  ResIDT textID = 0;
  *inStream >> options >> mTextTraitsID >> textID;
  MakeTextObject(options);
  if (textID != 0) {
    if (Handle text = GetResource(FOUR_CHAR_CODE("TEXT"), textID)) {
      SetTextPtr(*text, SInt32(GetHandleSize(text)));
    }
  }
}

LMLTEPane::~LMLTEPane() { TXNDeleteObject(mTextObject); }

// The two resource IDs are ignored. Textension must be initialized this way before any text object
// is created.
void LMLTEPane::Initialize(ResIDT, ResIDT, const void* inPrefFonts, ItemCount inCountPrefFonts, TXNInitOptions inOptions) {
  TXNInitTextension(inPrefFonts, inCountPrefFonts, inOptions);
}

void LMLTEPane::Terminate() { TXNTerminateTextension(); }

void LMLTEPane::MakeTextObject(TXNFrameOptions inFrameOptions) {
  WindowRef window = GetMacWindow();
  if (window == nullptr) {
    // A pane that is not yet in a window cannot be constructed.
    Throw_(paramErr);
  }
  Rect frame;
  if (!CalcPortFrameRect(frame)) {
    // Without a port frame, the object sits at the far negative corner with the frame's size;
    // AlignFrame uses the same fallback.
    frame = Rect{-32768, -32768, SInt16(-32768 + mFrameSize.height), SInt16(-32768 + mFrameSize.width)};
  }
  ThrowIfOSStatus_(TXNNewObject(nullptr, window, &frame, inFrameOptions, kTXNTextEditStyleFrameType, kTXNTextData,
                                kTXNSystemDefaultEncoding, &mTextObject, nullptr, nullptr));
  if (mTextTraitsID != 0) {
    SetTextTraitsAttributes(mTextObject, mTextTraitsID, kTXNStartOffset, kTXNEndOffset);
  }
  // The object starts active only if the pane is active.
  TXNActivate(mTextObject, 1, IsActive());
}

void LMLTEPane::AlignFrame() {
  Rect frame;
  if (!CalcPortFrameRect(frame)) {
    frame = Rect{-32768, -32768, SInt16(-32768 + mFrameSize.height), SInt16(-32768 + mFrameSize.width)};
  }
  TXNSetFrameBounds(mTextObject, frame.top, frame.left, frame.bottom, frame.right, 1);
}

void LMLTEPane::SetTextPtr(const void* inText, SInt32 inLength) {
  TXNSetData(mTextObject, kTXNTextData, inText, ByteCount(inLength < 0 ? 0 : inLength), kTXNStartOffset, kTXNEndOffset);
  Refresh();
}

Handle LMLTEPane::GetTextHandle() const {
  Handle text = nullptr;
  // The handle returned belongs to the caller and stays null if reading the data fails.
  TXNGetDataEncoded(mTextObject, kTXNStartOffset, kTXNEndOffset, &text, kTXNTextData);
  return text;
}

void LMLTEPane::SetTextTraitsID(ResIDT inTextTraitsID) {
  mTextTraitsID = inTextTraitsID;
  SetTextTraitsAttributes(mTextObject, inTextTraitsID, kTXNStartOffset, kTXNEndOffset);
  Refresh();
}

void LMLTEPane::DrawSelf() { TXNDraw(mTextObject, nullptr); }

void LMLTEPane::ClickSelf(const SMouseDownEvent& inMouseDown) {
  // A click first makes the pane the target, so the object has the focus before it handles the
  // click.
  if (!IsTarget()) {
    SwitchTarget(this);
  }
  if (FocusDraw()) {
    TXNClick(mTextObject, &inMouseDown.macEvent);
  }
}

void LMLTEPane::AdjustMouseSelf(Point, const EventRecord&, RgnHandle) { TXNAdjustCursor(mTextObject, nullptr); }

Boolean LMLTEPane::HandleKeyPress(const EventRecord& inKeyEvent) {
  const UInt8 character = UInt8(inKeyEvent.message & charCodeMask);
  // Command keys, Tab and Escape get LCommander's handling instead of going to the text. Every
  // other key counts as handled, even when the port cannot be focused.
  if ((inKeyEvent.modifiers & cmdKey) != 0 || character == char_Tab || character == char_Escape) {
    return LCommander::HandleKeyPress(inKeyEvent);
  }
  if (FocusDraw()) {
    TXNKeyDown(mTextObject, &inKeyEvent);
  }
  return true;
}

Boolean LMLTEPane::ObeyCommand(CommandT inCommand, void* ioParam) {
  // Tab selection is accepted only while the pane is enabled and visible.
  if (inCommand == msg_TabSelect) {
    return IsEnabled() && IsVisible();
  }
  if (inCommand == cmd_SelectAll) {
    TXNSelectAll(mTextObject);
    Refresh();
    return true;
  }
  bool changed = false;
  // When the command reports a change, the selection is scrolled into view and the pane is
  // redrawn.
  if (UTextEditCommands::Obey(mTextObject, inCommand, IsEditable(), true, changed)) {
    if (changed) {
      TXNShowSelection(mTextObject, false);
      Refresh();
    }
    return true;
  }
  return LCommander::ObeyCommand(inCommand, ioParam);
}

void LMLTEPane::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                  Str255 outName) {
  if (UTextEditCommands::FindStatus(mTextObject, inCommand, IsEditable(), true, outEnabled)) {
    return;
  }
  LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

bool LMLTEPane::IsEditable() const {
  const TXNControlTag tag = kTXNIOPrivilegesTag;
  TXNControlData data{};
  // Any error reading the I/O privilege counts as not editable.
  return TXNGetTXNObjectControls(mTextObject, 1, &tag, &data) == noErr && data.uValue == kTXNReadWrite;
}

void LMLTEPane::SpendTime(const EventRecord&) {
  // Hidden panes give the object no idle time.
  if (IsVisible() && FocusDraw()) {
    TXNIdle(mTextObject);
  }
}

void LMLTEPane::ActivateSelf() {
  TXNActivate(mTextObject, 1, true);
  Refresh();
}

void LMLTEPane::DeactivateSelf() {
  TXNActivate(mTextObject, 1, false);
  Refresh();
}

void LMLTEPane::BeTarget() {
  if (FocusDraw()) {
    TXNFocus(mTextObject, true);
  }
  StartIdling();
}

void LMLTEPane::DontBeTarget() {
  if (FocusDraw()) {
    TXNFocus(mTextObject, false);
  }
  StopIdling();
}

void LMLTEPane::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  LPane::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
  // The object keeps its old bounds unless they are set again after each geometry change.
  AlignFrame();
}

void LMLTEPane::MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh) {
  LPane::MoveBy(inHorizDelta, inVertDelta, inRefresh);
  AlignFrame();
}

void LMLTEPane::ShiftPortLocation(SInt32 inHorizDelta, SInt32 inVertDelta) {
  LPane::ShiftPortLocation(inHorizDelta, inVertDelta);
  AlignFrame();
}
