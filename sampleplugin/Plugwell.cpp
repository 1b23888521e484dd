/*
 * Provides the single global plug-in object and the C entry point the host calls; only a load
 * message with a block reaches Load, and every other call returns 0.
 */
#include "sampleplugin/Plugwell.h"

Plugwell gPlugwell;

Plugwell::Plugwell() : fHead(kHead), fCallbacks(), fTail(kTail) {}

int16_t Plugwell::Load(QuibPlugin::PluginLoadParam& block) {
  if (block.fCallbacks != nullptr) {
    fCallbacks = *block.fCallbacks;
  }
  block.fPluginRef = this;
  if (fCallbacks.mGetProtocolNameProc != nullptr) {
    fCallbacks.mGetProtocolNameProc(0, nullptr);
  }
  return 0;
}

extern "C" int16_t PlugInMain(int16_t message, QuibPlugin::PluginParamBlock* block) {
  if (message == QuibPlugin::kPluginMessage_Load && block != nullptr) {
    return gPlugwell.Load(block->load);
  }
  return 0;
}
