/*
 * Keeps an ordered list of attachments, each with an owned flag, and runs them for a message. Host
 * and attachment point at each other: AddAttachment sets the attachment's owner host, and an
 * attachment leaving on its own calls DropAttachment, which only erases the entry.
 * ExecuteAttachments works on a snapshot of the list and pushes an Execution record onto a stack
 * linked through mExecutions. The destructor can then mark every running call dead, and those
 * calls stop touching the freed host.
 */
#include "platform/powerplant/LAttachable.h"

#include <algorithm>

#include "platform/powerplant/LAttachment.h"

LAttachable* LAttachable::sDefaultAttachable = nullptr;

// One ExecuteAttachments call under way; a host deleted meanwhile marks it dead.
struct LAttachable::Execution {
  Execution* outer;
  bool hostAlive;
};

LAttachable::LAttachable() = default;

// Nothing is copied, so two hosts never share attachments or execution records.
LAttachable::LAttachable(const LAttachable&) {}

LAttachable::~LAttachable() {
  // Runs before the attachments are deleted, so every ExecuteAttachments under way sees its host
  // as dead and leaves mExecutions alone.
  for (Execution* e = mExecutions; e != nullptr; e = e->outer) {
    e->hostAlive = false;
  }
  mExecutions = nullptr;
  RemoveAllAttachments();
  if (sDefaultAttachable == this) {
    sDefaultAttachable = nullptr;
  }
}

LAttachable::Entry* LAttachable::FindEntry(const LAttachment* inAttachment) {
  if (inAttachment == nullptr) {
    return nullptr;
  }
  auto it = std::find_if(mAttachments.begin(), mAttachments.end(),
                         [&](const Entry& e) { return e.attachment == inAttachment; });
  // The pointer is into the vector and is only good until the list next changes.
  return it == mAttachments.end() ? nullptr : &*it;
}

bool LAttachable::HasAttachment(const LAttachment* inAttachment) const {
  return const_cast<LAttachable*>(this)->FindEntry(inAttachment) != nullptr;
}

void LAttachable::AddAttachment(LAttachment* inAttachment, LAttachment* inBefore,
                                bool inOwnsAttachment) {
  if (inAttachment == nullptr) {
    return;
  }
  // This also applies when the attachment is already on this host. Its entry is taken out and
  // inserted again with the new ownership flag, so adding it twice moves it and never duplicates
  // it.
  if (LAttachable* oldHost = inAttachment->GetOwnerHost()) {
    oldHost->DropAttachment(inAttachment);
  }
  Entry entry{inAttachment, inOwnsAttachment};
  // When inBefore is null, every entry fails the test, find_if gives end, and the entry is
  // appended.
  auto before = std::find_if(mAttachments.begin(), mAttachments.end(), [&](const Entry& e) {
    return inBefore != nullptr && e.attachment == inBefore;
  });
  mAttachments.insert(before, entry);
  inAttachment->SetOwnerHost(this);
}

void LAttachable::RemoveAttachment(LAttachment* inAttachment) {
  // An attachment that is not here keeps its owner host untouched.
  if (FindEntry(inAttachment) == nullptr) {
    return;
  }
  DropAttachment(inAttachment);
  inAttachment->SetOwnerHost(nullptr);
}

void LAttachable::DropAttachment(LAttachment* inAttachment) {
  auto it = std::find_if(mAttachments.begin(), mAttachments.end(),
                         [&](const Entry& e) { return e.attachment == inAttachment; });
  if (it != mAttachments.end()) {
    mAttachments.erase(it);
  }
}

void LAttachable::RemoveAllAttachments() {
  // Each attachment leaves the list before it is deleted, so its destructor finds
  // nothing to take out.
  while (!mAttachments.empty()) {
    // The entry is copied before pop_back because the vector slot is gone afterwards.
    Entry entry = mAttachments.back();
    mAttachments.pop_back();
    // With its host cleared, the attachment's destructor does not call back into this host.
    // Unowned attachments are released the same way, without a host.
    entry.attachment->SetOwnerHost(nullptr);
    if (entry.owned) {
      delete entry.attachment;
    }
  }
}

bool LAttachable::ExecuteAttachments(MessageT inMessage, void* ioParam) {
  // An empty list lets the host go on without setting up an execution record.
  if (mAttachments.empty()) {
    return true;
  }
  // Ends the execution also when an attachment throws.
  struct Scope {
    LAttachable* self;
    Execution execution;
    ~Scope() {
      // A dead host has been freed, so its fields are not touched.
      if (execution.hostAlive) {
        self->mExecutions = execution.outer;
      }
    }
  } scope{this, {mExecutions, true}};
  mExecutions = &scope.execution;

  // The attachments as they are now: one taken out meanwhile is skipped, one added
  // meanwhile waits for the next message.
  std::vector<LAttachment*> attachments;
  attachments.reserve(mAttachments.size());
  for (const Entry& entry : mAttachments) {
    attachments.push_back(entry.attachment);
  }
  bool executeHost = true;
  for (LAttachment* attachment : attachments) {
    // An attachment removed, or deleted (its destructor drops it), by an earlier one is skipped
    // rather than called.
    if (FindEntry(attachment) == nullptr) {
      continue;
    }
    // Every matching attachment still runs after one answers false; the result is true only if all
    // of them answer true.
    if (!attachment->Execute(inMessage, ioParam)) {
      executeHost = false;
    }
    // After the host is deleted, FindEntry would read freed memory, so the loop ends with the
    // answer so far.
    if (!scope.execution.hostAlive) {
      break;
    }
  }
  return executeHost;
}
