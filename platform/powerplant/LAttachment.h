// Adds behaviour to a host (an LAttachable): for its message, or for every message when
// the message is msg_AnyMessage, Execute calls ExecuteSelf and answers whether the host
// should go on with its own handling (the execute-host flag, which ExecuteSelf may
// change). Deleting an attachment takes it off its host; an attachment may be deleted
// (by itself or by deleting its host) while it executes.
#pragma once

#include "platform/powerplant/PPMessages.h"
#include "platform/powerplant/PPTypes.h"

class LAttachable;
class LStream;

class LAttachment {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("atch");

  explicit LAttachment(MessageT inMessage = msg_AnyMessage, bool inExecuteHost = true);
  // Reads the message (s32) and the execute-host flag (u8) and attaches itself to the
  // default attachable, when there is one, as an owned attachment.
  explicit LAttachment(LStream* inStream);
  LAttachment(const LAttachment& inOriginal);  // same settings, no host
  LAttachment& operator=(const LAttachment&) = delete;
  virtual ~LAttachment();

  virtual void SetMessage(MessageT inMessage) { mMessage = inMessage; }
  MessageT GetMessage() const { return mMessage; }
  virtual void SetExecuteHost(bool inExecuteHost) { mExecuteHost = inExecuteHost; }
  bool GetExecuteHost() const { return mExecuteHost; }
  // Called by the host when it takes or releases the attachment.
  virtual void SetOwnerHost(LAttachable* inOwnerHost) { mOwnerHost = inOwnerHost; }
  LAttachable* GetOwnerHost() const { return mOwnerHost; }

  virtual bool Execute(MessageT inMessage, void* ioParam);

 protected:
  virtual void ExecuteSelf(MessageT inMessage, void* ioParam);

  MessageT mMessage;
  bool mExecuteHost;
  LAttachable* mOwnerHost = nullptr;

 private:
  struct Execution;
  Execution* mExecutions = nullptr;  // Execute calls under way, innermost first
};
