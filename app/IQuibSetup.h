// The setup hub's interface: the one object that owns the shared services (name table,
// filters, message log, notifications, plug-ins, the current adapter, the global
// statistics) and obeys the global menu commands. Windows are handed the hub and ask it
// for the services; a test double can stand in for the real hub.
#pragma once

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/ppgui/LCommander.h"

struct FSSpec;
class CFilterManager;
class CInterface;
class CMessageLog;
class CNameTable;
class CNotificationSetup;
class CPluginClient;
class CPluginManager;
class CPrefsFile;
class CStatContext;

class IQuibSetup : public LCommander {
 public:
  IQuibSetup() = default;
  explicit IQuibSetup(LCommander* inSuper) : LCommander(inSuper) {}
  ~IQuibSetup() override = default;

  // The second start-up phase, once the application is up.
  virtual void StartUp() = 0;
  // A file was opened or saved.
  virtual void FileUsed(const FSSpec& inSpec) = 0;
  virtual CNameTable* GetNameTable() = 0;
  virtual CPrefsFile* GetPrefsFile() = 0;
  virtual CFilterManager* GetFilterManager() = 0;
  virtual CMessageLog* GetMessageLog() = 0;
  virtual CNotificationSetup* GetNotificationSetup() = 0;
  virtual CPluginManager* GetPluginManager() = 0;
  virtual CPluginClient* GetPluginClient() = 0;
  // The current adapter; null when none is selected.
  virtual CInterface* GetInterface() = 0;
  virtual CStatContext* GetStatContext() = 0;
  virtual void LogMessage(const char* inShortText, const char* inLongText, unsigned char inSeverity) = 0;

  // Makes the application's hub: super commander, preferences store and the plug-ins
  // folder (borrowed for the call).
  using Factory = IQuibSetup* (*)(LCommander* inSuper, CPrefsFile* inPrefs, CFURLRef inPluginFolder);
  // The hub's own code installs its factory; until then (null) the application runs
  // without a hub.
  static void SetFactory(Factory inFactory) { sFactory = inFactory; }
  static Factory GetFactory() { return sFactory; }

 private:
  static inline Factory sFactory = nullptr;
};
