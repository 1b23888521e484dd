/*
 * Runs ExecuteSelf for a matching message and answers whether the host should go on. Each running
 * Execute pushes an Execution record onto a stack linked through mExecutions. The destructor marks
 * every record deleted and copies the execute-host flag into it, so Execute reads its answer from
 * the record rather than from a freed object.
 */
#include "platform/powerplant/LAttachment.h"

#include "platform/powerplant/LAttachable.h"
#include "platform/powerplant/LStream.h"

// One Execute call under way; the destructor tells it when the attachment goes away.
struct LAttachment::Execution {
  Execution* outer;
  bool deleted;
  bool executeHost;
};

LAttachment::LAttachment(MessageT inMessage, bool inExecuteHost)
    : mMessage(inMessage), mExecuteHost(inExecuteHost) {}

LAttachment::LAttachment(LStream* inStream) : mMessage(msg_Nothing), mExecuteHost(true) {
  SInt32 message;
  bool executeHost;
  bool ownedByHost;
  *inStream >> message >> executeHost >> ownedByHost;
  mMessage = message;
  mExecuteHost = executeHost;
  // Without a default attachable the attachment stays without a host, and ownedByHost is not used.
  if (LAttachable* host = LAttachable::GetDefaultAttachable()) {
    host->AddAttachment(this, nullptr, ownedByHost);
  }
}

LAttachment::LAttachment(const LAttachment& inOriginal)
    : mMessage(inOriginal.mMessage), mExecuteHost(inOriginal.mExecuteHost) {}

LAttachment::~LAttachment() {
  // The flag saved here is its value at deletion, including any change ExecuteSelf made before
  // deleting.
  for (Execution* e = mExecutions; e != nullptr; e = e->outer) {
    e->deleted = true;
    e->executeHost = mExecuteHost;
  }
  if (mOwnerHost != nullptr) {
    // Taking the entry off the host makes a running ExecuteAttachments skip this attachment.
    mOwnerHost->DropAttachment(this);
  }
}

bool LAttachment::Execute(MessageT inMessage, void* ioParam) {
  // A message that does not match lets the host go on without calling ExecuteSelf.
  if (mMessage != msg_AnyMessage && mMessage != inMessage) {
    return true;
  }
  struct Scope {
    LAttachment* self;
    Execution execution;
    ~Scope() {
      // A deleted attachment has been freed, so mExecutions is not written.
      if (!execution.deleted) {
        self->mExecutions = execution.outer;
      }
    }
  } scope{this, {mExecutions, false, true}};
  mExecutions = &scope.execution;
  ExecuteSelf(inMessage, ioParam);
  // The flag is read after ExecuteSelf so that a change it makes counts.
  return scope.execution.deleted ? scope.execution.executeHost : mExecuteHost;
}

// The base does nothing, so a plain LAttachment only answers its flag.
void LAttachment::ExecuteSelf(MessageT, void*) {}
