// Plugwell, the smallest plug-in: at load it keeps a copy of the host's callback table
// between two marker words, hands the host its own address as the plug-in reference and
// calls the host's first callback once. The plug-in self-tests read the object through
// that reference, so its layout is fixed: 'head', the table, 'tail'.
#pragma once

#include <cstdint>

#include "plugins/QuibPlugin.h"

class Plugwell {
 public:
  static constexpr uint32_t kHead = 0x68656164;  // 'head'
  static constexpr uint32_t kTail = 0x7461696C;  // 'tail'

  Plugwell();
  // Message 0; always 0.
  int16_t Load(QuibPlugin::PluginLoadParam& block);

  uint32_t fHead;
  QuibPlugin::QuibPlugCallbacks fCallbacks;
  uint32_t fTail;
};

extern Plugwell gPlugwell;
