/*
 * Shows one packet from a packet list in a window, as a decode tree above a hex dump, with next,
 * previous, hex and decoder buttons. FinishCreateSelf finds the panes and makes the window a
 * listener of the tree, the hex view, the buttons and the decode manager, so all their broadcasts
 * arrive in ListenToMessage. SetPacket turns a list row into a buffer index and then a packet
 * number. InternalSetPacket fetches that packet and titles the window, and InternalRefresh decodes
 * it into a tag stream for the tree while the hex view gets the raw bytes. The window keeps the
 * list and a packet number, not a row, and every step or command looks the row up again through
 * the list's lookups by packet number.
 */
#include "windows/CPacketWindow.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <log4cpp/Category.hh>

#include "app/IQuibSetup.h"
#include "capture/CInterface.h"
#include "decode/CDecodeManager.h"
#include "decode/ui/CDecodeTreeView.h"
#include "foundation/ULog4Cpp.h"
#include "packets/CPacketBuffer.h"
#include "packets/handlers/UPacketCommandBottleneck.h"
#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LBevelButton.h"
#include "platform/ppgui/LClipboard.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/resources/Resources.h"
#include "ui/CDividerPane.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"
#include "windows/CPacketHexView.h"
#include "windows/CPacketListView.h"
#include "windows/UWindowPlacement.h"

namespace {

// Logger for decode failures and clipboard errors.
log4cpp::Category& PacketWindowLog() { return log4cpp::Category::getInstance("CPacketWindow"); }

// Loads string inItem of string list inList and shows it in an alert; used when stepping or the
// next-selected command cannot decode a packet.
void AlertPacketWindowItem(short inList, short inItem) {
  Str255 text;
  GetIndString(text, inList, inItem);
  UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
}

// A pane that is missing, or not of type T, is reported through ULog4Cpp::ThrowNull under inName.
template <class T>
T* FindPane(LWindow& inWindow, PaneIDT inID, const char* inName) {
  auto* pane = dynamic_cast<T*>(inWindow.FindPaneByID(inID));
  if (pane == nullptr) ULog4Cpp::ThrowNull(inName, "FinishCreateSelf", "CPacketWindow", __LINE__);
  return pane;
}

}  // namespace

CPacketWindow::CPacketWindow(LStream* inStream) : CPersistentWindow(inStream) {}

CPacketWindow::~CPacketWindow() = default;

void CPacketWindow::FinishCreateSelf() {
  CPersistentWindow::FinishCreateSelf();
  // The tree and hex views are both required here, and later methods use them without null checks.
  mTreeView = FindPane<CDecodeTreeView>(*this, kTreePane, "m_pTreeView");
  mTreeView->AddListener(this);
  mHexView = FindPane<CPacketHexView>(*this, kHexPane, "m_pHexView");
  mHexView->AddListener(this);
  // The divider is optional; when present it gets the tree scroller as its top-left pane and the
  // hex scroller as its bottom-right pane.
  if (auto* divider = dynamic_cast<CDividerPane*>(FindPaneByID(kDividerPane))) {
    divider->AddTopLeftPane(FindPaneByID(kTreeScrollerPane), 1);
    divider->AddBotRightPane(FindPaneByID(kHexScrollerPane), 1);
  }
  // Each of the four buttons is required, and their broadcasts reach ListenToMessage.
  for (PaneIDT id : {kNextButton, kPreviousButton, kHexButton, kDecoderButton}) {
    FindPane<LBevelButton>(*this, id, "theButton")->AddListener(this);
  }
  // With the decode manager as broadcaster, a change of decode options redecodes the shown packet.
  if (CDecodeManager* manager = CDecodeManager::GetDecodeManager()) manager->AddListener(this);
}

// The unique_ptr deletes the new window if the cast fails or DuckTheDock or Stagger throws, and it
// releases the window only after both succeed.
CPacketWindow* CPacketWindow::BuildWindow(LCommander* inSuper) {
  std::unique_ptr<LWindow> made(LWindow::CreateWindow(kPPobID, inSuper));
  auto* window = dynamic_cast<CPacketWindow*>(made.get());
  if (window == nullptr) ULog4Cpp::ThrowNull("theWindow", PP_FAIL_WHERE__);
  UKitchenSink::DuckTheDock(*window);
  UWindowPlacement::Stagger(*window);
  made.release();
  return window;
}

CPacketWindow* CPacketWindow::DecodePacketInNewWindow(LCommander* inSuper, CPacketListView* inList, long inRow,
                                                      IQuibSetup* inSetup) {
  // Returns null after signalling when either pointer is missing.
  if (inSuper == nullptr || inList == nullptr) {
    SignalText_("!(inSuper != 0 && inList != 0)");
    return nullptr;
  }
  // The unique_ptr owns the window until SetPacket returns, so a decode exception deletes it
  // instead of leaving a hidden window; only then is it shown and selected.
  std::unique_ptr<CPacketWindow> owned(BuildWindow(inSuper));
  owned->SetPacket(inList, inRow, CDecodeManager::GetOptions(), inSetup);
  CPacketWindow* window = owned.release();
  window->Show();
  window->Select();
  return window;
}

// Both pointers are stored even when the row yields nothing; a row whose index is -1, or a list
// without a buffer, leaves the shown packet as it was.
void CPacketWindow::SetPacket(CPacketListView* inList, long inRow, UInt32 inOptions, IQuibSetup* inSetup) {
  mPacketList = inList;
  mQuibSetup = inSetup;
  if (inList == nullptr) return;
  const SInt32 index = inList->RowToIndex(SInt32(inRow));
  CPacketBuffer* buffer = inList->GetPacketBuffer();
  if (index < 0 || buffer == nullptr) return;
  InternalSetPacket(inList, buffer->PacketIndexToPacketNumber(index), inOptions);
}

void CPacketWindow::InternalSetPacket(CPacketListView* inList, long inNumber, UInt32 inOptions) {
  // A list with one selected row, the row of this window's packet, follows the window.
  if (mPacketList != nullptr && mPacketList->GetSelectedCellCount() == 1 && mPacketNumber >= 0) {
    // The old packet's row is compared with the single selected row, so the list follows only
    // while it still selects exactly the packet this window showed; the new row is selected and
    // scrolled to only when it exists (row > 0).
    SInt32 selected = 0;
    mPacketList->GetFirstSelectedCell(selected);
    if (selected == mPacketList->PacketNumberToCellIndex(mPacketNumber)) {
      const long row = inList->PacketNumberToCellIndex(inNumber);
      if (row > 0) {
        mPacketList->UnselectAllCells();
        mPacketList->SelectCell(SInt32(row));
        mPacketList->ScrollCellIntoFrame(SInt32(row));
      }
    }
  }
  mPacketList = inList;
  mPacketNumber = SInt32(inNumber);
  // Pascal title: a length byte, then the characters; "Packet #" plus a number stays well under
  // 255 bytes.
  const std::string title = "Packet #" + std::to_string(inNumber);
  Str255 pascal;
  pascal[0] = UInt8(title.size());
  std::copy(title.begin(), title.end(), pascal + 1);
  SetDescriptor(pascal);
  CPacketBuffer* buffer = inList != nullptr ? inList->GetPacketBuffer() : nullptr;
  // Without a buffer mPacket becomes an empty CPacket, which InternalRefresh shows as empty views
  // with the decoder button hidden.
  mPacket = buffer != nullptr ? buffer->GetPacket(buffer->PacketNumberToPacketIndex(SInt32(inNumber)), true) : CPacket();
  InternalRefresh(inOptions);
  // Another packet is read from its start.
  mTreeView->ScrollImageTo(0, 0, true);
  mHexView->ScrollImageTo(0, 0, true);
}

void CPacketWindow::InternalRefresh(UInt32 inOptions) {
  auto* decoderButton = dynamic_cast<LBevelButton*>(FindPaneByID(kDecoderButton));
  // An invalid packet clears both views and hides the decoder button, with no decode attempted.
  if (!mPacket.IsValid()) {
    mHexView->SetData(nullptr, 0);
    mTreeView->Reset();
    if (decoderButton != nullptr) decoderButton->Hide();
    return;
  }
  // The hex view gets the bytes before decoding, so they stay shown even if decoding then throws.
  mHexView->SetPacket(mPacket);
  DECODE_TAG_STREAM stream{};
  const SInt32 result = CDecodeManager::PacketToTagStream(mPacket, &stream, inOptions);
  // On failure the stream is freed first, the code is logged in decimal and hex (e.g. -1 logs "-1
  // (0xFFFFFFFF)"), and then it is thrown; Step and cmd_NextSelected catch it, alert and Reset.
  if (result != 0) {
    CDecodeManager::FreeTagStream(&stream);
    char code[64];
    std::snprintf(code, sizeof code, "%ld (0x%lX)", long(result), static_cast<unsigned long>(UInt32(result)));
    PacketWindowLog().error(std::string("InternalRefresh() CDecodeManager::PacketToTagStream() returned=") + code);
    ULog4Cpp::Throw(result, "InternalRefresh", "CPacketWindow", __LINE__);
  }
  // The decoder name is cut to 255 bytes to fit the Pascal title; an empty name hides the button.
  if (decoderButton != nullptr) {
    const std::string name = stream.szDecoderName;
    Str255 title;
    title[0] = UInt8(std::min<size_t>(name.size(), 255));
    std::copy(name.begin(), name.begin() + title[0], title + 1);
    decoderButton->SetDescriptor(title);
    if (name.empty()) {
      decoderButton->Hide();
    } else {
      decoderButton->Show();
    }
  }
  mTreeView->SetPacket(mPacket, stream);
  // The stream is freed right after the tree takes it, as on the failure path.
  CDecodeManager::FreeTagStream(&stream);
}

// Clears both views but keeps mPacket and mPacketNumber, so a later step still starts from the
// packet that failed.
void CPacketWindow::Reset() {
  mTreeView->Reset();
  mHexView->SetData(nullptr, 0);
}

// ---- Stepping ----

long CPacketWindow::NextSelectedRow() const {
  // Returns 0 for no list or no later selected row; when the shown packet has no row, it starts
  // from the first selected row, and otherwise from the next selected row after it.
  if (mPacketList == nullptr) return 0;
  SInt32 row = SInt32(mPacketList->PacketNumberToCellIndex(mPacketNumber));
  if (row == 0) return mPacketList->GetFirstSelectedCell(row) ? row : 0;
  return mPacketList->GetNextSelectedCell(row) ? row : 0;
}

void CPacketWindow::Step(bool inNext) {
  if (mPacketList == nullptr) return;
  // Command moves among selected rows, but not when HandleKeyPress raised mKeyClick, because there
  // Command was part of the arrow shortcut.
  const bool command = (GetCurrentKeyModifiers() & cmdKey) != 0 && mKeyClick == 0;
  long row = 0;
  if (command) {
    SInt32 cell = SInt32(mPacketList->PacketNumberToCellIndex(mPacketNumber));
    if (inNext) {
      row = NextSelectedRow();
    } else if (cell == 0) {
      row = mPacketList->GetLastSelectedCell(cell) ? cell : 0;
    } else {
      row = mPacketList->GetPrevSelectedCell(cell) ? cell : 0;
    }
  } else if (inNext) {
    // A plain step tries the adjacent packet number first (41 to 42); if 42 has no row,
    // GetNextCell finds the next row after 41.
    row = mPacketList->PacketNumberToCellIndex(mPacketNumber + 1);
    if (row == 0) row = mPacketList->GetNextCell(mPacketNumber);
  } else {
    row = mPacketList->PacketNumberToCellIndex(mPacketNumber - 1);
    if (row == 0) row = mPacketList->GetPreviousCell(mPacketNumber);
  }
  // Rows are 1-based, so 0 (no row) and rows past the count both stop the step.
  if (row < 1 || row > mPacketList->GetCount()) return;
  // The row must hold another packet than the one shown (the list's bisection may end
  // on the current row when nothing follows it).
  CPacketBuffer* buffer = mPacketList->GetPacketBuffer();
  const SInt32 index = mPacketList->RowToIndex(SInt32(row));
  if (buffer == nullptr || index < 0 || buffer->PacketIndexToPacketNumber(index) == mPacketNumber) return;
  // A failed decode alerts and clears the views instead of passing the exception on.
  try {
    SetPacket(mPacketList, row, CDecodeManager::GetOptions(), mQuibSetup);
  } catch (...) {
    AlertPacketWindowItem(2000, 52);
    Reset();
  }
}

void CPacketWindow::ShowHexPane(bool inShow) {
  LPane* treeScroller = FindPaneByID(kTreeScrollerPane);
  LPane* hexScroller = FindPaneByID(kHexScrollerPane);
  LPane* divider = FindPaneByID(kDividerPane);
  auto* button = dynamic_cast<LBevelButton*>(FindPaneByID(kHexButton));
  if (button == nullptr) ULog4Cpp::ThrowNull("theButton", PP_FAIL_WHERE__);
  if (treeScroller != nullptr && hexScroller != nullptr) {
    SDimension16 hexSize;
    hexScroller->GetFrameSize(hexSize);
    // The tree scroller changes by the hex scroller's height plus the gap: a 120-pixel hex pane
    // with gap g moves the tree by 120 + g.
    const SInt16 delta = SInt16(hexSize.height + kDividerGap);
    // Showing reveals the hex pane before the tree shrinks, and hiding grows the tree before the
    // hex pane hides, so the two never overlap while visible.
    if (inShow) {
      if (divider != nullptr) divider->Show();
      hexScroller->Show();
      treeScroller->ResizeFrameBy(0, SInt16(-delta), true);
    } else {
      if (divider != nullptr) divider->Hide();
      treeScroller->ResizeFrameBy(0, delta, true);
      hexScroller->Hide();
    }
  }
  // The button icon is updated even when the scrollers are missing.
  ControlButtonContentInfo content{};
  content.contentType = kControlContentIconSuiteRes;
  content.u.resID = inShow ? kHexShownIcon : kHexHiddenIcon;
  button->SetContentInfo(content);
  button->Refresh();
}

// ---- Messages, keys, commands ----

void CPacketWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
  switch (inMessage) {
    case CDecodeManager::msg_OptionsChanged:
      InternalRefresh(CDecodeManager::GetOptions());
      return;
    case msg_DecodeAsking:
      InternalRefresh(CDecodeManager::GetOptions() | kDecodeOptionAskAtChoice);
      return;
    case msg_NextPacket:
      Step(true);
      return;
    case msg_PreviousPacket:
      Step(false);
      return;
    case msg_ShowHex:
      // mHexShown flips between 0 and 1.
      mHexShown = mHexShown != 0 ? 0 : 1;
      ShowHexPane(mHexShown != 0);
      return;
    case CPacketHexView::msg_ByteClicked: {
      if (ioParam == nullptr) return;
      // ioParam holds an SInt32 byte offset, cut to UInt16 for the tree lookup; row 0 means no
      // tree row covers that byte.
      const long row = mTreeView->GetCellNumberFromOffset(UInt16(*static_cast<SInt32*>(ioParam)));
      if (row == 0) return;
      mTreeView->UnselectAllCells();
      mTreeView->SelectCell(SInt32(row));
      mTreeView->ScrollCellIntoFrame(SInt32(row));
      return;
    }
    case CDecodeTreeView::msg_SelectionChanged: {
      if (ioParam == nullptr) return;
      // ioParam holds two SInt16 values, passed on as the hex view's selection.
      const auto* range = static_cast<const SInt16*>(ioParam);
      mHexView->SetSelection(range[0], range[1], CPacketHexView::kKeepPart);
      return;
    }
    default:
      return;
  }
}

Boolean CPacketWindow::HandleKeyPress(const EventRecord& inKeyEvent) {
  const UInt8 key = UInt8(inKeyEvent.message & charCodeMask);
  // Command with character 0x1C clicks Previous and with 0x1D clicks Next; mKeyClick stays 1
  // during the click so Step treats it as a plain step, and it is reset before any exception is
  // rethrown.
  if ((inKeyEvent.modifiers & cmdKey) != 0 && (key == 0x1C || key == 0x1D)) {
    auto* button = dynamic_cast<LBevelButton*>(FindPaneByID(key == 0x1C ? kPreviousButton : kNextButton));
    if (button != nullptr) {
      mKeyClick = 1;
      try {
        button->SimulateHotSpotClick(kControlButtonPart);
      } catch (...) {
        mKeyClick = 0;
        throw;
      }
      mKeyClick = 0;
      return true;
    }
  }
  return CPersistentWindow::HandleKeyPress(inKeyEvent);
}

void CPacketWindow::Deactivate() {
  CPersistentWindow::Deactivate();
  // The window's commander is the list of another window: when that window comes to the
  // front, its target is its own list, not this window behind it.
  LCommander* super = GetSuperCommander();
  if (super != nullptr && super->GetLatentSub() == this) super->SetLatentSub(nullptr);
}

void CPacketWindow::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                      UInt16& outMark, Str255 outName) {
  // Send needs an adapter that can send now, while Set Send Packet only needs an adapter.
  CInterface* adapter = mQuibSetup != nullptr ? mQuibSetup->GetInterface() : nullptr;
  switch (inCommand) {
    case cmd_Copy:
    case cmd_Print:
      outEnabled = mPacket.IsValid();
      return;
    case cmd_NextSelected:
      outEnabled = NextSelectedRow() > 0;
      return;
    case cmd_SendSelected:
      outEnabled = adapter != nullptr && adapter->CanSendNow();
      // The menu item's name comes from string list 2001.
      GetIndString(outName, 2001, 46);
      return;
    case cmd_SetSendPacket:
      outEnabled = adapter != nullptr;
      return;
    default:
      CPersistentWindow::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  }
}

Boolean CPacketWindow::ObeyCommand(CommandT inCommand, void* ioParam) {
  switch (inCommand) {
    case cmd_Copy:
      DoCopy();
      return true;
    case cmd_Print:
      DoPrint();
      return true;
    case cmd_Close:
      // Close with Option held is swallowed and the window stays open.
      if ((GetCurrentKeyModifiers() & optionKey) != 0) return true;
      return CPersistentWindow::ObeyCommand(inCommand, ioParam);
    case cmd_NextSelected:
      // Any decode failure alerts and clears the views, like a failed step.
      if (const long row = NextSelectedRow(); row > 0) {
        try {
          SetPacket(mPacketList, row, CDecodeManager::GetOptions(), mQuibSetup);
        } catch (...) {
          AlertPacketWindowItem(2000, 52);
          Reset();
        }
      }
      return true;
    case cmd_SendSelected:
      DoSendSelected();
      return true;
    case cmd_SetSendPacket:
      DoSetSendPacket();
      return true;
    default:
      return CPersistentWindow::ObeyCommand(inCommand, ioParam);
  }
}

// Printing only shows an alert.
void CPacketWindow::DoPrint() { AlertPacketWindowItem(130, 3); }

void CPacketWindow::DoCopy() {
  LClipboard* clipboard = LClipboard::GetClipboard();
  // With no clipboard or no valid packet, nothing is copied.
  if (clipboard == nullptr || !mPacket.IsValid()) return;
  DECODE_TEXT_STREAM text{};
  try {
    // The decoded TEXT goes first and resets the clipboard (true), then two more flavours are
    // added: Pckt holds the QuibPacket7 header bytes followed by the packet data, so a 60-byte
    // packet gives sizeof(QuibPacket7) + 60 bytes, and bina holds only the data.
    if (CDecodeManager::PacketToText(mPacket, 1, &text, CDecodeManager::GetOptions()) == 0 && text.pData != nullptr) {
      clipboard->SetData(FOUR_CHAR_CODE("TEXT"), text.pData, SInt32(text.nLength), true);
      const UInt8* bytes = mPacket.GetPacketData();
      const size_t length = mPacket.GetActualLength();
      std::vector<UInt8> record(reinterpret_cast<const UInt8*>(mPacket.GetPacketHeader()),
                                reinterpret_cast<const UInt8*>(mPacket.GetPacketHeader()) + sizeof(QuibPacket7));
      record.insert(record.end(), bytes, bytes + length);
      clipboard->SetData(FOUR_CHAR_CODE("Pckt"), record.data(), SInt32(record.size()), false);
      clipboard->SetData(FOUR_CHAR_CODE("bina"), bytes, SInt32(length), false);
    }
  } catch (...) {
    PacketWindowLog().debug("DoCopy: the clipboard could not take the packet");
  }
  // The text stream is freed on every path, whether or not decoding or the clipboard succeeded.
  CDecodeManager::FreeTextStream(&text);
}

void CPacketWindow::DoSendSelected() {
  CInterface* adapter = mQuibSetup != nullptr ? mQuibSetup->GetInterface() : nullptr;
  if (adapter == nullptr || !mPacket.IsValid()) return;
  // The shown packet is sent as a one-packet vector through the same path the list uses for its
  // selection.
  UPacketCommandBottleneck::SendSelected(std::vector<CPacket>{mPacket}, *adapter);
}

void CPacketWindow::DoSetSendPacket() {
  CInterface* adapter = mQuibSetup != nullptr ? mQuibSetup->GetInterface() : nullptr;
  if (adapter == nullptr || !mPacket.IsValid()) return;
  UPacketCommandBottleneck::SetSendPacket(mPacket, *adapter);
}
