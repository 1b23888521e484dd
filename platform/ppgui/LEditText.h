// A one-line text field. It is a commander: as the target it has the keyboard focus and
// a blinking caret, and it takes the keys its key filter lets through; keys the field
// does not use (Tab, Return, Enter, Escape, Command keys) go up the commander chain.
// Each key that changes the text calls UserChangedText, which broadcasts the value
// message with the field as parameter. A click makes it the target; tabbing into it
// selects its text.
#pragma once

#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LControlPane.h"

class LEditText : public LControlPane, public LCommander, public LPeriodical {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("etxt");

  enum EKeyFilter : UInt8 {
    keyFilter_None = 0,
    keyFilter_Integer = 1,          // digits
    keyFilter_NegativeInteger = 2,  // digits and a leading minus sign
    keyFilter_AlphaNumeric = 3,     // letters and digits
    keyFilter_PrintingChar = 4,     // anything that shows
  };
  enum : UInt8 { editAttr_Password = 0x01, editAttr_ReadOnly = 0x02 };

  LEditText(const SPaneInfo& inPaneInfo, LCommander* inSuperCommander, ConstStringPtr inInitialText,
            ResIDT inTextTraitsID = 0, MessageT inMessage = msg_Nothing, SInt16 inMaxChars = 255,
            UInt8 inAttributes = 0, EKeyFilter inKeyFilter = keyFilter_None);
  // The pane and control records (the value message is broadcast on changes), then s16
  // text traits ID, the text (Pascal string), s16 most characters (0: 255), u8
  // attributes (1 password, 2 read-only) and u8 key filter (EKeyFilter).
  explicit LEditText(LStream* inStream);

  // The text (the clear text of a password field).
  StringPtr GetDescriptor(Str255 outDescriptor) const override;
  void SetDescriptor(ConstStringPtr inDescriptor) override;
  // The text read as a decimal number (0 when it is not one); setting writes it.
  SInt32 GetValue() const override;
  void SetValue(SInt32 inValue) override;

  void SelectAll();
  void SetSelection(SInt16 inStart, SInt16 inEnd);
  void GetSelection(SInt16& outStart, SInt16& outEnd) const;
  EKeyFilter GetKeyFilter() const { return mKeyFilter; }
  void SetKeyFilter(EKeyFilter inKeyFilter) { mKeyFilter = inKeyFilter; }
  // Whether the filter lets the character in (navigation and delete keys always pass).
  bool FilterAccepts(UInt8 inChar) const;

  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  void SpendTime(const EventRecord& inMacEvent) override;

 protected:
  virtual void UserChangedText();
  // Cut, Copy, Paste or Clear on the selection; a paste takes the first line of the
  // clipboard's text, cut to the room left, and is refused when the key filter refuses
  // one of its characters.
  void DoEditCommand(CommandT inCommand);

  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void BeTarget() override;
  void DontBeTarget() override;
  void HideSelf() override;

  SInt16 mMaxChars = 255;
  UInt8 mAttributes = 0;
  EKeyFilter mKeyFilter = keyFilter_None;
  Str255 mInitialText;

 private:
  ResType TextTag() const;
};
