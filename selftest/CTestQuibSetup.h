// A setup hub that offers nothing: every service is null and every action does
// nothing. Windows and documents built on it must cope without services.
#pragma once

#include "app/IQuibSetup.h"

class CTestQuibSetup : public IQuibSetup {
 public:
  CTestQuibSetup() = default;
  explicit CTestQuibSetup(LCommander* inSuper) : IQuibSetup(inSuper) {}
  ~CTestQuibSetup() override = default;

  void StartUp() override {}
  void FileUsed(const FSSpec&) override {}
  CNameTable* GetNameTable() override { return nullptr; }
  CPrefsFile* GetPrefsFile() override { return nullptr; }
  CFilterManager* GetFilterManager() override { return nullptr; }
  CMessageLog* GetMessageLog() override { return nullptr; }
  CNotificationSetup* GetNotificationSetup() override { return nullptr; }
  CPluginManager* GetPluginManager() override { return nullptr; }
  CPluginClient* GetPluginClient() override { return nullptr; }
  CInterface* GetInterface() override { return nullptr; }
  CStatContext* GetStatContext() override { return nullptr; }
  void LogMessage(const char*, const char*, unsigned char) override {}
};
