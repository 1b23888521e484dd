// Puts back, when it ends, what registering the application's classes installs for the whole
// process: the name and plug-in dialogs, the window makers, the statistics lists' hooks, the
// capture timers, the replay file sheet, the setup hub's factory and the reporter (a quit
// holds its reports); and it closes the application's resource file, which would
// otherwise let later tests build real alert and dialog windows. A fixture that registers the classes or starts the application
// holds one, so later tests of the same process find the process as it was.
#pragma once

#include "app/CSkelvarApp.h"
#include "app/HubWindows.h"
#include "app/IQuibSetup.h"
#include "capture/CFileNetworkInterfaceInfo.h"
#include "capture/ICaptureTimer.h"
#include "foundation/UReporter.h"
#include "names/INameTableUI.h"
#include "platform/resources/Resources.h"
#include "plugins/IPluginManagerUI.h"
#include "statviews/StatListHooks.h"

class StInstalledUIs {
 public:
  StInstalledUIs() = default;
  ~StInstalledUIs() {
    // The headless implementations are used when none is installed; putting them back
    // behaves as none.
    INameTableUI::SetCurrent(mNames);
    IPluginManagerUI::SetCurrent(mPlugins);
    HubWindows::Makers() = mMakers;
    StatListHooks::Hooks() = mHooks;
    IQuibSetup::SetFactory(mFactory);
    ICaptureTimerMaker::Install(mTimers);
    CFileNetworkInterfaceInfo::SetFileSheet(mFileSheet);
    // Reports the ended application still holds go to the log, not to a later test.
    UReporter::HoldReports(mReportsHeld);
    UReporter::Install(nullptr);
    UReporter::Install(mReporter);
    // Gives the open file's number (opening it only when it is closed) to close it.
    const SInt16 resFile = CSkelvarApp::OpenApplicationResFile();
    if (resFile != -1) CloseResFile(resFile);
  }
  StInstalledUIs(const StInstalledUIs&) = delete;
  StInstalledUIs& operator=(const StInstalledUIs&) = delete;

 private:
  INameTableUI* mNames = &INameTableUI::Get();
  IPluginManagerUI* mPlugins = &IPluginManagerUI::Get();
  SHubWindowMakers mMakers = HubWindows::Makers();
  SStatListHooks mHooks = StatListHooks::Hooks();
  IQuibSetup::Factory mFactory = IQuibSetup::GetFactory();
  IReporter* mReporter = UReporter::Installed();
  bool mReportsHeld = UReporter::AreReportsHeld();
  // Read by taking each out and putting it back at once.
  ICaptureTimerMaker* mTimers = [] {
    ICaptureTimerMaker* maker = ICaptureTimerMaker::Install(nullptr);
    ICaptureTimerMaker::Install(maker);
    return maker;
  }();
  CFileNetworkInterfaceInfo::FileSheet mFileSheet = [] {
    CFileNetworkInterfaceInfo::FileSheet sheet = CFileNetworkInterfaceInfo::SetFileSheet({});
    CFileNetworkInterfaceInfo::SetFileSheet(sheet);
    return sheet;
  }();
};
