// What the filters need of the plug-in host: a plug-in's ID by name, the plug-in of an
// ID, and the plug-in's filter answer for a packet. The plug-in manager installs its
// implementation when it exists; without one no plug-in counts as loaded.
//
// The filter interpreter calls GetPlugin and Filter on whatever thread delivers packets
// (the replay task during file replay); implementations must allow that.
#pragma once

#include "platform/toolbox/MacTypes.h"

class CPacket;
class CPluginClient;
class IPlugin;

class IFilterPluginHost {
 public:
  virtual ~IFilterPluginHost();

  // True with the ID of the loaded plug-in of that name.
  virtual bool GetPluginIndex(const char* name, UInt16& outID) = 0;
  // The loaded plug-in with that ID, or null.
  virtual IPlugin* GetPlugin(UInt16 id) = 0;
  // -1 when the plug-in does not want the packet, else its answer (0: the packet
  // passes); the plug-in may write a slice length (0 = the whole packet).
  virtual long Filter(IPlugin* plugin, CPluginClient* client, const CPacket& packet,
                      short* sliceLength) = 0;

  // The installed host, or null.
  static IFilterPluginHost* GetCurrent();
  static void SetCurrent(IFilterPluginHost* host);
};
