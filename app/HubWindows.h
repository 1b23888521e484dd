// The windows the setup hub and the application object make whose classes live with the
// capture and packet windows: the capture window, the packet document, the adapter
// chooser, the send-packet editor and the send panel. Their code installs its makers when
// it registers its classes; until a maker is installed, the commands that need it stay
// disabled and the files that need it are refused with an alert.
#pragma once

#include <vector>

#include "capture/INetworkInterfaceInfo.h"
#include "platform/toolbox/MacTypes.h"

struct FSSpec;
class CInterface;
class CPacketBuffer;
class CPacketHandler;
class IQuibSetup;
class LCommander;
class LModelObject;
class LWindow;

// A capture window lets go of its buffer and handler (both null) before its capture
// session deletes them.
class ICaptureBufferUser {
 public:
  virtual ~ICaptureBufferUser() = default;
  virtual void SetBufferAndHandler(CPacketBuffer* inBuffer, CPacketHandler* inHandler) = 0;
};

// The send panel as the hub drives it when repeated sending starts or stops.
class ISendPanel {
 public:
  virtual ~ISendPanel() = default;
  // The period in milliseconds and the packets sent per period.
  virtual void GetSendSettings(UInt32& outPeriodMilliseconds, UInt32& outPerPeriodCount) const = 0;
  // Shows whether the adapter is sending.
  virtual void SendToggled() = 0;
};

struct SHubWindowMakers {
  // A new capture window on the hub's buffer and handler, shown by the caller; null when
  // the user cancelled its first buffer options.
  using CaptureWindowBuilder = LWindow* (*)(LCommander* inSuper, CPacketHandler* inHandler, CPacketBuffer* inBuffer,
                                            IQuibSetup* inSetup);
  // A packet document: of the file when one is given (null when it cannot be read), or
  // a new capture document.
  using PacketDocumentMaker = LModelObject* (*)(IQuibSetup* inSetup, FSSpec* inFile);
  // Runs the adapter chooser modally; on OK it sends command 52001 with the chosen
  // description to the commander.
  using AdapterChooser = void (*)(const std::vector<NetworkInterfaceInfoPtr>& inList,
                                  const NetworkInterfaceInfoPtr& inCurrent, LCommander* inCommander);
  // Edits the adapter's send packet (null: none).
  using SendPacketEditor = void (*)(CInterface* inInterface);

  CaptureWindowBuilder buildCaptureWindow = nullptr;
  PacketDocumentMaker makePacketDocument = nullptr;
  AdapterChooser chooseAdapter = nullptr;
  SendPacketEditor editSendPacket = nullptr;
};

namespace HubWindows {

// The installed makers (each may be null).
SHubWindowMakers& Makers();

// Whether a new capture window asks for its buffer options first: the key "ask buffer
// options on new" of the hub's preferences store, true when it is not stored.
bool ShowDialogBeforeNew(IQuibSetup& inSetup);

}  // namespace HubWindows
