// Registration of the statistics list classes (node, protocol and conversation lists
// and views, the details window's pane and lists), and the rows of the global node and
// protocol statistics windows for the HTML report.
#pragma once

#include <vector>

#include "stats/IHtmlOutputHost.h"

class LWindow;

namespace StatListsRegistry {

void RegisterClasses();

// The rows of the node (protocol) list that a statistics window holds at pane 200 (300);
// kWindowClosed for a null window, kListMissing when it holds no such list.
EHtmlListState GetNodeRows(LWindow* inWindow, std::vector<SHtmlNodeRow>& outRows);
EHtmlListState GetProtocolRows(LWindow* inWindow, std::vector<SHtmlProtocolRow>& outRows);

}  // namespace StatListsRegistry
