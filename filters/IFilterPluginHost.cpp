/*
 * Holds the installed plug-in host in an atomic pointer. Release stores and acquire loads let the
 * threads that deliver packets see a fully built host.
 */
#include "filters/IFilterPluginHost.h"

#include <atomic>

namespace {
std::atomic<IFilterPluginHost*> gCurrentHost{nullptr};
}  // namespace

IFilterPluginHost::~IFilterPluginHost() = default;

IFilterPluginHost* IFilterPluginHost::GetCurrent() { return gCurrentHost.load(std::memory_order_acquire); }

void IFilterPluginHost::SetCurrent(IFilterPluginHost* host) {
  gCurrentHost.store(host, std::memory_order_release);
}
