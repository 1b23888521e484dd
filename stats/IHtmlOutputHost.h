// What the HTML report needs of the program around it: the global statistics, names,
// the message log, the preferences, the hub's window commands, and the rows of the
// global node and protocol statistics lists as they are shown. The setup hub
// implements it.
#pragma once

#include <vector>

#include "platform/powerplant/PPTypes.h"
#include "platform/toolbox/MacTypes.h"

class CStatContext;
class IStatNameTable;
class IStatPrefsStore;

// One row of the node statistics list, in the list's row order. The counts are the
// row's cached ones plus, for a row that has children and is collapsed, those of its
// direct children: the figures the list shows.
struct SHtmlNodeRow {
  UInt32 fStatIndex;  // record of CNodeStats
  UInt16 fDepth;      // tree depth of the row
  UInt64 fPacketsSent;
  UInt64 fPacketsReceived;
  UInt64 fBytesSent;
  UInt64 fBytesReceived;
};

// One row of the protocol statistics list: its own figures when it has children and is
// expanded, else those of its whole branch.
struct SHtmlProtocolRow {
  UInt32 fStatIndex;  // record of CProtocolStats
  UInt16 fDepth;
  UInt64 fBytes;
  UInt64 fPackets;
};

enum class EHtmlListState {
  kWindowClosed,  // the statistics window is not open
  kListMissing,   // the window is open but holds no such list
  kListFound,
};

class IHtmlOutputHost {
 public:
  // Window IDs of the global node and protocol statistics windows.
  static constexpr SInt16 kNodeStatsWindow = 6200;
  static constexpr SInt16 kProtocolStatsWindow = 6300;
  // Hub commands that open them.
  static constexpr CommandT cmd_NodeStatistics = 62000;
  static constexpr CommandT cmd_ProtocolStatistics = 63000;

  // The global statistics context; null while there is none.
  virtual CStatContext* GetStatContext() = 0;
  virtual IStatNameTable* GetNameTable() = 0;
  // Null while there is no preferences store.
  virtual IStatPrefsStore* GetPrefsStore() = 0;
  // An entry of the message log; severity 0 to 3.
  virtual void LogMessage(const char* brief, const char* detail, UInt8 severity) = 0;
  virtual Boolean ObeyCommand(CommandT command, void* param) = 0;
  virtual bool IsStatisticsWindowOpen(SInt16 windowID) = 0;
  virtual EHtmlListState GetNodeStatRows(std::vector<SHtmlNodeRow>& rows) = 0;
  virtual EHtmlListState GetProtocolStatRows(std::vector<SHtmlProtocolRow>& rows) = 0;

 protected:
  ~IHtmlOutputHost() = default;
};
