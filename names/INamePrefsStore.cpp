/*
 * Gives the store interface its out-of-line, defaulted virtual destructor.
 */
#include "names/INamePrefsStore.h"

INamePrefsStore::~INamePrefsStore() = default;
