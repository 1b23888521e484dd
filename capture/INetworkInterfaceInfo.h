// Adapter descriptions: what the user chooses in the adapter chooser and what the setup
// hub remembers. A description shows its texts, manages the authorization its adapter
// needs, asks for anything more it needs, streams itself and creates its adapter.
#pragma once

#include <memory>
#include <string>

#include "platform/powerplant/PPTypes.h"
#include "platform/toolbox/MacTypes.h"

class CInterface;
class LStream;
struct OpaqueWindowPtr;

class INetworkInterfaceInfo;
using NetworkInterfaceInfoPtr = std::shared_ptr<INetworkInterfaceInfo>;

class INetworkInterfaceInfo {
 public:
  using AuthorizationState = UInt8;
  enum : AuthorizationState { kLocked = 0, kUnlocked = 1, kNoAuthorizationNeeded = 2 };
  using AdditionalInfoResult = UInt8;
  enum : AdditionalInfoResult { kInfoComplete = 0, kInfoSheetOpened = 3 };

  virtual ~INetworkInterfaceInfo() = default;

  virtual std::string GetDescription() const = 0;
  // A few words that tell this entry from the others in a list (the description itself
  // is a sentence shared by every entry of a kind).
  virtual std::string GetShortDescription() const { return GetDescription(); }
  virtual std::string GetTypeString() const = 0;
  virtual std::string GetSlotString() const = 0;
  virtual std::string GetNameString() const = 0;
  // Asks for what the description still needs; inParentWindow (a WindowRef) is the window
  // the description was chosen in, for a sheet on it.
  virtual AdditionalInfoResult AskAdditionalInfo(OpaqueWindowPtr* inParentWindow) = 0;
  virtual AuthorizationState GetAuthorizationState() = 0;
  virtual void SetAuthorizationState(AuthorizationState inNewState) = 0;
  virtual bool equals(const INetworkInterfaceInfo& inOther) const = 0;
  // The description's own data; the stream constructor of the kind reads it back.
  virtual void ToStream(LStream& ioStream) const = 0;
  virtual ClassIDT GetClassID() const = 0;
  // A new adapter owned by the caller, or null.
  virtual CInterface* InterfaceFactory(const NetworkInterfaceInfoPtr& inSelf) = 0;
};
