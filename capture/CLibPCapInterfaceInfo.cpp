/*
 * Describes one capture device by its device name and a shown record (name, kind, hardware
 * address), and discovers the devices from netif::ListEthernetInterfaces. Factory turns each
 * record kept by MakeUserVisibleInfo into a shared info. ToStream writes the device name and shown
 * name, and the stream constructor reads them back, falling back on FetchDeviceName. The
 * authorization reference is made lazily by GetAuthorizationRef. UnlockRights uses it, and so does
 * each adapter that InterfaceFactory makes. LockRights frees it, so the next use makes a fresh
 * one.
 */
#include "capture/CLibPCapInterfaceInfo.h"

#include <cstdio>
#include <stdexcept>

#include <log4cpp/Category.hh>

#include "capture/UCaptureAccess.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "platform/powerplant/LStream.h"

namespace {

log4cpp::Category* gLibPCapInterfaceInfoLog = &log4cpp::Category::getInstance("CLibPCapInterfaceInfo");

// Text is cut to 255 characters so its length fits the single length byte: a 300-character name is
// written as 255 followed by its first 255 characters. Empty text writes only the 0 byte.
void WriteShortText(LStream& ioStream, const std::string& inText) {
  std::string text = inText.substr(0, 255);
  ioStream << UInt8(text.size());
  if (!text.empty()) {
    ioStream.WriteData(text.data(), SInt32(text.size()));
  }
}

// A length byte of 0 gives an empty string without reading further, so an empty name takes one
// byte in the stream.
std::string ReadShortText(LStream& ioStream) {
  UInt8 length = 0;
  ioStream >> length;
  std::string text(length, '\0');
  if (length != 0) {
    ioStream.ReadData(text.data(), length);
  }
  return text;
}

}  // namespace

// FetchDeviceName may throw std::runtime_error when no interface is up. The device name doubles as
// the shown name, and the hardware address stays all zero.
CLibPCapInterfaceInfo::CLibPCapInterfaceInfo() : mDeviceName(FetchDeviceName()) {
  mInfo.mDevice = mDeviceName;
  mInfo.mName = mDeviceName;
}

CLibPCapInterfaceInfo::CLibPCapInterfaceInfo(const std::string& inDeviceName)
    : mDeviceName(inDeviceName) {
  mInfo.mDevice = inDeviceName;
  mInfo.mName = inDeviceName;
}

// Keeps the whole record, hardware address included, so GetShortDescription can show it.
CLibPCapInterfaceInfo::CLibPCapInterfaceInfo(const UserVisibleInfo& inInfo)
    : mDeviceName(inInfo.mDevice), mInfo(inInfo) {}

// With no stream, or one at its end, mInfo.mName stays empty.
CLibPCapInterfaceInfo::CLibPCapInterfaceInfo(LStream* inStream) {
  if (inStream != nullptr && !inStream->AtEnd()) {
    mDeviceName = ReadShortText(*inStream);
    mInfo.mName = ReadShortText(*inStream);
  }
  // A stored length byte of 0 also lands here, so an empty device name never survives reading.
  if (mDeviceName.empty()) {
    mDeviceName = FetchDeviceName();
  }
  // The stream holds no hardware address, so a read info has an all-zero address and its short
  // description shows none.
  mInfo.mDevice = mDeviceName;
}

std::string CLibPCapInterfaceInfo::GetDescription() const {
  return "Use this adapter to capture packets from a network interface. Capture needs the "
         "network capabilities on the capture tool, or Skelvar running as root.";
}

std::string CLibPCapInterfaceInfo::GetShortDescription() const {
  std::string text = "Capture from " + mDeviceName;
  bool hasAddress = false;
  // An all-zero address counts as no address.
  for (UInt8 byte : mInfo.mMAC) {
    hasAddress |= byte != 0;
  }
  if (hasAddress) {
    // Seventeen characters of "xx:xx:xx:xx:xx:xx" plus the terminating null.
    char address[18];
    std::snprintf(address, sizeof address, "%02x:%02x:%02x:%02x:%02x:%02x", mInfo.mMAC[0],
                  mInfo.mMAC[1], mInfo.mMAC[2], mInfo.mMAC[3], mInfo.mMAC[4], mInfo.mMAC[5]);
    text += std::string(" (") + address + ")";
  }
  return text;
}

INetworkInterfaceInfo::AuthorizationState CLibPCapInterfaceInfo::GetAuthorizationState() {
  // Asks without any UI. Only noErr counts as unlocked. GetAuthorizationRef may first create the
  // reference, and that can throw.
  return UnlockRights(CLibPCapInterface::kUINotAllowed) == noErr ? kUnlocked : kLocked;
}

void CLibPCapInterfaceInfo::SetAuthorizationState(AuthorizationState inNewState) {
  if (inNewState == kUnlocked) {
    // Nothing can be asked for here: the user is told what to grant and how.
    if (UnlockRights(CLibPCapInterface::kUIAllowed) != noErr) {
      // The text is both logged and shown to the user through UReporter.
      const std::string text = UCaptureAccess::MissingRightsText();
      gLibPCapInterfaceInfoLog->warn(" no rights to capture: " + text);
      UReporter::Error(text);
    }
  } else if (inNewState == kLocked) {
    // Frees the reference; the next GetAuthorizationRef call creates a new one.
    LockRights();
  } else {
    gLibPCapInterfaceInfoLog->debug(" ignoring unexpected inNewState=" + std::to_string(inNewState));
  }
}

bool CLibPCapInterfaceInfo::equals(const INetworkInterfaceInfo& inOther) const {
  // Only the device name is compared, so two infos for one device with different shown names or
  // addresses are equal. Another info type is never equal.
  auto* other = dynamic_cast<const CLibPCapInterfaceInfo*>(&inOther);
  return other != nullptr && other->mDeviceName == mDeviceName;
}

// The kind and hardware address are not written.
void CLibPCapInterfaceInfo::ToStream(LStream& ioStream) const {
  WriteShortText(ioStream, mDeviceName);
  WriteShortText(ioStream, mInfo.mName);
}

CInterface* CLibPCapInterfaceInfo::InterfaceFactory(const NetworkInterfaceInfoPtr&) {
  // The adapter, made with new, gets this info's authorization reference, which is created first
  // if there is none yet.
  return new CLibPCapInterface(mDeviceName, GetAuthorizationRef());
}

// One info per discovered record, in the order CreateUserVisibleInfoVector returns them.
std::vector<NetworkInterfaceInfoPtr> CLibPCapInterfaceInfo::Factory() {
  std::vector<NetworkInterfaceInfoPtr> result;
  for (const UserVisibleInfo& info : CreateUserVisibleInfoVector()) {
    result.push_back(std::make_shared<CLibPCapInterfaceInfo>(info));
  }
  return result;
}

AuthorizationRef CLibPCapInterfaceInfo::GetAuthorizationRef() {
  // Created once and reused until LockRights sets it back to null.
  if (mAuthorization == nullptr) {
    mAuthorization = FetchAuthorizationRef();
  }
  return mAuthorization;
}

AuthorizationRef CLibPCapInterfaceInfo::FetchAuthorizationRef() {
  AuthorizationRef ref = nullptr;
  // No rights are asked for here; a failing status is thrown as its code, and a null reference is
  // thrown as a null failure.
  OSStatus status = AuthorizationCreate(nullptr, kAuthorizationEmptyEnvironment,
                                        kAuthorizationFlagDefaults, &ref);
  if (status != noErr) {
    ThrowCode_(status);
  }
  if (ref == nullptr) {
    ULog4Cpp::ThrowNull("ref", PP_FAIL_WHERE__);
  }
  return ref;
}

OSStatus CLibPCapInterfaceInfo::UnlockRights(CLibPCapInterface::UIAllowed inAllowed) {
  // Forwards to the adapter class's static UnlockRights with this info's reference.
  return CLibPCapInterface::UnlockRights(inAllowed, GetAuthorizationRef());
}

void CLibPCapInterfaceInfo::LockRights() {
  if (mAuthorization != nullptr) {
    // kAuthorizationFlagDestroyRights also drops the rights the reference had gained.
    AuthorizationFree(mAuthorization, kAuthorizationFlagDestroyRights);
    mAuthorization = nullptr;
  }
}

std::optional<CLibPCapInterfaceInfo::UserVisibleInfo> CLibPCapInterfaceInfo::MakeUserVisibleInfo(
    const netif::SInterfaceEntry& inEntry) {
  // Entries that are not running, or have no name, give no record.
  if (!inEntry.running || inEntry.name.empty()) {
    return std::nullopt;
  }
  UserVisibleInfo info;
  info.mDevice = inEntry.name;
  // The kind is "Ethernet" even for wireless interfaces.
  info.mKind = "Ethernet";
  if (inEntry.hasMAC) {
    info.mMAC = inEntry.mac;
  }
  // The first match wins: "en0" is named built-in even when wireless. A PCI entry with slot "2"
  // and port "1" gives "PCI Ethernet Slot 2, Port 1". An unmatched "en3" gives "Ethernet Adapter
  // (en3)".
  if (info.mDevice == "en0") {
    info.mName = "Built-in Ethernet";
  } else if (inEntry.wireless) {
    info.mName = "Wireless Network Adapter";
  } else if (inEntry.bus == "pci") {
    info.mName = "PCI Ethernet";
    if (!inEntry.slot.empty()) {
      info.mName += " Slot " + inEntry.slot;
    }
    if (!inEntry.port.empty()) {
      info.mName += ", Port " + inEntry.port;
    }
  } else {
    info.mName = "Ethernet Adapter (" + info.mDevice + ")";
  }
  // The check spares building the string and hex dump when debug logging is off.
  if (gLibPCapInterfaceInfoLog->isDebugEnabled()) {
    gLibPCapInterfaceInfoLog->debug(" device=" + info.mDevice + " kind=" + info.mKind + " name=" + info.mName +
                " address=" + hexDump(info.mMAC.data(), 6, 16));
  }
  return info;
}

std::vector<CLibPCapInterfaceInfo::UserVisibleInfo>
CLibPCapInterfaceInfo::CreateUserVisibleInfoVector() {
  std::vector<UserVisibleInfo> result;
  for (const netif::SInterfaceEntry& entry : netif::ListEthernetInterfaces()) {
    if (std::optional<UserVisibleInfo> info = MakeUserVisibleInfo(entry)) {
      result.push_back(*info);
    }
  }
  return result;
}

// Uses the up flag, not running. With lo0 and en1 both up, en1 is returned; with only lo0 up, lo0
// is returned. Only the first loopback seen is remembered.
std::string CLibPCapInterfaceInfo::FetchDeviceName() {
  std::string loopback;
  for (const netif::SInterfaceEntry& entry : netif::ListEthernetInterfaces()) {
    if (!entry.up) {
      continue;
    }
    if (entry.hardwareType == netif::kHardwareLoopback) {
      if (loopback.empty()) {
        loopback = entry.name;
      }
      continue;
    }
    return entry.name;
  }
  if (!loopback.empty()) {
    return loopback;
  }
  const char* text = "no suitable device found";
  // Signalled, then thrown, so callers see a std::runtime_error.
  SignalText_(text);
  throw std::runtime_error(text);
}
