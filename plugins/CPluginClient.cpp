/*
 * Keeps each plug-in's context as a list of pairs; lookup returns the first pair whose plug-in
 * pointer matches.
 */
#include "plugins/CPluginClient.h"

void CPluginClient::SetContextForPlugin(const IPlugin* plugin, void* context) {
  mContexts.emplace_back(plugin, context);
}

bool CPluginClient::GetContextForPlugin(const IPlugin* plugin, void*& context) const {
  for (const auto& [owner, value] : mContexts) {
    if (owner == plugin) {
      context = value;
      return true;
    }
  }
  return false;
}
