// The "no adapter" choice: it creates no adapter. Its stream form holds no data.
#pragma once

#include "capture/INetworkInterfaceInfo.h"

class CNoneInterfaceInfo : public INetworkInterfaceInfo {
 public:
  static constexpr ClassIDT class_ID = 'ifNO';

  CNoneInterfaceInfo() = default;
  // From its stream form (read by the class registry); the stream is not read.
  explicit CNoneInterfaceInfo(LStream*) {}

  std::string GetDescription() const override;
  std::string GetShortDescription() const override { return "Capture nothing"; }
  std::string GetTypeString() const override { return "None"; }
  std::string GetSlotString() const override { return {}; }
  std::string GetNameString() const override { return {}; }
  AdditionalInfoResult AskAdditionalInfo(OpaqueWindowPtr*) override { return kInfoComplete; }
  AuthorizationState GetAuthorizationState() override { return kNoAuthorizationNeeded; }
  void SetAuthorizationState(AuthorizationState) override {}
  bool equals(const INetworkInterfaceInfo& inOther) const override;
  void ToStream(LStream&) const override {}
  ClassIDT GetClassID() const override { return class_ID; }
  CInterface* InterfaceFactory(const NetworkInterfaceInfoPtr&) override { return nullptr; }
};
