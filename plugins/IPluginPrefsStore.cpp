/*
 * Holds the process-wide store in a file-local pointer. Destroying the installed store clears that
 * pointer, so a destroyed store does not stay installed.
 */
#include "plugins/IPluginPrefsStore.h"

namespace {
IPluginPrefsStore* gPrefsFile = nullptr;
}  // namespace

IPluginPrefsStore::~IPluginPrefsStore() {
  if (gPrefsFile == this) {
    gPrefsFile = nullptr;
  }
}

IPluginPrefsStore* IPluginPrefsStore::GetPrefsFile() { return gPrefsFile; }

void IPluginPrefsStore::SetPrefsFile(IPluginPrefsStore* store) { gPrefsFile = store; }
