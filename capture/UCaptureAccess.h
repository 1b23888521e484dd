// What live capture needs from the system, and the text that tells the user how to give
// it: the capture tool file carries cap_net_raw and cap_net_admin (permitted and
// effective), or the program runs as root.
#pragma once

#include <string>
#include <vector>

namespace UCaptureAccess {

// The capabilities of the two that the file lacks (read from its security.capability
// attribute), in the order cap_net_raw, cap_net_admin; both when the file cannot be read.
std::vector<std::string> MissingCapabilities(const std::string& inToolPath);

// The alert text: the capabilities missing from the tool at inToolPath, the setcap
// command for that path, and that running as root works as well.
std::string MissingRightsText(const std::string& inToolPath);
// The same for the tool the program starts.
std::string MissingRightsText();

}  // namespace UCaptureAccess
