// A party of the host on whose behalf plug-ins are called (the setup hub for the global
// statistics, each packet-buffer view for its window or document). It receives the
// plug-ins' notifications and summary entries and keeps each plug-in's context for it.
#pragma once

#include <utility>
#include <vector>

#include "platform/toolbox/MacTypes.h"

class IPlugin;

class CPluginClient {
 public:
  CPluginClient() = default;
  // The contexts are not handed back: no message disposes of a context.
  virtual ~CPluginClient() = default;

  // A plug-in's notification for this party.
  virtual void HandleNotify(UInt8 severity, const char* shortText, const char* longText) = 0;
  // The answer goes back to the plug-in.
  virtual SInt16 HandleSummaryModifyEntry(const char* label, const char* group, UInt32 type,
                                          const void* value) = 0;
  // True when the entry exists.
  virtual bool HandleSummaryGetEntry(const char* label, const char* group, UInt32* type,
                                     void* value, UInt8* extra) = 0;
  // The party's message log.
  virtual void LogMessage(const char* shortText, const char* longText, UInt8 severity) = 0;

  // Appends a pair; an earlier pair of the plug-in is not looked for.
  void SetContextForPlugin(const IPlugin* plugin, void* context);
  // The context of the first pair of the plug-in; false when there is none.
  bool GetContextForPlugin(const IPlugin* plugin, void*& context) const;

 private:
  std::vector<std::pair<const IPlugin*, void*>> mContexts;
};
