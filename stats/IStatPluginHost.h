// What the statistics engine asks of the plug-in host: packets, resets, summaries and
// capture start and stop, each on behalf of one plug-in client. The plug-in manager
// implements it; the statistics engine never sees the plug-ins themselves.
#pragma once

class CPacket;
// The party on whose behalf the plug-ins are called; passed through unchanged.
class CPluginClient;

class IStatPluginHost {
 public:
  // Every plug-in that wants the packet gets it.
  virtual void ProcessPacket(CPluginClient* client, CPacket* packet) = 0;
  // Every plug-in resets its counts for the client.
  virtual void ResetCounts(CPluginClient* client) = 0;
  // Plug-ins with the summary attribute add their summary entries.
  virtual void UpdateSummary(CPluginClient* client) = 0;
  virtual void StartCapture(CPluginClient* client) = 0;
  virtual void StopCapture(CPluginClient* client) = 0;

 protected:
  ~IStatPluginHost() = default;
};
