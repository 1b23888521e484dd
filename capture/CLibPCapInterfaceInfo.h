// The description of one capture device, and the discovery of the capture devices.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "capture/CLibPCapInterface.h"
#include "capture/INetworkInterfaceInfo.h"
#include "platform/system/Authorization.h"
#include "platform/system/NetInterfaces.h"

class CLibPCapInterfaceInfo : public INetworkInterfaceInfo {
 public:
  static constexpr ClassIDT class_ID = 'ifPC';

  struct UserVisibleInfo {
    std::string mDevice;
    std::string mName;
    std::string mKind;
    std::array<UInt8, 6> mMAC{};
  };

  // The default capture device.
  CLibPCapInterfaceInfo();
  explicit CLibPCapInterfaceInfo(const std::string& inDeviceName);
  explicit CLibPCapInterfaceInfo(const UserVisibleInfo& inInfo);
  // Reads the device and its name as ToStream wrote them; a stream without data (the
  // old form) gives the default capture device with an empty name.
  explicit CLibPCapInterfaceInfo(LStream* inStream);
  CLibPCapInterfaceInfo(const CLibPCapInterfaceInfo& inOther) = default;
  CLibPCapInterfaceInfo& operator=(const CLibPCapInterfaceInfo& inOther) = default;
  ~CLibPCapInterfaceInfo() override = default;

  std::string GetDescription() const override;
  // "Capture from <device>", with the hardware address when it has one.
  std::string GetShortDescription() const override;
  std::string GetTypeString() const override { return "Network"; }
  std::string GetSlotString() const override { return mDeviceName; }
  std::string GetNameString() const override { return mInfo.mName; }
  AdditionalInfoResult AskAdditionalInfo(OpaqueWindowPtr*) override { return kInfoComplete; }
  AuthorizationState GetAuthorizationState() override;
  void SetAuthorizationState(AuthorizationState inNewState) override;
  bool equals(const INetworkInterfaceInfo& inOther) const override;
  // The device name and the name shown, each as a length byte and its characters.
  void ToStream(LStream& ioStream) const override;
  ClassIDT GetClassID() const override { return class_ID; }
  CInterface* InterfaceFactory(const NetworkInterfaceInfoPtr& inSelf) override;

  const UserVisibleInfo& GetUserVisibleInfo() const { return mInfo; }

  static std::vector<NetworkInterfaceInfoPtr> Factory();
  AuthorizationRef GetAuthorizationRef();
  static AuthorizationRef FetchAuthorizationRef();
  OSStatus UnlockRights(CLibPCapInterface::UIAllowed inAllowed);
  void LockRights();

  // Discovery: one record per usable interface, in name order.
  static std::vector<UserVisibleInfo> CreateUserVisibleInfoVector();
  // The record of one interface, or nothing when it is not usable (no active medium or
  // no name).
  static std::optional<UserVisibleInfo> MakeUserVisibleInfo(const netif::SInterfaceEntry& inEntry);
  // The first running interface that is not the loopback, else the loopback; throws
  // std::runtime_error when there is none.
  static std::string FetchDeviceName();

 private:
  std::string mDeviceName;
  // Shared by copies; freed only by LockRights.
  AuthorizationRef mAuthorization = nullptr;
  UserVisibleInfo mInfo;
};
