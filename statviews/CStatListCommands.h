// The parts of the statistics list commands that the node, protocol and conversation
// lists share: the command codes, the make-filter loop, the select-related filter, the
// alerts, and the collection of entities without repeats.
#pragma once

#include <string>
#include <vector>

#include "packets/MediaSpec.h"
#include "platform/powerplant/PPTypes.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/toolbox/MacTypes.h"

class CFilterNode;
class LCommander;

namespace StatListCommands {

constexpr CommandT cmd_ShowNames = FOUR_CHAR_CODE("ANam");
constexpr CommandT cmd_Details = FOUR_CHAR_CODE("Dtls");
constexpr CommandT cmd_MakeFilter = FOUR_CHAR_CODE("FAdd");
constexpr CommandT cmd_AddName = FOUR_CHAR_CODE("NAdd");
constexpr CommandT cmd_ResolveNames = FOUR_CHAR_CODE("NRes");
constexpr CommandT cmd_ProtocolInfo = FOUR_CHAR_CODE("PInf");
constexpr CommandT cmd_SelectRelated = FOUR_CHAR_CODE("SelR");
constexpr CommandT cmd_SaveStatistics = FOUR_CHAR_CODE("SSel");
constexpr CommandT cmd_ColorSource = FOUR_CHAR_CODE("CSrc");
constexpr CommandT cmd_ColorDestination = FOUR_CHAR_CODE("CDes");
constexpr CommandT cmd_ColorProtocol = FOUR_CHAR_CODE("CPro");
constexpr CommandT cmd_ColorIndex = FOUR_CHAR_CODE("CInd");
constexpr CommandT cmd_ColorNone = FOUR_CHAR_CODE("CNon");
constexpr CommandT cmd_NameDisplay = FOUR_CHAR_CODE("NDis");
constexpr CommandT cmd_ProtocolColumn = FOUR_CHAR_CODE("PCol");
// Sent up the commander chain with a CFilter*: select the packets it accepts.
constexpr CommandT cmd_DoSelectRelated = FOUR_CHAR_CODE("DoSR");

constexpr UInt16 kCheckMark = 18;
constexpr UInt16 kDiamondMark = 19;

// One filter's parties; a party of type 0 is absent.
struct SFilterParties {
  CMediaSpec address1;
  CMediaSpec address2;
  CMediaSpec protocol;
  bool bothWays = true;
};

// Item of a string list as text.
std::string ListText(SInt16 inListID, SInt16 inItem);
// Copies item inItem of STR# inListID into the menu item text when the item exists.
void SetItemText(Str255 outName, SInt16 inListID, SInt16 inItem);
// The "save statistics" alert: saving is not available.
void ShowSaveUnavailable();
// Asks before making more than 10 filters; false when the user cancels.
bool ConfirmMakeFilters(SInt32 inSelectedCount);
// One filter per element through the current filter manager, each opened in the filter
// dialog and deleted again unless the dialog ends with OK. Nothing without a manager.
// The IDs of the filters kept.
std::vector<UInt16> MakeFilters(const std::vector<SFilterParties>& inParties);
// Builds "Untitled Filter" of the nodes (each further node an or-child of the one
// before; the filter owns them) and sends "DoSR" with it from the commander.
void SelectRelated(LCommander& inFrom, const std::vector<CFilterNode*>& inNodes);
// Whether "DoSR" is enabled up the chain from the commander.
bool CanSelectRelated(LCommander& inFrom);

}  // namespace StatListCommands
