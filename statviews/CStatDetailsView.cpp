/*
 * Builds the statistics details window pane. OpenWindow creates the window and hands up to three
 * entities to SetContext. SetContext sorts them into two address slots and one protocol slot,
 * keeps their media values, wires the two lists, their headers, the divider and the refresh
 * button, titles the window and runs CalculateStats. CalculateStats walks the conversation records
 * that match the slots, sums packets, bytes and packet-size extremes into the panes, and feeds
 * both lists; with no address, the totals come from the protocol records instead. ListenToMessage
 * marks the indexes stale on a context reset, opens narrower details windows on double-clicks, and
 * recalculates on refresh.
 */
#include "statviews/CStatDetailsView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/IQuibSetup.h"
#include "foundation/ULog4Cpp.h"
#include "names/CNameTable.h"
#include "platform/powerplant/LStream.h"
#include "platform/ppgui/LControl.h"
#include "platform/ppgui/LPopupButton.h"
#include "platform/ppgui/LWindow.h"
#include "stats/CConversationStats.h"
#include "stats/CEntityTable.h"
#include "stats/CProtocolStats.h"
#include "stats/CStatContext.h"
#include "stats/CTupleTable.h"
#include "statviews/CDetailNodeListView.h"
#include "statviews/CDetailProtocolListView.h"
#include "statviews/CProtocolStatTableRenderer.h"
#include "statviews/CStatListCommands.h"
#include "ui/CDividerPane.h"
#include "ui/CTableHeader.h"
#include "ui/UKitchenSink.h"

// Reads the twelve pane IDs in stream order. The entity slots start at kIndex_Invalid so
// SetContext and CalculateStats can tell which slots were filled.
CStatDetailsView::CStatDetailsView(LStream* inStream)
    : LView(inStream),
      mFirstAddress(CEntityTable::kIndex_Invalid),
      mSecondAddress(CEntityTable::kIndex_Invalid),
      mProtocol(CEntityTable::kIndex_Invalid) {
  *inStream >> mNodeListID >> mProtocolListID >> mNodeHeaderID >> mProtocolHeaderID >> mPacketsID >> mBytesID >>
      mRateID >> mLargestID >> mSmallestID >> mAverageID >> mDividerID >> mRefreshID;
}

CStatDetailsView::~CStatDetailsView() = default;

LWindow* CStatDetailsView::OpenWindow(LCommander* inSuper, IQuibSetup* inSetup, CStatContext* inContext,
                                      UInt32 inEntity1, UInt32 inEntity2, UInt32 inEntity3) {
  // A failed creation throws. If pane 100 is not a CStatDetailsView, the window is still shown,
  // without figures.
  LWindow* theWindow = LWindow::CreateWindow(kWindowID, inSuper);
  ThrowIfNull_(theWindow);
  UKitchenSink::DuckTheDock(*theWindow);
  if (auto* view = dynamic_cast<CStatDetailsView*>(theWindow->FindPaneByID(kViewPane))) {
    view->SetContext(inSetup, inContext, inEntity1, inEntity2, inEntity3);
  }
  theWindow->Show();
  return theWindow;
}

CDetailNodeListView* CStatDetailsView::GetNodeList() const {
  // The pane is looked up through a non-const this. The result is null when the ID is missing or
  // the pane is of another class.
  return dynamic_cast<CDetailNodeListView*>(const_cast<CStatDetailsView*>(this)->FindPaneByID(mNodeListID));
}

CDetailProtocolListView* CStatDetailsView::GetProtocolList() const {
  return dynamic_cast<CDetailProtocolListView*>(const_cast<CStatDetailsView*>(this)->FindPaneByID(mProtocolListID));
}

void CStatDetailsView::SetContext(IQuibSetup* inSetup, CStatContext* inContext, UInt32 inEntity1, UInt32 inEntity2,
                                  UInt32 inEntity3) {
  // Both pointers are stored before the check, so a null argument still replaces earlier values
  // before the early return.
  mSetup = inSetup;
  mContext = inContext;
  if (mSetup == nullptr || mContext == nullptr) {
    SignalText_("CStatDetailsView::SetContext - Invalid parameter");
    return;
  }
  mConversationStats = mContext->GetConversationStats();
  mEntityTable = mContext->GetEntityTable();
  mTupleTable = mContext->GetTupleTable();
  // A reset empties the tables the figures came from.
  mContext->AddListener(this);

  // classOf yields 0 for kIndex_Invalid or a failed lookup. So entity 1 must be a real protocol or
  // address, while entities 2 and 3 may be absent (case 0); any other class ends setup.
  const auto classOf = [this](UInt32 inEntity) -> UInt8 {
    CMediaSpec spec;
    if (inEntity == CEntityTable::kIndex_Invalid ||
        mEntityTable->IndexToEntity(inEntity, spec) != CEntityTable::err_None) {
      return 0;
    }
    return spec.fClass;
  };
  // Every early return below leaves the slots partly filled and the lists unwired, and no figures
  // are calculated.
  switch (classOf(inEntity1)) {
    case kMediaSpecClass_Protocol: mProtocol = inEntity1; break;
    case kMediaSpecClass_Address: mFirstAddress = inEntity1; break;
    default:
      SignalText_("CStatDetailsView::SetContext - no valid entities specified");
      return;
  }
  // A second address takes the first free address slot. For example, (P, A, B) gives mProtocol=P,
  // mFirstAddress=A, mSecondAddress=B, and (A, B, P) gives the same result.
  switch (classOf(inEntity2)) {
    case kMediaSpecClass_Protocol:
      if (mProtocol != CEntityTable::kIndex_Invalid) {
        SignalText_("CStatDetailsView::SetContext - protocol entity specified twice");
        return;
      }
      mProtocol = inEntity2;
      break;
    case kMediaSpecClass_Address:
      (mFirstAddress == CEntityTable::kIndex_Invalid ? mFirstAddress : mSecondAddress) = inEntity2;
      break;
    case 0: break;
    default:
      SignalText_("CStatDetailsView::SetContext - Invalid second entity");
      return;
  }
  // A third address is accepted only while an address slot is free, so three addresses end setup.
  switch (classOf(inEntity3)) {
    case kMediaSpecClass_Protocol:
      if (mProtocol != CEntityTable::kIndex_Invalid) {
        SignalText_("CStatDetailsView::SetContext - protocol entity specified twice");
        return;
      }
      mProtocol = inEntity3;
      break;
    case kMediaSpecClass_Address:
      if (mFirstAddress == CEntityTable::kIndex_Invalid) {
        mFirstAddress = inEntity3;
      } else if (mSecondAddress == CEntityTable::kIndex_Invalid) {
        mSecondAddress = inEntity3;
      } else {
        SignalText_("CStatDetailsView::SetContext - address entity specified three times");
        return;
      }
      break;
    case 0: break;
    default:
      SignalText_("CStatDetailsView::SetContext - Invalid third entity");
      return;
  }

  // The media values of the filled slots are kept so a refresh after a reset can find the parties
  // under their new indexes; the lookup's result is ignored here.
  const auto keep = [this](UInt32 inEntity, CMediaSpec& outSpec) {
    if (inEntity != CEntityTable::kIndex_Invalid) mEntityTable->IndexToEntity(inEntity, outSpec);
  };
  keep(mFirstAddress, mFirstSpec);
  keep(mSecondAddress, mSecondSpec);
  keep(mProtocol, mProtocolSpec);

  // A missing divider only signals; the lists are still set up, just without joining the divider.
  auto* divider = dynamic_cast<CDividerPane*>(FindPaneByID(mDividerID));
  if (divider == nullptr) {
    SignalText_("CStatDetailsView::SetContext - node divider pane ID invalid");
  }
  CNameTable* names = mSetup->GetNameTable();
  CDetailNodeListView* nodeList = GetNodeList();
  // Both lists and both headers are required; a missing one throws.
  ThrowIfNull_(nodeList);
  {
    auto* tableHeader = dynamic_cast<CTableHeader*>(FindPaneByID(mNodeHeaderID));
    ThrowIfNull_(tableHeader);
    if (divider != nullptr && tableHeader->GetSuperView() != nullptr) {
      // The node header's enclosing view becomes the divider's top-left side, and the protocol
      // header's becomes the bottom-right side.
      divider->AddTopLeftPane(tableHeader->GetSuperView(), 1);
    }
    nodeList->SetContext(mEntityTable, names);
    nodeList->AddListener(this);
    nodeList->SetTableHeader(tableHeader);
    tableHeader->SetSortOrder(CTableView::ColumnToPropertyID(1), 1);
    // The double-click messages are kept so ListenToMessage can tell which list spoke. A value of
    // 0 never matches there.
    mNodeDoubleClickMessage = SInt32(nodeList->GetDoubleClickMessage());
  }
  CDetailProtocolListView* protocolList = GetProtocolList();
  ThrowIfNull_(protocolList);
  {
    auto* tableHeader = dynamic_cast<CTableHeader*>(FindPaneByID(mProtocolHeaderID));
    ThrowIfNull_(tableHeader);
    if (divider != nullptr && tableHeader->GetSuperView() != nullptr) {
      divider->AddBotRightPane(tableHeader->GetSuperView(), 1);
    }
    protocolList->SetContext(mEntityTable, names);
    protocolList->AddListener(this);
    protocolList->SetTableHeader(tableHeader);
    // The protocol column is fitted before the first sort order is set.
    CProtocolStatTableRenderer::FitProtocolColumn(*protocolList);
    tableHeader->SetSortOrder(CTableView::ColumnToPropertyID(1), 1);
    mProtocolDoubleClickMessage = SInt32(protocolList->GetDoubleClickMessage());
  }
  // A missing refresh button only signals; mRefreshMessage then stays 0 and refresh is never
  // matched.
  auto* refreshButton = dynamic_cast<LControl*>(FindPaneByID(mRefreshID));
  if (refreshButton == nullptr) {
    SignalText_("!(refreshButton != 0)");
  } else {
    refreshButton->AddListener(this);
    mRefreshMessage = SInt32(refreshButton->GetValueMessage());
  }
  // The sort popup may be absent; a null from the cast is passed on as is.
  nodeList->SetSortMenu(dynamic_cast<LPopupButton*>(FindPaneByID(kSortPopupPane)));

  const std::string title = GetTitle();
  // The loop climbs to the topmost view, which carries the window's title.
  LView* window = this;
  while (window->GetSuperView() != nullptr) window = window->GetSuperView();
  Str255 descriptor;
  // The title is made into a Pascal string: a length byte, capped at 255, followed by that many
  // bytes.
  descriptor[0] = UInt8(std::min<std::size_t>(title.size(), 255));
  std::memcpy(descriptor + 1, title.data(), descriptor[0]);
  window->SetDescriptor(descriptor);
  // Figures are calculated only after both lists are wired, because CalculateStats fetches them by
  // ID.
  CalculateStats();
}

// Builds the title from the slots. For example, A, B and P give "Details for A <-> B over P", and
// P alone gives "Details for P". A name whose lookup fails adds "".
std::string CStatDetailsView::GetTitle() const {
  const auto nameOf = [this](UInt32 inEntity) -> std::string {
    CMediaSpec spec;
    CNameTable* names = mSetup != nullptr ? mSetup->GetNameTable() : nullptr;
    if (names == nullptr || mEntityTable == nullptr ||
        mEntityTable->IndexToEntity(inEntity, spec) != CEntityTable::err_None) {
      return "";
    }
    // The buffer is zeroed so a name table that writes nothing yields an empty name.
    char name[CNameTable::kNameBufferSize] = {};
    names->SpecToNameWithPrefix(spec, name);
    return name;
  };
  std::string title = "Details for ";
  if (mFirstAddress != CEntityTable::kIndex_Invalid) title += nameOf(mFirstAddress);
  if (mSecondAddress != CEntityTable::kIndex_Invalid) title += " <-> " + nameOf(mSecondAddress);
  if (mProtocol != CEntityTable::kIndex_Invalid) {
    if (mFirstAddress != CEntityTable::kIndex_Invalid) title += " over ";
    title += nameOf(mProtocol);
  }
  return title.substr(0, 255);
}

// Computes bits per second as bytes × 8 / seconds, with strict thresholds. For example, 250000
// bytes over 10 s is 200000, which becomes "200.000 Kb/s"; exactly 1000 stays "1000 bits/s". Zero
// seconds returns early instead of dividing.
std::string CStatDetailsView::RateText(UInt64 inBytes, UInt32 inSeconds) {
  if (inSeconds == 0) {
    return "0 bits/s";
  }
  float rate = float(inBytes * 8) / float(inSeconds);
  char text[64];
  if (rate > 1000) {
    rate /= 1000;
    if (rate > 1000) {
      rate /= 1000;
      std::snprintf(text, sizeof text, "%.3f Mb/s", double(rate));
    } else {
      std::snprintf(text, sizeof text, "%.3f Kb/s", double(rate));
    }
  } else {
    std::snprintf(text, sizeof text, "%.0f bits/s", double(rate));
  }
  return text;
}

// Needs all tables and at least one filled slot. mLargest and mSmallest are not cleared here: a
// refresh folds new records into the old extremes, and only the reset message zeroes them.
void CStatDetailsView::CalculateStats() {
  if (mSetup == nullptr || mConversationStats == nullptr || mEntityTable == nullptr || mTupleTable == nullptr ||
      (mFirstAddress == CEntityTable::kIndex_Invalid && mSecondAddress == CEntityTable::kIndex_Invalid &&
       mProtocol == CEntityTable::kIndex_Invalid)) {
    SignalText_("CStatDetails::CalculateStats - invalid settings!");
    return;
  }
  CDetailNodeListView* nodeList = GetNodeList();
  if (nodeList == nullptr) {
    SignalText_("CStatDetailsView::CalculateStats - mNodeListID invalid!");
    return;
  }
  CDetailProtocolListView* protocolList = GetProtocolList();
  if (protocolList == nullptr) {
    SignalText_("CStatDetailsView::CalculateStats - mProtocolListID invalid!");
    return;
  }
  nodeList->Reset();
  protocolList->Reset();
  mPackets = 0;
  mBytes = 0;
  // present turns false only when a stale party cannot be found. Then no record is counted and the
  // panes show zeros.
  bool present = true;
  if (mEntitiesStale) {
    // After a reset: the parties' new indexes, if they have been seen again.
    const auto find = [this, &present](UInt32& ioEntity, const CMediaSpec& inSpec) {
      if (inSpec.fType == kMediaSpecType_Null) return;
      // A failed lookup keeps mEntitiesStale set, so the next refresh tries again.
      if (mEntityTable->EntityToIndex(inSpec, ioEntity, false) != CEntityTable::err_None) present = false;
    };
    find(mFirstAddress, mFirstSpec);
    find(mSecondAddress, mSecondSpec);
    find(mProtocol, mProtocolSpec);
    mEntitiesStale = !present;
  }
  // A packet is counted in its conversation between network addresses and again in the one
  // between hardware addresses. Without an address to fix the level, the totals and the
  // protocol tree come from the protocol records, which count each packet once; the
  // extremes do not change by a second count.
  const bool protocolOnly = mFirstAddress == CEntityTable::kIndex_Invalid;
  // Totals and the protocol tree are filled from the protocol records here; the conversation loop
  // below then only adds extremes and node counts.
  if (present && protocolOnly) {
    CountProtocolRecords(*protocolList);
  }
  UInt32 cursor = CTupleTable::kIndex_Invalid;
  // GetNextIndex moves the cursor, which starts at kIndex_Invalid, to the next record matching the
  // three slots. The loop ends on a negative result.
  while (present && mConversationStats->GetNextIndex(cursor, mFirstAddress, mSecondAddress, mProtocol) >= 0) {
    const SConversationStatEntry* entry = mConversationStats->IndexToStats(cursor);
    if (entry == nullptr || entry->fPackets == 0) continue;
    // A zero mSmallest means unset, so the first record with packets always sets it.
    if (entry->fSmallest < mSmallest || mSmallest == 0) mSmallest = entry->fSmallest;
    if (entry->fLargest > mLargest) mLargest = entry->fLargest;
    if (!protocolOnly) {
      mPackets += entry->fPackets;
      mBytes += entry->fBytes;
    }
    STupleEntry tuple{};
    if (mTupleTable->IndexToTuple(entry->fTuple, tuple) == CEntityTable::err_None) {
      // The source is credited in the first byte and packet columns, and the destination in the
      // second.
      nodeList->AddCount(tuple.fSource, entry->fBytes, 0, entry->fPackets, 0);
      nodeList->AddCount(tuple.fDestination, 0, entry->fBytes, 0, entry->fPackets);
      if (!protocolOnly) protocolList->AddCount(tuple.fProtocol, entry->fBytes, entry->fPackets);
    }
  }
  // In protocol-only mode, the node list gets the total taken from the protocol records.
  if (protocolOnly) nodeList->SetTotalBytes(mBytes);
  // The visible tree is rebuilt from level 1 before drawing and sorting.
  protocolList->BuildVisibleList(1);
  protocolList->Refresh();
  nodeList->Sort();
  protocolList->Sort();

  UKitchenSink::SetDescriptorForPaneID(*this, mPacketsID, std::to_string(mPackets));
  UKitchenSink::SetDescriptorForPaneID(*this, mBytesID, std::to_string(mBytes));
  UKitchenSink::SetDescriptorForPaneID(*this, mRateID, RateText(mBytes, mContext->GetDurationInSeconds()));
  SetValueForPaneID(mLargestID, mLargest);
  SetValueForPaneID(mSmallestID, mSmallest);
  // Average bytes per packet, truncated to UInt16. For example, 1500000 bytes over 1000 packets
  // shows 1500; no packets shows 0.
  SetValueForPaneID(mAverageID, mPackets == 0 ? 0 : SInt32(UInt16(mBytes / mPackets)));
}

// Counts the records whose protocol is mProtocol or a child of it by IsChildProtocol. Without
// protocol stats, nothing is added.
void CStatDetailsView::CountProtocolRecords(CDetailProtocolListView& ioList) {
  CProtocolStats* stats = mContext->GetProtocolStats();
  if (stats == nullptr) return;
  for (UInt32 i = 0, n = stats->GetCount(); i < n; ++i) {
    const SProtocolStatEntry* entry = stats->IndexToStats(i);
    if (entry == nullptr || entry->fPackets == 0) continue;
    if (entry->fProtocol != mProtocol && !mEntityTable->IsChildProtocol(entry->fProtocol, mProtocol)) continue;
    mPackets += entry->fPackets;
    mBytes += entry->fBytes;
    ioList.AddCount(entry->fProtocol, entry->fBytes, entry->fPackets);
  }
}

void CStatDetailsView::ListenToMessage(MessageT inMessage, void*) {
  // No recalculation happens here: the panes keep their old figures until the refresh button is
  // pressed.
  if (inMessage == msg_StatsReset) {
    // The extremes belong to the conversations that are gone, and so do the indexes.
    mLargest = 0;
    mSmallest = 0;
    mEntitiesStale = true;
    return;
  }
  if (SInt32(inMessage) == mNodeDoubleClickMessage && mNodeDoubleClickMessage != 0) {
    // Node double-clicks open only from a one-address or protocol window. For example, a window
    // for A over P and a click on B opens (B, A, P), titled "Details for B <-> A over P". The row
    // of A itself is skipped.
    if (mSecondAddress != CEntityTable::kIndex_Invalid) return;
    CDetailNodeListView* nodeList = GetNodeList();
    if (nodeList == nullptr) return;
    SInt32 row = 0;
    for (bool more = nodeList->GetFirstSelectedCell(row); more; more = nodeList->GetNextSelectedCell(row)) {
      SDetailNodeRow stored{};
      if (!nodeList->GetRow(row, stored) || stored.fEntity == mFirstAddress) continue;
      OpenWindow(GetSuperCommander(), mSetup, mContext, stored.fEntity, mFirstAddress, mProtocol);
    }
  } else if (SInt32(inMessage) == mProtocolDoubleClickMessage && mProtocolDoubleClickMessage != 0) {
    CDetailProtocolListView* protocolList = GetProtocolList();
    if (protocolList == nullptr) return;
    SInt32 row = 0;
    // Each selected protocol other than the current one opens (protocol, first, second). Invalid
    // addresses fall into case 0 in SetContext.
    for (bool more = protocolList->GetFirstSelectedCell(row); more; more = protocolList->GetNextSelectedCell(row)) {
      CProtocolEntry* entry = protocolList->EntryAt(row);
      if (entry == nullptr || entry->mProtocol == mProtocol) continue;
      // Under this window's commander, not the hub's: the new window must close with the
      // owner of the context it reads (a capture window's context dies with its window).
      OpenWindow(GetSuperCommander(), mSetup, mContext, entry->mProtocol, mFirstAddress, mSecondAddress);
    }
  } else if (SInt32(inMessage) == mRefreshMessage && mRefreshMessage != 0) {
    // CalculateStats zeroes these totals itself as well.
    mPackets = 0;
    mBytes = 0;
    CalculateStats();
  }
}

void CStatDetailsView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                         UInt16& outMark, Str255 outName) {
  // Make-filter and select-related are disabled in this window; every other command goes to
  // LCommander.
  if (inCommand == StatListCommands::cmd_MakeFilter || inCommand == StatListCommands::cmd_SelectRelated) {
    outEnabled = false;
    return;
  }
  LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}
