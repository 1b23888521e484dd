// The four columns of the protocol trees (the protocol statistics list and the details
// window's protocol tree) and their cell drawing and text from one row's figures; each
// list's renderer fills the figures in StartRow. CProtocolEntry is a row of either tree.
#pragma once

#include <string>
#include <vector>

#include "platform/toolbox/MacTypes.h"
#include "ui/CTableView.h"
#include "ui/CTreeListItem.h"
#include "ui/CTreeTable.h"

class CProtocolEntry;
class CStatNameCache;

class CProtocolStatTableRenderer : public CTableView::ITableRenderer {
 public:
  enum ColumnID : UInt8 { item_Protocol = 1, item_Util = 2, item_Bytes = 3, item_Packets = 4 };

  CProtocolStatTableRenderer() = default;
  ~CProtocolStatTableRenderer() override;

  // The table must be a CTreeTable ("tree").
  void DrawCell(CTableView& inTable, long inRow, UInt8 inColumnID, const Rect& inCellRect, bool inSelected) override;

  static const std::vector<CTreeTable::ColumnInfo>& GetColumnInfoVector();
  // Widens the protocol column so that the columns reach the list's right edge (never
  // below its default width): long protocol names show whole, and no blank strip is left.
  static void FitProtocolColumn(CTableView& ioList);
  // The shown name and colour of a protocol entity (hierarchical for a Tierkey ID).
  static std::string DisplayName(CStatNameCache& inNames, UInt32 inEntity, UInt32* outColor);
  // The text of a cell: name, "n%" of inTotal (empty without a share column), bytes, packets.
  static std::string CellString(const CProtocolEntry& inEntry, UInt8 inColumnID, CStatNameCache& inNames,
                                UInt64 inTotal, bool inWithShare);

  // The row about to be drawn: its figures, name and colour, its share of inTotal.
  void SetEntry(CProtocolEntry& inEntry, CStatNameCache& inNames, UInt64 inTotal);

  CTreeListItem* mTreeListItem = nullptr;
  RGBColor mColor{0, 0, 0};
  std::string mName;
  UInt64 mBytes = 0;
  UInt64 mTotal = 0;
  UInt64 mPackets = 0;
};

// A protocol of a protocol tree: its own bytes and packets.
class CProtocolEntry : public CTreeListItem {
 public:
  explicit CProtocolEntry(UInt32 inEntity) : mProtocol(inEntity) {}
  ~CProtocolEntry() override;

  // Its own figures, plus those of every child's whole subtree when all is set or the
  // entry is collapsed.
  void GetValues(UInt64& outBytes, UInt64& outPackets, bool inAll) const;

  UInt64 mBytes = 0;
  UInt64 mPackets = 0;
  UInt32 mProtocol;
};
