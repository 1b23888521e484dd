/*
 * Keeps the installed filter preferences store in an atomic pointer, using sequentially consistent
 * defaults, and defines the destructors of both interfaces.
 */
#include <atomic>

#include "filters/IFilterManagerUI.h"
#include "filters/IFilterPrefsStore.h"

namespace {
std::atomic<IFilterPrefsStore*> gPrefsStore{nullptr};
}  // namespace

IFilterPrefsStore::~IFilterPrefsStore() = default;

IFilterPrefsStore* IFilterPrefsStore::GetPrefsFile() { return gPrefsStore.load(); }

void IFilterPrefsStore::SetPrefsFile(IFilterPrefsStore* store) { gPrefsStore.store(store); }

IFilterManagerUI::~IFilterManagerUI() = default;
