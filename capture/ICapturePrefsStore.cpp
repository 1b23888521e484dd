/*
 * Keeps the process's preferences store in one atomic pointer and moves the send packet record
 * between a byte vector and a handle through whichever store is installed. Every handle given to a
 * store sits in an StHandle, so it is disposed of on each return and on each thrown exception. The
 * memory store keeps each block as a byte vector keyed by type and ID and counts its writes.
 */
#include "capture/ICapturePrefsStore.h"

#include <atomic>
#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "platform/toolbox/MacMemory.h"

namespace {
std::atomic<ICapturePrefsStore*> gPrefsStore{nullptr};

// Disposes of a handle when it goes out of scope.
struct StHandle {
  Handle h = nullptr;
  ~StHandle() {
    if (h != nullptr) {
      DisposeHandle(h);
    }
  }
};
}  // namespace

ICapturePrefsStore::~ICapturePrefsStore() = default;

ICapturePrefsStore* ICapturePrefsStore::GetPrefsFile() { return gPrefsStore.load(); }

void ICapturePrefsStore::SetPrefsFile(ICapturePrefsStore* store) { gPrefsStore.store(store); }

bool UCapturePrefs::GetSendPacket(std::vector<UInt8>& outRecord) {
  ICapturePrefsStore* store = ICapturePrefsStore::GetPrefsFile();
  if (store == nullptr) {
    return false;
  }
  StHandle data;
  try {
    store->ReadPreferences(kSendPacketPrefsType, kSendPacketPrefsID, data.h);
  } catch (const LException& e) {
    // A missing record reads as false, as on a first run; any other error goes on to the caller.
    if (e.GetErrorCode() == resNotFound) {
      return false;
    }
    throw;
  }
  if (data.h == nullptr) {
    return false;
  }
  Size size = GetHandleSize(data.h);
  outRecord.assign(reinterpret_cast<UInt8*>(*data.h), reinterpret_cast<UInt8*>(*data.h) + size);
  return true;
}

void UCapturePrefs::SetSendPacket(const std::vector<UInt8>& record) {
  ICapturePrefsStore* store = ICapturePrefsStore::GetPrefsFile();
  if (store == nullptr) {
    ULog4Cpp::ThrowNull("prefs", PP_FAIL_WHERE__);
  }
  StHandle data;
  data.h = NewHandle(Size(record.size()));
  ThrowIfMemFail_(data.h);
  // Skipped for an empty record: the zero-size handle is still written, and memcpy is not handed
  // the data pointer of an empty vector.
  if (!record.empty()) {
    std::memcpy(*data.h, record.data(), record.size());
  }
  // The store leaves the handle with the caller, so StHandle disposes of it once this returns or
  // throws.
  store->WritePreferences(kSendPacketPrefsType, kSendPacketPrefsID, data.h);
}

void CMemoryCapturePrefsStore::ReadPreferences(ResType type, SInt16 id, Handle& outData) {
  auto found = mBlocks.find({type, id});
  if (found == mBlocks.end()) {
    Throw_(resNotFound);
  }
  outData = NewHandle(Size(found->second.size()));
  ThrowIfMemFail_(outData);
  if (!found->second.empty()) {
    std::memcpy(*outData, found->second.data(), found->second.size());
  }
}

void CMemoryCapturePrefsStore::WritePreferences(ResType type, SInt16 id, Handle data) {
  ThrowIfNil_(data);
  Size size = GetHandleSize(data);
  const UInt8* bytes = reinterpret_cast<const UInt8*>(*data);
  mBlocks[{type, id}] = std::vector<UInt8>(bytes, bytes + size);
  ++mWrites;
}
