// What the filter windows use of the application above them: the recent-addresses list
// and the protocol information window. The application installs them; without them the
// recent-address popups hold only their fixed items and the info item does nothing.
// The address chooser is the name table's own (INameTableUI).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/toolbox/MacTypes.h"

struct SFilterWindowServices {
  // The recent addresses, most recent first; unset: no list.
  std::function<std::vector<std::string>()> recentAddresses;
  // Puts a name at the top of the recent-addresses list.
  std::function<void(const std::string&)> addRecentAddress;
  // The protocol information window for one Tierkey ID.
  std::function<void(UInt16)> showProtocolInfo;
};

namespace FilterWindows {
SFilterWindowServices& Services();
}  // namespace FilterWindows
