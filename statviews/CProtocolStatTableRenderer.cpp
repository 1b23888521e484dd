/*
 * Builds the protocol table's columns, names, cell text and drawing, shared by the list and its
 * renderer. SetEntry captures a row's counts, name, colour and total, and DrawCell then draws each
 * cell from that capture. CellString gives the same figures as text. CProtocolEntry::GetValues
 * decides whether a row stands for itself or for its whole collapsed branch. FitProtocolColumn
 * gives the protocol column whatever width the other columns leave free.
 */
#include "statviews/CProtocolStatTableRenderer.h"

#include <algorithm>

#include "foundation/ULog4Cpp.h"
#include "foundation/Win32.h"
#include "packets/Tkyr.h"
#include "platform/hitoolbox/DataBrowser.h"
#include "stats/CEntityTable.h"
#include "statviews/CStatNameCache.h"
#include "ui/CTableHeader.h"
#include "ui/UKitchenSink.h"

CProtocolStatTableRenderer::~CProtocolStatTableRenderer() = default;

const std::vector<CTreeTable::ColumnInfo>& CProtocolStatTableRenderer::GetColumnInfoVector() {
  using Info = CTableView::ColumnDefaultInfo;
  // Built once on first call and shared by every list.
  static const std::vector<CTreeTable::ColumnInfo> columns = {
      {Info(0, 60, 32767, 280, 18, 0x50000), "Protocol"},
      {Info(1, 60, 32767, 110, 0, 0x70000), "Percentage"},
      {Info(0, 60, 32767, 104, 0, 0x70000), "Bytes"},
      {Info(0, 60, 32767, 80, 0, 0x70000), "Packets"},
  };
  return columns;
}

void CProtocolStatTableRenderer::FitProtocolColumn(CTableView& ioList) {
  CTableHeader* header = ioList.GetTableHeader();
  ControlRef control = header != nullptr ? header->GetMacControl() : nullptr;
  if (control == nullptr) return;
  const DataBrowserTableViewColumnID protocol = CTableView::ColumnToPropertyID(item_Protocol);
  SInt32 others = 0;
  UInt16 current = 0;
  // Sums the widths of the other columns and notes the protocol column's current width.
  for (const CTableHeader::ColumnInfo& column : header->CreateColumnInfoVector()) {
    if (column.mPropertyID == protocol) {
      current = column.mWidth;
    } else {
      others += column.mWidth;
    }
  }
  SDimension16 frame;
  ioList.GetFrameSize(frame);
  // Takes the frame width left after the other columns, with the protocol column's default width
  // as the floor. For example, a frame of 700 with 294 taken by the others gives 406.
  const SInt32 wanted =
      std::clamp<SInt32>(frame.width - others, GetColumnInfoVector()[0].mDefaultWidth, 32767);
  // A current width of 0 means the header has no protocol column.
  if (current == 0 || wanted == current) return;
  if (SetDataBrowserTableViewNamedColumnWidth(control, protocol, UInt16(wanted)) == noErr) {
    ioList.LayoutChanged();
  }
}

std::string CProtocolStatTableRenderer::DisplayName(CStatNameCache& inNames, UInt32 inEntity, UInt32* outColor) {
  const CStatNameCache::Entry& entry = inNames.Get(inEntity);
  // A Tierkey protocol shows its hierarchical name and colour from the Tierkey tables. Any other
  // protocol uses the cached name and colour.
  if (entry.readable && entry.spec.fType == kMediaSpecType_Tierkey) {
    const UInt16 id = CEntityTable::GetTierkeyID(entry.spec);
    char name[256] = {};
    UTierkeyUtils::GetHierarchicalName(id, name);
    if (outColor != nullptr) *outColor = UTierkeyUtils::GetColor(id);
    return name;
  }
  if (outColor != nullptr) *outColor = entry.color;
  return entry.name;
}

std::string CProtocolStatTableRenderer::CellString(const CProtocolEntry& inEntry, UInt8 inColumnID,
                                                   CStatNameCache& inNames, UInt64 inTotal, bool inWithShare) {
  UInt64 bytes = 0;
  UInt64 packets = 0;
  switch (inColumnID) {
    case item_Protocol:
      return DisplayName(inNames, inEntry.mProtocol, nullptr);
    case item_Util:
      if (!inWithShare) return "";
      inEntry.GetValues(bytes, packets, false);
      // The share is truncated to a whole percent, so 250 bytes of 1000 gives "25%". A zero total
      // gives "0%".
      return std::to_string(inTotal == 0 ? 0ull : (unsigned long long)(100.0 * double(bytes) / double(inTotal))) + "%";
    case item_Bytes:
      inEntry.GetValues(bytes, packets, false);
      return std::to_string(bytes);
    case item_Packets:
      inEntry.GetValues(bytes, packets, false);
      return std::to_string(packets);
    default:
      return "";
  }
}

void CProtocolStatTableRenderer::SetEntry(CProtocolEntry& inEntry, CStatNameCache& inNames, UInt64 inTotal) {
  inEntry.GetValues(mBytes, mPackets, false);
  UInt32 color = 0;
  mName = DisplayName(inNames, inEntry.mProtocol, &color);
  ColorRefToRGB(color, &mColor);
  mTreeListItem = &inEntry;
  mTotal = inTotal;
}

void CProtocolStatTableRenderer::DrawCell(CTableView& inTable, long inRow, UInt8 inColumnID, const Rect& inCellRect,
                                          bool) {
  auto* tree = dynamic_cast<CTreeTable*>(&inTable);
  ThrowIfNull_(tree);
  switch (inColumnID) {
    case item_Protocol: {
      ThrowIfNull_(mTreeListItem);
      Rect text = inCellRect;
      // The text is indented by the row's depth in the tree.
      text.left = SInt16(text.left + tree->CalcIndent(*mTreeListItem));
      text.top = SInt16(text.top + 1);
      tree->TextBox(mName, mColor, text, 0, nullptr);
      tree->DrawTriangle(inRow, inCellRect);
      break;
    }
    case item_Util: {
      Rect bar = inCellRect;
      bar.top = SInt16(bar.top + 1);
      bar.bottom = SInt16(bar.bottom - 1);
      // The bar shows the row's bytes (its branch's, when collapsed) against the last total.
      UKitchenSink::DrawPercentGraph(nullptr, bar, mBytes, mTotal, mColor, tree->IsPrinting());
      break;
    }
    case item_Bytes:
    case item_Packets: {
      Rect text = inCellRect;
      text.top = SInt16(text.top + 1);
      tree->TextBox(std::to_string(inColumnID == item_Bytes ? mBytes : mPackets), mColor, text, -1, nullptr);
      break;
    }
    default:
      break;
  }
}

CProtocolEntry::~CProtocolEntry() = default;

void CProtocolEntry::GetValues(UInt64& outBytes, UInt64& outPackets, bool inAll) const {
  outBytes = mBytes;
  outPackets = mPackets;
  // A row adds its children when asked for everything or when it is collapsed. Each child is asked
  // with true, so the whole subtree is summed. For example, a parent with 100 bytes and children
  // with 40 and 60 gives 200 collapsed and 100 expanded.
  if (TestFlag(kHasChildren) && (inAll || !TestFlag(kExpanded))) {
    for (CTreeListItem* child = GetChild(); child != nullptr; child = child->GetSibling()) {
      UInt64 bytes = 0;
      UInt64 packets = 0;
      static_cast<const CProtocolEntry*>(child)->GetValues(bytes, packets, true);
      outBytes += bytes;
      outPackets += packets;
    }
  }
}
