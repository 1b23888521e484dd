// The modal editor of the adapter's send packet: its bytes in an editable hex view, their
// decode as a tree underneath, the length and the selected offsets. Send sends the bytes
// as they stand and keeps the dialog open; OK makes them the adapter's send packet.
#pragma once

#include "packets/CPacket.h"
#include "platform/ppgui/LDialogBox.h"

class CDecodeTreeView;
class CInterface;
class CPacketHexView;

class CEditPacketDialog : public LDialogBox {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("PktD");
  static constexpr ResIDT kPPobID = 5051;
  static constexpr PaneIDT kUpperArea = 3;
  static constexpr PaneIDT kLowerArea = 4;
  static constexpr PaneIDT kDividerPane = 5;
  static constexpr PaneIDT kLengthPane = 6;
  static constexpr PaneIDT kSelectionPane = 8;
  static constexpr PaneIDT kTreePane = 10;
  static constexpr PaneIDT kHexPane = 20;
  static constexpr PaneIDT kDecoderButton = 30;
  static constexpr PaneIDT kSendButton = 31;
  static constexpr MessageT msg_Send = FOUR_CHAR_CODE("Send");
  static constexpr MessageT msg_DecodeAsking = FOUR_CHAR_CODE("PktQ");
  // The send decoders.
  static constexpr UInt32 kSendDecoders = 0x10;
  // The frame check sequence the packet's last bytes stand for; the send path leaves it
  // out, so a packet must hold more bytes than that.
  static constexpr long kFCSByteCount = 4;

  explicit CEditPacketDialog(LStream* inStream);
  ~CEditPacketDialog() override;

  // Runs the dialog on the adapter's send packet.
  static void EditSendPacket(CInterface* inInterface);

  virtual void SetPacket(CPacket& inPacket);
  // The hex view's bytes as a packet; not valid when there are none.
  virtual CPacket GetPacket();
  virtual void SetTreePacket(CPacket& inPacket, unsigned long inOptions);

  // Whether the packet can be sent or stored: it has more bytes than its frame check
  // sequence.
  static bool IsSendable(const CPacket& inPacket);

  CPacketHexView* GetHexView() const { return mHexView; }
  CDecodeTreeView* GetTreeView() const { return mTreeView; }
  void ListenToMessage(MessageT inMessage, void* ioParam) override;

 protected:
  void FinishCreateSelf() override;

 private:
  void ShowSelection();

  CDecodeTreeView* mTreeView = nullptr;
  CPacketHexView* mHexView = nullptr;
  UInt32 mDecodeOptions = 0;
  UInt8 mMediaType = kMediaType_Ethernet;
  UInt8 mPhysMedium = kPhysMedium_Native;
};
