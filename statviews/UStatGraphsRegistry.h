// Registers the statistics windows, graphs, meters, summary and size views for creation
// from window layouts.
#pragma once

class IStatPrefsStore;

namespace UStatGraphsRegistry {
// inPrefs: where the history view reads and stores its default options (may be null).
void RegisterClasses(IStatPrefsStore* (*inPrefs)());
}
