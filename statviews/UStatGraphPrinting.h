// Prints one pane of a statistics window (a graph with its frame, a chart with its
// legend) through the print dialog into the platform's PDF printing, the pane drawn at
// its window size on the first page.
#pragma once

class LPane;

namespace UStatGraphPrinting {

// False when there is nothing to print or the user cancelled the print dialog.
bool PrintPane(LPane* inPane);

}  // namespace UStatGraphPrinting
