/*
 * Supplies the no-adapter choice's description and equality; any two such choices are equal.
 */
#include "capture/CNoneInterfaceInfo.h"

std::string CNoneInterfaceInfo::GetDescription() const {
  return "Use this adapter to select no adapter.";
}

bool CNoneInterfaceInfo::equals(const INetworkInterfaceInfo& inOther) const {
  return dynamic_cast<const CNoneInterfaceInfo*>(&inOther) != nullptr;
}
