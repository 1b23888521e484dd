// The clipboard of the class library: one object, attached to the application, that puts
// typed data on the scrap and reads it back. 'TEXT' is Mac Roman text; other types are
// the program's own flavours.
#pragma once

#include <string>

#include "platform/powerplant/LAttachment.h"
#include "platform/powerplant/PPTypes.h"
#include "platform/toolbox/MacTypes.h"

class LClipboard : public LAttachment {
 public:
  LClipboard();
  ~LClipboard() override;

  // The clipboard made last, or null when none exists.
  static LClipboard* GetClipboard() { return sClipboard; }

  // Puts the data under the type; inReset first empties the clipboard, otherwise the
  // type joins what is there (a type already there is replaced).
  virtual void SetData(ResType inDataType, const void* inDataPtr, SInt32 inDataLength, Boolean inReset = true);
  virtual void SetData(ResType inDataType, Handle inDataH, bool inReset = true);
  // The size of the data of the type (0: none); with a handle, the handle is resized to
  // it and receives the data.
  virtual SInt32 GetData(ResType inDataType, Handle ioDataH);

  // Mac Roman text for the edit commands of text panes: through the clipboard object
  // when one exists, else straight to the scrap. GetText is false without text.
  static void PutText(const void* inText, SInt32 inLength);
  static bool GetText(std::string& outText);

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

 private:
  static LClipboard* sClipboard;
};
