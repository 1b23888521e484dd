/*
 * Keeps the process's one preferences store pointer, set by SetPrefsFile and read by GetPrefsFile;
 * nothing here owns or deletes it.
 */
#include "decode/IDecodePrefsStore.h"

namespace {
IDecodePrefsStore* gPrefsStore = nullptr;
}  // namespace

IDecodePrefsStore::~IDecodePrefsStore() = default;

IDecodePrefsStore* IDecodePrefsStore::GetPrefsFile() { return gPrefsStore; }

void IDecodePrefsStore::SetPrefsFile(IDecodePrefsStore* store) { gPrefsStore = store; }
