/*
 * Runs the modal editor for an interface's send packet. EditSendPacket creates the dialog through
 * a dialog handler, loads the interface's packet with SetPacket, and loops on the handler's
 * messages until Cancel, or until OK stores a sendable packet back on the interface. The hex view
 * holds the edited bytes, and GetPacket rebuilds a packet from them whenever one is needed, using
 * the media type and physical medium kept by the last SetPacket. Messages from the tree view, hex
 * view and decode manager arrive in ListenToMessage, which redecodes into the tree through
 * SetTreePacket and keeps the length and selection captions current. FinishCreateSelf must run
 * first, since it finds the panes and registers the dialog as their listener.
 */
#include "windows/CEditPacketDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <log4cpp/Category.hh>

#include "capture/CInterface.h"
#include "decode/CDecodeManager.h"
#include "decode/ui/CDecodeTreeView.h"
#include "foundation/ULog4Cpp.h"
#include "packets/Tkyr.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LBevelButton.h"
#include "platform/ppgui/StDialogHandler.h"
#include "platform/resources/Resources.h"
#include "ui/CDividerPane.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"
#include "ui/UWindowState.h"
#include "windows/CPacketHexView.h"

namespace {

// getInstance returns the same named category on every call, so each call logs to one place.
log4cpp::Category& EditPacketDialogLog() { return log4cpp::Category::getInstance("CEditPacketDialog"); }

// Looks up item inItem of string list inList and shows it in an alert; EditSendPacket calls this
// for a refused packet and then keeps the dialog open.
void AlertEditorItem(short inList, short inItem) {
  Str255 text;
  GetIndString(text, inList, inItem);
  UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
}

// The texts of the editor's own refusals.
constexpr short kEditorStrings = 5051;
// The item of kEditorStrings shown when a packet holds no more bytes than its frame check
// sequence.
constexpr short kTooShortItem = 1;

}  // namespace

// Decoding starts from the decode manager's current options with the send-decoder bit added; a
// byte edit recomputes the options the same way.
CEditPacketDialog::CEditPacketDialog(LStream* inStream)
    : LDialogBox(inStream), mDecodeOptions(CDecodeManager::GetOptions() | kSendDecoders) {}

// Stores the position under this pane's ID in the preferences file, the same key FinishCreateSelf
// restores from.
CEditPacketDialog::~CEditPacketDialog() {
  UWindowState::SaveWindowPosition(this, UWindowState::GetPreferencesFile(), short(GetPaneID()));
}

// A missing tree, hex view, divider or decoder button throws and ends creation. The window
// position is restored only once the panes are wired, and the decode manager is listened to only
// if one exists.
void CEditPacketDialog::FinishCreateSelf() {
  LDialogBox::FinishCreateSelf();
  mTreeView = dynamic_cast<CDecodeTreeView*>(FindPaneByID(kTreePane));
  if (mTreeView == nullptr) ULog4Cpp::ThrowNull("m_pTreeView", PP_FAIL_WHERE__);
  mTreeView->AddListener(this);
  mHexView = dynamic_cast<CPacketHexView*>(FindPaneByID(kHexPane));
  if (mHexView == nullptr) ULog4Cpp::ThrowNull("m_pHexView", PP_FAIL_WHERE__);
  mHexView->AddListener(this);
  auto* divider = dynamic_cast<CDividerPane*>(FindPaneByID(kDividerPane));
  if (divider == nullptr) ULog4Cpp::ThrowNull("divider", PP_FAIL_WHERE__);
  divider->AddTopLeftPane(FindPaneByID(kUpperArea), 1);
  divider->AddBotRightPane(FindPaneByID(kLowerArea), 1);
  auto* button = dynamic_cast<LBevelButton*>(FindPaneByID(kDecoderButton));
  if (button == nullptr) ULog4Cpp::ThrowNull("theButton", PP_FAIL_WHERE__);
  button->AddListener(this);
  UWindowState::RestoreWindowPosition(this, UWindowState::GetPreferencesFile(), short(GetPaneID()));
  if (CDecodeManager* manager = CDecodeManager::GetDecodeManager()) manager->AddListener(this);
}

// The media type and physical medium are kept first, because GetPacket needs them to rebuild a
// packet from the edited bytes.
void CEditPacketDialog::SetPacket(CPacket& inPacket) {
  mMediaType = inPacket.GetMediaType();
  mPhysMedium = inPacket.GetPhysMedium();
  if (mHexView == nullptr) ULog4Cpp::ThrowNull("m_pHexView", PP_FAIL_WHERE__);
  mHexView->SetPacket(inPacket);
  SetTreePacket(inPacket, mDecodeOptions);
  // The length is cut to 16 bits: an actual length of 70000 would show as 4464; an invalid packet
  // shows 0.
  SetValueForPaneID(kLengthPane, inPacket.IsValid() ? SInt32(UInt16(inPacket.GetActualLength())) : 0);
}

CPacket CEditPacketDialog::GetPacket() {
  if (mHexView == nullptr) ULog4Cpp::ThrowNull("m_pHexView", PP_FAIL_WHERE__);
  std::span<const UInt8> bytes = mHexView->GetData();
  // A packet record holds at most 65535 bytes.
  if (bytes.empty() || bytes.size() > 0xFFFF) return CPacket();
  // The view's bytes are copied into a vector, and the tierkey and the packet are both built from
  // that copy.
  std::vector<UInt8> copy(bytes.begin(), bytes.end());
  QuibPacket7 record{};
  // The tierkey is derived from the media type, physical medium and the bytes themselves; slice
  // length, flags, status and time stamp are left zero.
  record.fTierkey = UTierkeyUtils::GetPacketTierkey(mMediaType, mPhysMedium, copy.data(), UInt16(copy.size()));
  record.fPacketLength = UInt16(copy.size());
  record.fSliceLength = 0;
  record.fFlags = 0;
  record.fStatus = 0;
  record.fTimeStamp = 0;
  return CPacket(mMediaType, mPhysMedium, &record, copy.data(), true, 0, nullptr);
}

// With kFCSByteCount at 4, a 4-byte packet is refused and a 5-byte one passes; an invalid packet
// never passes.
bool CEditPacketDialog::IsSendable(const CPacket& inPacket) {
  return inPacket.IsValid() && long(inPacket.GetActualLength()) > kFCSByteCount;
}

// An invalid packet clears the tree, empties the hex view and hides the decoder button. Otherwise
// the packet is decoded into a tag stream, which is freed on both the failure path (before the
// throw) and the success path (after the tree has taken it).
void CEditPacketDialog::SetTreePacket(CPacket& inPacket, unsigned long inOptions) {
  if (mTreeView == nullptr) ULog4Cpp::ThrowNull("m_pTreeView", PP_FAIL_WHERE__);
  auto* button = dynamic_cast<LBevelButton*>(FindPaneByID(kDecoderButton));
  if (!inPacket.IsValid()) {
    if (mHexView == nullptr) ULog4Cpp::ThrowNull("m_pHexView", PP_FAIL_WHERE__);
    mTreeView->Reset();
    mHexView->SetData(nullptr, 0);
    if (button != nullptr) button->Hide();
    return;
  }
  DECODE_TAG_STREAM stream{};
  if (CDecodeManager::PacketToTagStream(inPacket, &stream, UInt32(inOptions)) != 0) {
    CDecodeManager::FreeTagStream(&stream);
    ULog4Cpp::Throw('asrt', "SetTreePacket", "CEditPacketDialog", __LINE__);
  }
  if (button != nullptr) {
    const std::string name = stream.szDecoderName;
    Str255 title;
    // The Pascal title has a length byte and at most 255 characters, so a 300-character decoder
    // name shows its first 255.
    title[0] = UInt8(std::min<size_t>(name.size(), 255));
    std::copy(name.begin(), name.begin() + title[0], title + 1);
    button->SetDescriptor(title);
    // The button is shown only when the decoder reported a name.
    if (name.empty()) {
      button->Hide();
    } else {
      button->Show();
    }
  }
  mTreeView->SetPacket(inPacket, stream);
  CDecodeManager::FreeTagStream(&stream);
}

// The hex view's selection is half-open, [first, end), and the caption shows inclusive offsets:
// first 10 and end 14 give "10 - 13", first 10 and end 11 give "10", and an empty selection keeps
// "-".
void CEditPacketDialog::ShowSelection() {
  long first = 0, end = 0;
  mHexView->GetSelection(first, end);
  char text[48] = "-";
  if (end > first) {
    const long last = end - 1;
    if (last > first) {
      std::snprintf(text, sizeof text, "%lu - %lu", static_cast<unsigned long>(first), static_cast<unsigned long>(last));
    } else {
      std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(first));
    }
  }
  LPane* pane = FindPaneByID(kSelectionPane);
  if (pane == nullptr) return;
  Str255 caption;
  // The text never exceeds 47 characters, so it fits the caption.
  caption[0] = UInt8(std::strlen(text));
  std::memcpy(caption + 1, text, caption[0]);
  pane->SetDescriptor(caption);
  pane->Refresh();
}

void CEditPacketDialog::ListenToMessage(MessageT inMessage, void* ioParam) {
  EditPacketDialogLog().debug(" inMessage=%ld", long(inMessage));
  switch (inMessage) {
    // ioParam points at two SInt16 offsets, start then end, which the hex view takes as its new
    // selection.
    case CDecodeTreeView::msg_SelectionChanged: {
      if (ioParam == nullptr || mHexView == nullptr) return;
      const auto* range = static_cast<const SInt16*>(ioParam);
      mHexView->SetSelection(range[0], range[1], CPacketHexView::kKeepPart);
      return;
    }
    case CPacketHexView::msg_BytesChanged: {
      // The options are read from the manager again on each edit, so every redecode after an edit
      // uses the current settings.
      mDecodeOptions = CDecodeManager::GetOptions() | kSendDecoders;
      CPacket packet = GetPacket();
      // The length is shown before decoding, so it is current even when the decode throws.
      SetValueForPaneID(kLengthPane, packet.IsValid() ? SInt32(UInt16(packet.GetActualLength())) : 0);
      // A decode that fails must not break off the edit that is telling us about it.
      try {
        SetTreePacket(packet, mDecodeOptions);
      } catch (...) {
        EditPacketDialogLog().error("ListenToMessage: the edited packet could not be decoded");
        mTreeView->Reset();
      }
      return;
    }
    case CPacketHexView::msg_SelectionChanged:
      ShowSelection();
      return;
    // Rebuilds the packet from the hex bytes and reloads every pane through SetPacket.
    case CDecodeManager::msg_OptionsChanged: {
      CPacket packet = GetPacket();
      SetPacket(packet);
      return;
    }
    // The ask-at-choice bit applies to this decode only; mDecodeOptions stays as it was.
    case msg_DecodeAsking: {
      CPacket packet = GetPacket();
      SetTreePacket(packet, mDecodeOptions | kDecodeOptionAskAtChoice);
      return;
    }
    default:
      LDialogBox::ListenToMessage(inMessage, ioParam);
  }
}

// msg_Nothing is skipped, and Cancel returns with the interface unchanged. OK stores the packet
// and returns only if the packet is valid and sendable; otherwise it alerts and waits. Send
// transmits the packet with the interface's own send flags and keeps the dialog open. An invalid
// packet is ignored silently, and a std::exception thrown while sending becomes an error alert.
void CEditPacketDialog::EditSendPacket(CInterface* inInterface) {
  if (inInterface == nullptr) ULog4Cpp::ThrowNull("inInterface", PP_FAIL_WHERE__);
  CPacket sendPacket = inInterface->GetSendPacket();
  // The handler's dialog lives until the handler leaves scope on any return, and the dialog's
  // destructor then saves the window position.
  StDialogHandler handler(kPPobID, LCommander::GetTopCommander());
  auto* dialog = dynamic_cast<CEditPacketDialog*>(handler.GetDialog());
  if (dialog == nullptr) ULog4Cpp::ThrowNull("window", PP_FAIL_WHERE__);
  UKitchenSink::DuckTheDock(handler);
  dialog->SetPacket(sendPacket);
  dialog->Show();
  while (true) {
    const MessageT message = handler.DoDialog();
    if (message == msg_Nothing) continue;
    EditPacketDialogLog().debug(" theMessage=%ld", long(message));
    if (message == msg_Cancel) return;
    if (message == msg_OK) {
      CPacket packet = dialog->GetPacket();
      if (!packet.IsValid()) {
        AlertEditorItem(2000, 38);
        continue;
      }
      if (!IsSendable(packet)) {
        AlertEditorItem(kEditorStrings, kTooShortItem);
        continue;
      }
      inInterface->SetSendPacket(packet, 0);
      return;
    }
    if (message == msg_Send) {
      CPacket packet = dialog->GetPacket();
      if (!packet.IsValid()) continue;
      if (!IsSendable(packet)) {
        AlertEditorItem(kEditorStrings, kTooShortItem);
        continue;
      }
      try {
        inInterface->SendPacket(packet, inInterface->GetSendFlags());
      } catch (const std::exception& e) {
        // Sending needs a running capture; say why nothing went out.
        EditPacketDialogLog().error("EditSendPacket: send failed: %s", e.what());
        UAlertUtils::Error(e.what());
      }
    }
  }
}
