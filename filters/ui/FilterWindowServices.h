// What the filter windows use of the application above them: the recent-addresses list,
// the protocol information window and the name table's address chooser. The application
// installs them; without them the recent-address popups hold only their fixed items and
// the info and choose items do nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/toolbox/MacTypes.h"

class CMediaSpec;

struct SFilterWindowServices {
  // The recent addresses, most recent first; unset: no list.
  std::function<std::vector<std::string>()> recentAddresses;
  // Puts a name at the top of the recent-addresses list.
  std::function<void(const std::string&)> addRecentAddress;
  // The protocol information window for one Tierkey ID.
  std::function<void(UInt16)> showProtocolInfo;
  // Lets the user pick an address of the name table; false when cancelled.
  std::function<bool(CMediaSpec&)> chooseAddress;
};

namespace FilterWindows {
SFilterWindowServices& Services();
}  // namespace FilterWindows
