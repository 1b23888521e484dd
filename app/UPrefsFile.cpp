/*
 * Reads and writes the shared preferences through the current CPrefsFile, looked up anew on each
 * call. Per-window settings use keys made of the window key, a slash and the setting name, and the
 * send packet is copied into a temporary handle for writing.
 */
#include "app/UPrefsFile.h"

#include <cstring>

#include "app/CPrefsFile.h"
#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/toolbox/MacMemory.h"

namespace {

// For example, "packet list" and "resume auto-scroll" give "packet list/resume auto-scroll".
std::string WindowKey(const std::string& windowKey, const char* name) { return windowKey + "/" + name; }

}  // namespace

bool UPrefsFile::GetShowSelectInterfaceOnLaunch() {
  bool show = true;
  if (CPrefsFile* store = CPrefsFile::GetPrefsFile()) {
    store->GetValueByKey(kPrefsKey_ShowSelectInterfaceOnLaunch, show);
  }
  return show;
}

void UPrefsFile::SetShowSelectInterfaceOnLaunch(bool show) {
  if (CPrefsFile* store = CPrefsFile::GetPrefsFile()) {
    store->SetValueByKey(kPrefsKey_ShowSelectInterfaceOnLaunch, show);
  }
}

Handle UPrefsFile::GetSendPacket() {
  CPrefsFile* store = CPrefsFile::GetPrefsFile();
  if (store == nullptr) {
    return nullptr;
  }
  Handle packet = nullptr;
  store->ReadPreferences(kSendPacketType, kSendPacketID, &packet);
  return packet;
}

void UPrefsFile::SetSendPacket(const void* data, unsigned long length) {
  if (data == nullptr) {
    ULog4Cpp::ThrowNull("inPacketData", __func__, __FILE__, __LINE__);
  }
  CPrefsFile* store = CPrefsFile::GetPrefsFile();
  if (store == nullptr) {
    return;
  }
  Handle handle = NewHandle(Size(length));
  // A failed allocation is thrown through the memory error first, and a null handle without one
  // still throws.
  ThrowIfMemError_();
  if (handle == nullptr) {
    ULog4Cpp::ThrowNull("handle", __func__, __FILE__, __LINE__);
  }
  // A zero length skips the copy, since the handle then has no bytes to fill.
  if (length != 0) {
    std::memcpy(*handle, data, length);
  }
  // The handle is disposed after the write on both the normal and the throwing path.
  try {
    store->WritePreferences(kSendPacketType, kSendPacketID, handle);
  } catch (...) {
    DisposeHandle(handle);
    throw;
  }
  DisposeHandle(handle);
}

bool UPrefsFile::GetResumeAutoScroll(const std::string& windowKey) {
  long value = 0;
  CPrefsFile* store = CPrefsFile::GetPrefsFile();
  // Only a stored value of exactly 1 counts as enabled; any other number, a missing key or no
  // store gives false.
  return store != nullptr &&
         store->GetValueByKey(WindowKey(windowKey, kPrefsKey_ResumeAutoScrollEnabled).c_str(), value) && value == 1;
}

void UPrefsFile::SetResumeAutoScroll(const std::string& windowKey, bool resume) {
  if (CPrefsFile* store = CPrefsFile::GetPrefsFile()) {
    // Stored as a long 1 or 0, the value GetResumeAutoScroll compares against.
    store->SetValueByKey(WindowKey(windowKey, kPrefsKey_ResumeAutoScrollEnabled).c_str(), long(resume ? 1 : 0));
  }
}

long UPrefsFile::GetResumeAutoScrollSecondCount(const std::string& windowKey) {
  long seconds = -1;
  if (CPrefsFile* store = CPrefsFile::GetPrefsFile()) {
    // Both without a store and when the key is not stored, the result is -1.
    if (!store->GetValueByKey(WindowKey(windowKey, kPrefsKey_ResumeAutoScrollSecondCount).c_str(), seconds)) {
      seconds = -1;
    }
  }
  return seconds;
}

void UPrefsFile::SetResumeAutoScrollSecondCount(const std::string& windowKey, long seconds) {
  if (CPrefsFile* store = CPrefsFile::GetPrefsFile()) {
    store->SetValueByKey(WindowKey(windowKey, kPrefsKey_ResumeAutoScrollSecondCount).c_str(), seconds);
  }
}
