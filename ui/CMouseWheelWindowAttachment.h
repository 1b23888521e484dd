// Makes the mouse wheel scroll the view under the mouse in the window of its host. The
// first message the attachment gets installs the wheel handler on that window; the
// handler goes when the attachment does.
#pragma once

#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/powerplant/LAttachment.h"

class LPane;

class CMouseWheelWindowAttachment : public LAttachment {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("Wee!");

  explicit CMouseWheelWindowAttachment(LStream* inStream);
  explicit CMouseWheelWindowAttachment(MessageT inMessage = msg_AnyMessage);
  ~CMouseWheelWindowAttachment() override;

  void RegisterWheelHandler(WindowRef inWindow);
  static OSStatus WheelHandler(EventHandlerCallRef inCallRef, EventRef inEvent, void* inUserData);

  bool IsRegistered() const { return mRegistered; }

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

 private:
  bool mRegistered = false;
  LPane* mHostPane = nullptr;
  EventHandlerRef mHandler = nullptr;
};
