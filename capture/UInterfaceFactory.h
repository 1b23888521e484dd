// The list of adapter descriptions, adapters made from descriptions, and the stream form
// of a description: 'objd', a u32 byte count, the class ID and the description's own
// data, then 'end.'.
#pragma once

#include <vector>

#include "capture/INetworkInterfaceInfo.h"

class UInterfaceFactory {
 public:
  // None, file, then one per capture device in discovery order; new every call.
  static std::vector<NetworkInterfaceInfoPtr> GetInterfaceInfoVector();
  // FinishCreate and Open run on the new adapter; null for the none description.
  static CInterface* CreateInterface(const NetworkInterfaceInfoPtr& inInterfaceInfo);
  static void InfoToStream(const NetworkInterfaceInfoPtr& inInterfaceInfo, LStream& ioStream);
  // Empty for a class that is not registered. Each kind reads
  // no more than its own data: the old form without data reads too.
  static NetworkInterfaceInfoPtr InfoFromStream(LStream& ioStream);
  // Registers the stream constructors of the live ('ifPC'), file ('ifFL') and none ('ifNO')
  // kinds.
  static void RegisterClasses();
};
