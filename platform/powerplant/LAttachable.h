// An object that attachments can be added to: before the host acts on a message it
// lets its attachments execute, and they decide whether the host goes on.
//
// The host deletes the attachments it owns when it is deleted and releases the others.
// Attachments may be added, removed or deleted (the host too) while they execute.
//
// The default attachable is the object that attachments read from a stream attach to:
// the object reader makes it the host whose nested objects it is reading.
#pragma once

#include <vector>

#include "platform/powerplant/PPTypes.h"

class LAttachment;

class LAttachable {
 public:
  LAttachable();
  // A copy has no attachments.
  LAttachable(const LAttachable& inOriginal);
  LAttachable& operator=(const LAttachable&) { return *this; }
  virtual ~LAttachable();

  // Adds the attachment before inBefore (at the end when null or not attached here).
  // An attachment on another host is moved here.
  virtual void AddAttachment(LAttachment* inAttachment, LAttachment* inBefore = nullptr,
                             bool inOwnsAttachment = true);
  // Releases the attachment without deleting it.
  virtual void RemoveAttachment(LAttachment* inAttachment);
  // Deletes the owned attachments and releases the others.
  virtual void RemoveAllAttachments();

  // Lets every attachment execute, in order. True when all of them let the host go on.
  virtual bool ExecuteAttachments(MessageT inMessage, void* ioParam);

  bool HasAttachment(const LAttachment* inAttachment) const;

  static LAttachable* GetDefaultAttachable() { return sDefaultAttachable; }
  static void SetDefaultAttachable(LAttachable* inAttachable) { sDefaultAttachable = inAttachable; }

 private:
  struct Entry {
    LAttachment* attachment;
    bool owned;
  };
  struct Execution;

  Entry* FindEntry(const LAttachment* inAttachment);
  // Takes the entry out; the attachment is not told.
  void DropAttachment(LAttachment* inAttachment);
  friend class LAttachment;

  std::vector<Entry> mAttachments;
  Execution* mExecutions = nullptr;  // executions under way, innermost first

  static LAttachable* sDefaultAttachable;
};
