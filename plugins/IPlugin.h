// The host's view of one loaded plug-in. Every other part of the program reaches
// plug-ins through this interface; each operation is one message of the call interface
// (plugins/QuibPlugin.h).
#pragma once

#include <string>

#include "platform/toolbox/MacTypes.h"
#include "plugins/QuibPlugin.h"
#include "plugins/TCountedPointer.h"

class CPacket;

class IPlugin {
 public:
  // No plug-in: cached for a packet for which no plug-in gives a text.
  static constexpr UInt16 kIDNone = 0xFFFE;
  // Not yet resolved.
  static constexpr UInt16 kIDInvalid = 0xFFFF;

  virtual ~IPlugin() = default;

  virtual const UInt16* GetTierkeys() const = 0;
  // 0: the plug-in wants every packet.
  virtual UInt16 GetTierkeyCount() const = 0;
  virtual UInt16 GetID() = 0;
  virtual void SetID(UInt16 id) = 0;
  virtual bool GetEnabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  // The name as a length-byte string in a 256-byte buffer; returns the buffer.
  virtual UInt8* GetName(UInt8* out) const = 0;
  virtual std::string GetName() const = 0;
  virtual UInt16 GetSupportedActions() const = 0;
  virtual UInt16 GetEnabledActions() const = 0;
  virtual void SetEnabledActions(UInt16 actions) = 0;
  virtual void EnableActions(UInt16 actions) = 0;
  virtual void DisableActions(UInt16 actions) = 0;
  virtual UInt16 GetAttributes() const = 0;
  virtual UInt8 GetMaxSeverity() const = 0;
  virtual void SetMaxSeverity(UInt8 severity) = 0;
  // Length-byte name, compared byte for byte.
  virtual bool MatchesName(const UInt8* name) const = 0;
  // True with the Tierkey under which the plug-in wants the packet (0 when it registered
  // none).
  virtual bool WantsPacket(const CPacket& packet, UInt16& tierkey) = 0;
  virtual std::string GetVersionString() const = 0;

  virtual SInt16 Load(const QuibPlugin::QuibPlugCallbacks& callbacks) = 0;
  virtual SInt16 Unload() = 0;
  virtual SInt16 ReadPrefs() = 0;
  virtual SInt16 WritePrefs() = 0;
  virtual void* CreateContext() = 0;
  virtual SInt16 ProcessPacket(void* context, CPacket* packet, UInt16 tierkey) = 0;
  // out holds 256 bytes; returns out, empty when the plug-in gives no text.
  virtual char* GetPacketString(CPacket* packet, char* out, UInt16 tierkey, void* context) = 0;
  virtual bool BeginApply(void* context) = 0;
  virtual bool ApplyPacket(CPacket* packet, UInt16 tierkey, void* context) = 0;
  virtual SInt16 EndApply(void* context) = 0;
  virtual bool BeginSelect(void* context) = 0;
  virtual bool SelectPacket(CPacket* packet, UInt16 tierkey, void* context) = 0;
  virtual SInt16 EndSelect(void* context) = 0;
  virtual SInt16 Reset(void* context) = 0;
  virtual SInt16 StartCapture(void* context) = 0;
  virtual SInt16 StopCapture(void* context) = 0;
  virtual SInt16 PacketsLoaded(void* context) = 0;
  virtual SInt16 About() = 0;
  virtual SInt16 Options() = 0;
  virtual SInt16 Summary(void* context) = 0;
  // length: in, ignored (the packet's present length is sent); out, the slice length the
  // plug-in hands back.
  virtual SInt16 FilterPacket(const CPacket& packet, UInt16 tierkey, void* context,
                              short& length) = 0;
};

using IPluginPtr = TCountedPointer<IPlugin>;
