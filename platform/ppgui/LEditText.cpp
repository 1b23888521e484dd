/*
 * Implements a one-line text field on top of the toolbox edit-text control. Until the control
 * exists, mInitialText holds the text, and SetDescriptor keeps it up to date afterwards too.
 * HandleKeyPress and DoEditCommand are the two ways the user changes the text. Both filter
 * characters through FilterAccepts and then call UserChangedText. Becoming or losing the target
 * moves the keyboard focus and starts or stops idling, which drives the caret through SpendTime.
 */
#include "platform/ppgui/LEditText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LClipboard.h"
#include "platform/ppgui/LControlImp.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/PPKeyCodes.h"
#include "platform/ppgui/UKeyFilters.h"

// A limit of zero or less becomes 255, the most that a Pascal string holds.
LEditText::LEditText(const SPaneInfo& inPaneInfo, LCommander* inSuperCommander, ConstStringPtr inInitialText,
                     ResIDT inTextTraitsID, MessageT inMessage, SInt16 inMaxChars, UInt8 inAttributes,
                     EKeyFilter inKeyFilter)
    : LControlPane(inPaneInfo, SControlInfo{inMessage, 0, 0, 0}, inTextTraitsID),
      LCommander(inSuperCommander),
      mMaxChars(inMaxChars > 0 ? inMaxChars : 255),
      mAttributes(inAttributes),
      mKeyFilter(inKeyFilter) {
  mInitialText[0] = 0;
  if (inInitialText != nullptr) {
    // The copy includes the length byte. For example, a 3-character string copies 4 bytes.
    std::memcpy(mInitialText, inInitialText, size_t(inInitialText[0]) + 1);
  }
  CreateControl();
}

LEditText::LEditText(LStream* inStream) : LControlPane(inStream) {
  UInt8 filter = 0;
  *inStream >> mTextTraitsID;
  inStream->ReadPString(mInitialText);
  *inStream >> mMaxChars >> mAttributes >> filter;
  // A stored limit of zero or less means 255, the same as in the other constructor.
  if (mMaxChars <= 0) {
    mMaxChars = 255;
  }
  // Filter values above keyFilter_PrintingChar are unknown, so the stream is rejected rather than
  // given a filter value outside the enum.
  if (filter > keyFilter_PrintingChar) {
    Throw_(err_BadStreamData);
  }
  mKeyFilter = EKeyFilter(filter);
  CreateControl();
}

ResType LEditText::TextTag() const {
  // A password field keeps its clear text under the password tag, so reading through this tag
  // gives the real text rather than the bullets shown on screen.
  return (mAttributes & editAttr_Password) ? kControlEditTextPasswordTag : kControlEditTextTextTag;
}

ControlRef LEditText::MakeMacControl(WindowRef inWindow, const Rect& inBounds) {
  ControlRef control = nullptr;
  if (CreateEditTextControl(inWindow, &inBounds, StCFString(mInitialText), (mAttributes & editAttr_Password) != 0,
                            false, nullptr, &control) != noErr) {
    // If the control cannot be made, the pane gets no control.
    return nullptr;
  }
  const SInt32 maxLength = mMaxChars;
  // The character limit and the read-only lock both go to the control, which then enforces them on
  // typing.
  SetControlData(control, 0, kControlEditTextMaxLengthTag, sizeof maxLength, &maxLength);
  const Boolean locked = (mAttributes & editAttr_ReadOnly) != 0;
  SetControlData(control, 0, kControlEditTextLockedTag, sizeof locked, &locked);
  return control;
}

StringPtr LEditText::GetDescriptor(Str255 outDescriptor) const {
  // With no control yet, the stored text is returned.
  if (mControlImp == nullptr) {
    std::memcpy(outDescriptor, mInitialText, size_t(mInitialText[0]) + 1);
    return outDescriptor;
  }
  Size size = 0;
  mControlImp->GetDataTag(0, TextTag(), 255, outDescriptor + 1, &size);
  // The length byte is capped at 255, because a Pascal string cannot say more.
  outDescriptor[0] = UInt8(size > 255 ? 255 : size);
  return outDescriptor;
}

void LEditText::SetDescriptor(ConstStringPtr inDescriptor) {
  // The text is kept here as well, so it survives with or without a control. A null pointer
  // empties the field.
  mInitialText[0] = 0;
  if (inDescriptor != nullptr) {
    std::memcpy(mInitialText, inDescriptor, size_t(inDescriptor[0]) + 1);
  }
  if (mControlImp != nullptr) {
    FocusDraw();
    mControlImp->SetDataTag(0, kControlEditTextTextTag, mInitialText[0], mInitialText + 1);
  }
}

SInt32 LEditText::GetValue() const {
  Str255 text;
  GetDescriptor(text);
  const std::string s(reinterpret_cast<const char*>(text + 1), text[0]);
  char* end = nullptr;
  const long value = std::strtol(s.c_str(), &end, 10);
  // strtol skips leading spaces and stops at the first character that is not a digit. So "12ab"
  // gives 12, and text with no leading number, such as "ab", gives 0.
  return end != s.c_str() ? SInt32(value) : 0;
}

void LEditText::SetValue(SInt32 inValue) {
  char digits[16];
  // 16 bytes hold any int, since the longest, -2147483648, has 11 characters.
  const int n = std::snprintf(digits, sizeof digits, "%d", int(inValue));
  Str255 text;
  text[0] = UInt8(n);
  std::memcpy(text + 1, digits, size_t(n));
  SetDescriptor(text);
}

// 32767, the largest SInt16, lies past the end of any text of at most 255 characters, so the
// selection covers all of it.
void LEditText::SelectAll() { SetSelection(0, 32767); }

void LEditText::SetSelection(SInt16 inStart, SInt16 inEnd) {
  if (mControlImp == nullptr) {
    return;
  }
  // Without a control, a selection is ignored. GetSelection then reports 0 to 0.
  const ControlEditTextSelectionRec selection{inStart, inEnd};
  FocusDraw();
  mControlImp->SetDataTag(0, kControlEditTextSelectionTag, sizeof selection, &selection);
}

void LEditText::GetSelection(SInt16& outStart, SInt16& outEnd) const {
  ControlEditTextSelectionRec selection{0, 0};
  if (mControlImp != nullptr) {
    mControlImp->GetDataTag(0, kControlEditTextSelectionTag, sizeof selection, &selection, nullptr);
  }
  outStart = selection.selStart;
  outEnd = selection.selEnd;
}

bool LEditText::FilterAccepts(UInt8 inChar) const {
  // Navigation keys, delete keys and all control characters below 0x20 (Tab and Return among them)
  // pass every filter, so the field can still be edited and left.
  if (UKeyFilters::IsNavigationKey(inChar) || UKeyFilters::IsTEDeleteKey(inChar) || inChar < 0x20) {
    return true;
  }
  switch (mKeyFilter) {
    case keyFilter_Integer: return inChar >= '0' && inChar <= '9';
    case keyFilter_NegativeInteger: return (inChar >= '0' && inChar <= '9') || inChar == '-';
    // Only 7-bit letters and digits count, so characters at 0x80 and above are refused whatever
    // isalnum might say of them.
    case keyFilter_AlphaNumeric: return inChar < 0x80 && std::isalnum(inChar);
    case keyFilter_PrintingChar: return UKeyFilters::IsPrintingChar(inChar);
    case keyFilter_None: break;
  }
  return true;
}

Boolean LEditText::HandleKeyPress(const EventRecord& inKeyEvent) {
  const UInt8 character = UInt8(inKeyEvent.message & charCodeMask);
  // A key with the Command modifier skips the filter, so shortcuts still get through. A refused
  // key beeps and is used up here.
  if ((inKeyEvent.modifiers & cmdKey) == 0 && !FilterAccepts(character)) {
    SysBeep(1);
    return true;
  }
  if (mKeyFilter == keyFilter_NegativeInteger && character == '-') {
    // A minus sign only in front.
    SInt16 start = 0, end = 0;
    GetSelection(start, end);
    // A minus sign is allowed only when the selection starts at position 0.
    if (start != 0) {
      SysBeep(1);
      return true;
    }
  }
  // With no control, or when it cannot be focused, the key goes up the commander chain.
  if (mControlImp == nullptr || !FocusDraw()) {
    return LCommander::HandleKeyPress(inKeyEvent);
  }
  Str255 before;
  GetDescriptor(before);
  // kControlNoPart means the control did not use the key, so it goes up the chain.
  if (mControlImp->HandleKey(inKeyEvent) == kControlNoPart) {
    return LCommander::HandleKeyPress(inKeyEvent);
  }
  Str255 after;
  GetDescriptor(after);
  // Only a real change of the text is broadcast. Arrow keys and caret moves send nothing.
  if (std::memcmp(before, after, size_t(before[0]) + 1) != 0) {
    UserChangedText();
  }
  return true;
}

void LEditText::UserChangedText() {
  if (mValueMessage != msg_Nothing) {
    BroadcastMessage(mValueMessage, this);
  }
}

Boolean LEditText::ObeyCommand(CommandT inCommand, void* ioParam) {
  if (inCommand == msg_TabSelect) {
    // Tabbing in selects the whole text.
    if (!IsEnabled() || !IsVisible()) {
      // A hidden or disabled field does not accept a tab into it.
      return false;
    }
    SelectAll();
    return true;
  }
  if (inCommand == cmd_SelectAll) {
    SelectAll();
    return true;
  }
  if (inCommand == cmd_Cut || inCommand == cmd_Copy || inCommand == cmd_Paste || inCommand == cmd_Clear) {
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name;
    // The same rules that enable the menu items decide here. A disabled edit command is still
    // answered with true, so it does not go up the chain.
    FindCommandStatus(inCommand, enabled, usesMark, mark, name);
    if (enabled) {
      DoEditCommand(inCommand);
    }
    return true;
  }
  return LCommander::ObeyCommand(inCommand, ioParam);
}

void LEditText::DoEditCommand(CommandT inCommand) {
  Str255 text;
  GetDescriptor(text);
  SInt16 start = 0, end = 0;
  GetSelection(start, end);
  // The selection is clamped to the text. For example, on "abc" with 1 to 99 selected, start stays
  // 1 and end becomes 3.
  start = std::clamp<SInt16>(start, 0, text[0]);
  end = std::clamp<SInt16>(end, start, text[0]);
  const std::string before(reinterpret_cast<const char*>(text + 1), text[0]);
  std::string inserted;
  if (inCommand == cmd_Cut || inCommand == cmd_Copy) {
    // Cut copies the selection and then falls through with nothing to insert, which deletes the
    // selection, just as Clear does.
    LClipboard::PutText(before.data() + start, end - start);
    if (inCommand == cmd_Copy) {
      return;
    }
  } else if (inCommand == cmd_Paste) {
    LClipboard::GetText(inserted);
    inserted = inserted.substr(0, inserted.find_first_of("\r\n"));  // one line
    for (size_t i = 0; i < inserted.size(); ++i) {
      const auto c = UInt8(inserted[i]);
      // The minus check uses the place the character would land. With start 0, a '-' as the first
      // pasted character passes, but the same character later in the paste is refused.
      const bool misplacedMinus = mKeyFilter == keyFilter_NegativeInteger && c == '-' && start + i != 0;
      if (c < 0x20 || !FilterAccepts(c) || misplacedMinus) {
        SysBeep(1);
        return;
      }
    }
    const size_t limit = size_t(std::clamp<SInt16>(mMaxChars, 0, 255));
    const size_t kept = before.size() - size_t(end - start);
    // The paste is cut to the room left. For example, with a limit of 10 and 8 characters of which
    // 2 are selected, 6 are kept and 4 fit, so "123456" becomes "1234".
    inserted.resize(std::min(inserted.size(), kept >= limit ? 0 : limit - kept));
  }
  const std::string after = before.substr(0, size_t(start)) + inserted + before.substr(size_t(end));
  Str255 newText;
  newText[0] = UInt8(after.size());
  std::memcpy(newText + 1, after.data(), after.size());
  SetDescriptor(newText);
  // The caret ends up just after the inserted text, or at the start of the removed selection when
  // nothing was inserted.
  const SInt16 caret = SInt16(start + SInt16(inserted.size()));
  SetSelection(caret, caret);
  Refresh();
  UserChangedText();
}

void LEditText::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                  Str255 outName) {
  if (inCommand == cmd_SelectAll) {
    outEnabled = true;
    return;
  }
  if (inCommand == cmd_Cut || inCommand == cmd_Copy || inCommand == cmd_Paste || inCommand == cmd_Clear) {
    SInt16 start = 0, end = 0;
    GetSelection(start, end);
    Str255 text;
    // The end is capped at the text length, so a selection running past the text counts as
    // selected only if it covers at least one character.
    const bool selected = std::min<SInt16>(end, GetDescriptor(text)[0]) > start;
    const bool editable = (mAttributes & editAttr_ReadOnly) == 0;
    const bool secret = (mAttributes & editAttr_Password) != 0;  // a password never goes to the clipboard
    std::string clip;
    switch (inCommand) {
      case cmd_Cut: outEnabled = selected && editable && !secret; break;
      case cmd_Copy: outEnabled = selected && !secret; break;
      case cmd_Clear: outEnabled = selected && editable; break;
      // Paste needs an editable field and text on the clipboard.
      default: outEnabled = editable && LClipboard::GetText(clip); break;
    }
    return;
  }
  LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

void LEditText::ClickSelf(const SMouseDownEvent& inMouseDown) {
  if (!IsTarget()) {
    // The field becomes the target before the control gets the click, so BeTarget has already
    // moved the keyboard focus to it.
    SwitchTarget(this);
  }
  LControlPane::ClickSelf(inMouseDown);
}

void LEditText::BeTarget() {
  if (mControlImp != nullptr && FocusDraw()) {
    SetKeyboardFocus(GetMacWindow(), mControlImp->GetMacControl(), kControlEditTextPart);
  }
  // Idling makes SpendTime run, and SpendTime blinks the caret while the field is the target.
  StartIdling();
}

void LEditText::DontBeTarget() {
  if (mControlImp != nullptr && FocusDraw()) {
    SetKeyboardFocus(GetMacWindow(), mControlImp->GetMacControl(), kControlFocusNoPart);
  }
  // Focus is cleared and idling stops together, so a field that is not the target does not blink.
  StopIdling();
}

void LEditText::HideSelf() {
  LControlPane::HideSelf();
  if (IsTarget()) {
    // A hidden field cannot keep typing, so the target passes to its super commander.
    SwitchTarget(GetSuperCommander());
  }
}

void LEditText::SpendTime(const EventRecord&) {
  if (mControlImp != nullptr && IsVisible() && FocusDraw()) {
    // Idle only while visible and focused, so the caret is drawn in the right port.
    mControlImp->Idle();
  }
}
