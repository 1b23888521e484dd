// A plug-in for the tests: records every message and lets the test answer it.
#include "tests/plugins/probe/ProbeState.h"

namespace {
ProbeState gState;
}  // namespace

extern "C" QUIBPLUGIN_EXPORT ProbeState* ProbeGetState() { return &gState; }

extern "C" int16_t PlugInMain(int16_t message, QuibPlugin::PluginParamBlock* block) {
  ProbeMessage record{message, block != nullptr, {}};
  if (block != nullptr) {
    record.block = *block;
  }
  gState.messages.push_back(record);
  if (message == QuibPlugin::kPluginMessage_Load && block != nullptr &&
      block->load.fCallbacks != nullptr) {
    gState.callbacks = *block->load.fCallbacks;
  }
  return gState.hook ? gState.hook(message, block) : 0;
}
