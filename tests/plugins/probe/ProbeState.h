// The state of a probe plug-in, shared with the tests that load it. Each copy of the
// probe's shared object has its own state; a test reaches it through the exported
// ProbeGetState and decides every answer through the hook.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "plugins/QuibPlugin.h"

struct ProbeMessage {
  int16_t message;
  bool hasBlock;
  QuibPlugin::PluginParamBlock block;  // as it came in; its pointers are stale afterwards
};

struct ProbeState {
  std::vector<ProbeMessage> messages;
  // The host's table from the last message 0.
  QuibPlugin::QuibPlugCallbacks callbacks{};
  // Answers every message after it was recorded; without a hook every answer is 0.
  std::function<int16_t(int16_t message, QuibPlugin::PluginParamBlock* block)> hook;

  std::vector<int16_t> Numbers() const {
    std::vector<int16_t> numbers;
    for (const ProbeMessage& m : messages) {
      numbers.push_back(m.message);
    }
    return numbers;
  }
};

using ProbeGetStateProc = ProbeState* (*)();
