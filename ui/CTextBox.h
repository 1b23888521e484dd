// Static multi-line text held in a handle of raw bytes, wrapped to the frame in its text
// traits. It does not erase behind the text.
#pragma once

#include "platform/ppgui/LPane.h"

class CTextBox : public LPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("TxtB");

  // After the pane record: s16 text traits ID.
  explicit CTextBox(LStream* inStream);
  ~CTextBox() override;

  StringPtr GetDescriptor(Str255 outDescriptor) const override;
  void SetDescriptor(ConstStringPtr inDescriptor) override;

  // Copies at most inMaximum bytes (no terminator) and answers their count; without
  // text the count is 0 and the buffer starts with 0.
  virtual SInt32 GetText(char* outBuffer, SInt32 inMaximum, SInt32& outLength) const;
  // The text is replaced and the pane refreshed; when memory runs out the old text stays.
  virtual void SetText(const char* inText, SInt32 inLength);
  // The same with the handle's bytes; the handle stays the caller's.
  virtual void SetText(char** inTextH);

  // The height the text takes in the frame's width (the traits' size without text).
  SInt32 GetIdealHeight() const;

 protected:
  void DrawSelf() override;

 private:
  Handle mTextH = nullptr;
  SInt16 mTxtrID = 0;
};
