// The host style's standard icons, rendered as pixels for the Icon Services.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

enum class StandardIcon { Locked, Unlocked, Folder, Document, Application, Computer, Caution, Note, Stop, Trash };

// The icon at size × size pixels, 0xAARRGGBB row after row (alpha 0: not drawn). Icons
// the style has no picture for (the locks) are painted here in its text colour.
std::vector<std::uint32_t> RenderStandardIcon(StandardIcon icon, int size);

}  // namespace host
