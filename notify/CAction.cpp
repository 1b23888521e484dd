/*
 * Implements the action base. Each object gets a fresh ID from a shared atomic counter, copies
 * included. The stream helpers read and write the name and length-prefixed settings, throwing
 * std::runtime_error when the stream runs short. CreateActionFromType turns a type code into a new
 * default-constructed subclass, and CLogAction passes notifications to the plugin client's log.
 */
#include "notify/CAction.h"

#include <atomic>
#include <stdexcept>

#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"
#include "notify/CEMailAction.h"
#include "notify/CScriptAction.h"
#include "notify/CSpeakAction.h"
#include "notify/INotifyPrefsStore.h"
#include "packets/BigEndian.h"
#include "platform/powerplant/LException.h"
#include "plugins/CPluginClient.h"

INotifyPrefsStore::~INotifyPrefsStore() = default;

namespace {

UInt64 NewActionID() {
  // Atomic, so actions made on several threads still get distinct IDs; the first ID handed out is
  // 1.
  static std::atomic<UInt64> sLastID{0};
  return ++sLastID;
}

}  // namespace

CAction::CAction() : mID(NewActionID()) {}

// The ID is not copied: a duplicate starts with a new one unless ShareIDWith is called on it.
CAction::CAction(const CAction& other) : mName(other.mName), mID(NewActionID()) {}

CAction::~CAction() = default;

void CAction::SaveToStream(CByteStream* stream) {
  ThrowIfNull_(stream);
  // size + 1 also writes the NUL that c_str provides, which ReadStream needs to find the name's
  // end.
  stream->WriteBytes(mName.c_str(), UInt32(mName.size() + 1));
}

void CAction::ReadStream(CByteStream* stream) {
  ThrowIfNull_(stream);
  const char* name = stream->ReadString();
  if (name == nullptr) {
    throw std::runtime_error("action list: an action's name runs past the end of the list");
  }
  mName = name;
}

void CAction::ReadExactly(CByteStream* stream, void* out, UInt32 size) {
  // The marker is clamped to the length, so a marker past the end counts as no bytes left.
  if (stream->GetLength() - std::min(stream->GetMarker(), stream->GetLength()) < size ||
      !stream->ReadBytes(out, size)) {
    throw std::runtime_error("action list: an action's settings run past the end of the list");
  }
}

std::string CAction::ReadLengthPrefixed(CByteStream* stream) {
  UInt8 prefix[4];
  ReadExactly(stream, prefix, 4);
  const UInt32 length = BigEndian::Load32(prefix);
  // Example: a length of 5 with 3 bytes left throws before any byte is copied.
  if (stream->GetLength() - stream->GetMarker() < length) {
    throw std::runtime_error("action list: a text of an action runs past the end of the list");
  }
  std::string text(static_cast<const char*>(stream->GetPtrAtMarker()), length);
  stream->SetMarker(length, kMarkerFromCurrent);
  return text;
}

void CAction::WriteLengthPrefixed(CByteStream* stream, const std::string& text) {
  const UInt32 n = UInt32(text.size());
  UInt8 prefix[4];
  BigEndian::Store32(prefix, n);
  stream->WriteBytes(prefix, 4);
  // An empty text is written as four zero prefix bytes only.
  if (n != 0) {
    stream->WriteBytes(text.data(), n);
  }
}

CAction* CAction::CreateActionFromType(UInt32 type) {
  switch (type) {
    case kActionType_Log:
      return new CLogAction;
    case kActionType_Mail:
      return new CEMailAction;
    case kActionType_Script:
      return new CScriptAction;
    case kActionType_Speak:
      return new CSpeakAction;
    default:
      throw std::runtime_error("unknown actionType");
  }
}

CLogAction::~CLogAction() = default;

CAction* CLogAction::Duplicate() { return new CLogAction(*this); }

void CLogAction::DoNotify(const char* shortText, const char* longText, UInt8 severity,
                          CPluginClient* client) {
  ThrowIfNull_(client);
  client->LogMessage(shortText, longText, severity);
}
