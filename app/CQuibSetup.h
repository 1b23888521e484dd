// The setup hub: owns the shared services (name table and resolvers, filters, global
// statistics and the HTML report, plug-ins, notifications, the message log), the current
// adapter and the packet handlers registered on it, keeps its part of the preferences,
// and obeys the global menu commands.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/CCaptureSession.h"
#include "app/CRecentFileList.h"
#include "app/CWindowRegistry.h"
#include "app/HubWindows.h"
#include "app/IQuibSetup.h"
#include "capture/INetworkInterfaceInfo.h"
#include "decode/CDecodeManager.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/powerplant/LListener.h"
#include "plugins/CPluginClient.h"

class CActiveResolver;
class CFilterManagerCommander;
class CHtmlOutputManager;
class CNameTableServices;
class CPrefsStoreServices;
class CSilentResolver;
class CStatisticsHandler;
class CRecentItemsList;
class LFile;
class LWindow;

class CQuibSetup : public IQuibSetup,
                   public IDecodeSetup,
                   public LBroadcaster,
                   public CPluginClient,
                   public LListener {
 public:
  // Commands of the hub.
  enum : CommandT {
    cmd_New = 2,
    cmd_Preferences = 27,
    cmd_ShowHideToolbar = 15000,
    cmd_PluginOptions = 50100,
    cmd_DecodeGenericOnly = 50201,
    cmd_DecodeEBCDIC = 50202,
    cmd_DecodeByteRanges = 50203,
    cmd_DecodeAskAtChoice = 50204,
    cmd_ShowMessageLog = 51000,
    cmd_SelectEthernet = 52000,
    cmd_SelectEthernet2 = 52001,
    cmd_SizeStatistics = 60000,
    cmd_HistoryStatistics = 61000,
    cmd_NodeStatistics = 62000,
    cmd_ProtocolStatistics = 63000,
    cmd_ConversationStatistics = 64000,
    cmd_NetworkStatistics = 64010,
    cmd_ErrorStatistics = 64030,
    cmd_SummaryStatistics = 65000,
    cmd_HTMLOutputOptions = 66000,
    cmd_InhibitFCS = FOUR_CHAR_CODE("!FCS"),
    cmd_ShowFilterList = FOUR_CHAR_CODE("FShL"),
    cmd_NewFilter = FOUR_CHAR_CODE("FAdd"),
    cmd_ConfigureNotifications = FOUR_CHAR_CODE("NCfg"),
    cmd_ResolveOptions = FOUR_CHAR_CODE("NROp"),
    cmd_ShowNameTable = FOUR_CHAR_CODE("NSho"),
    cmd_RecentFiles = FOUR_CHAR_CODE("Rcnt"),
    cmd_NetworkSpeed = FOUR_CHAR_CODE("Sped"),
    cmd_EditSendPacket = FOUR_CHAR_CODE("TEdt"),
    cmd_TransmitOne = FOUR_CHAR_CODE("TOne"),
    cmd_InitiateSend = FOUR_CHAR_CODE("TMan"),
    cmd_SendWindow = FOUR_CHAR_CODE("TWin"),
    cmd_SendWindowAndSend = FOUR_CHAR_CODE("TWRP"),
    cmd_StartStopMonitor = FOUR_CHAR_CODE("mAct"),
    cmd_ResetMonitor = FOUR_CHAR_CODE("mRes"),
  };
  static constexpr MessageT msg_NewWindow = FOUR_CHAR_CODE("nWin");
  static constexpr ResIDT kRecentFilesMenuID = 162;
  static constexpr UInt32 kDefaultBytesPerSecond = 1250000;
  static constexpr UInt32 kDefaultBufferSize = 2097152;
  static constexpr UInt32 kMemoryLogSize = 32767;
  static constexpr ResType kLogAliasType = FOUR_CHAR_CODE("alis");
  static constexpr SInt16 kLogAliasID = 128;
  static constexpr ResType kInterfaceType = FOUR_CHAR_CODE("PRIF");
  static constexpr SInt16 kInterfaceID = 1024;
  static constexpr ResType kNetworkSpeedType = FOUR_CHAR_CODE("ui32");
  static constexpr SInt16 kNetworkSpeedID = 128;
  static constexpr ResType kWindowListType = FOUR_CHAR_CODE("SCmd");
  static constexpr SInt16 kWindowListID = 128;
  static constexpr ResType kRecentItemsType = FOUR_CHAR_CODE("Rcnt");
  static constexpr SInt16 kRecentAddressesID = 128;
  static constexpr SInt16 kRecentPortsID = 129;

  CQuibSetup(LCommander* inSuper, CPrefsFile* inPrefs, const CFURLRef& inPluginFolder);
  ~CQuibSetup() override;
  CQuibSetup(const CQuibSetup&) = delete;
  CQuibSetup& operator=(const CQuibSetup&) = delete;

  // Installs the hub's factory for the application object (the program calls it once
  // before the application starts).
  static void InstallFactory();

  // IQuibSetup
  void StartUp() override;
  void FileUsed(const FSSpec& inSpec) override;
  CNameTable* GetNameTable() override { return mNameTable.get(); }
  // IDecodeSetup: the choose-decoder dialog.
  SInt16 ChooseDecoder(SInt16 inCount, const char* inNames, SInt16 inDefaultRow) override;
  CPrefsFile* GetPrefsFile() override { return mPrefsFile; }
  CFilterManager* GetFilterManager() override { return mFilterManager.get(); }
  CMessageLog* GetMessageLog() override { return mMessageLog.get(); }
  CNotificationSetup* GetNotificationSetup() override { return mNotificationSetup.get(); }
  CPluginManager* GetPluginManager() override { return mPluginManager.get(); }
  CPluginClient* GetPluginClient() override { return this; }
  CInterface* GetInterface() override { return mInterface.get(); }
  CStatContext* GetStatContext() override { return mStatContext.get(); }
  void LogMessage(const char* inShortText, const char* inLongText, unsigned char inSeverity) override;

  // LCommander
  Boolean AllowSubRemoval(LCommander* inSub) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;

  // LListener
  void ListenToMessage(MessageT inMessage, void* ioParam) override;

  // CPluginClient
  void HandleNotify(UInt8 inSeverity, const char* inShortText, const char* inLongText) override;
  SInt16 HandleSummaryModifyEntry(const char* inLabel, const char* inGroup, UInt32 inType,
                                  const void* inValue) override;
  bool HandleSummaryGetEntry(const char* inLabel, const char* inGroup, UInt32* outType, void* outValue,
                             UInt8* outFlags) override;

  // The adapter: null allowed; the hub owns it once the call returns.
  virtual void SetInterface(CInterface* inInterface);
  virtual void GetDescriptor(Str255 outDescriptor) const;
  const NetworkInterfaceInfoPtr& GetInterfaceInfo() const { return mInterfaceInfo; }

  void MakeMessageLog();
  static CRecentItemsList* GetRecentAddresses();
  static CRecentItemsList* GetRecentPorts();

  // Global statistics and the adapter's commands.
  void DoStartGlobalStatsCapture();
  void DoStopGlobalStatsCapture();
  void DoCommandStartStopMonitor();
  // The global statistics are collected: started, and the adapter (if any) delivers.
  bool IsMonitoring() const;
  // How the user collects again after the adapter's capture ended by itself: with a
  // capture window's Start, else with Monitor Network while it monitors.
  std::string ResumeHint(bool inDeviceGone) const;
  void DoCommandResetMonitor();
  void DoCommandSelectEthernet2(const NetworkInterfaceInfoPtr* inInfo);
  void DoCommandTransmitOne();
  void DoCommandInitiateSend();
  void DoCommandInhibitFCS();
  // A new capture window with its own buffer and handler.
  void DoCommandNew();
  // The adapter chooser, which answers with command 52001.
  void DoCommandSelectEthernet();
  void DoCommandEditSendPacket();
  void DoCommandSendWindow();
  // The send window's panel, found anew each time: the window may go without the hub
  // being asked.
  ISendPanel* SendView() const;
  // The link-speed dialog: what 100 % utilisation is.
  void DoCommandNetworkSpeed();
  // The application's preferences dialog.
  void DoCommandPreferences();
  // One information dialog per Tierkey ID, until the user cancels.
  static void DoProtocolInfo(long inCount, unsigned short* inTierkeyIDs);
  CStatisticsHandler* GetStatsHandler() const { return mStatsHandler.get(); }
  CSilentResolver* GetSilentResolver() const { return mSilentResolver.get(); }
  CHtmlOutputManager* GetHtmlOutputManager() const { return mHtmlOutputManager.get(); }
  // The capture windows' sessions, the first made first.
  const std::vector<std::unique_ptr<CCaptureSession>>& GetCaptureSessions() const { return mCaptureSessions; }
  // The open window of a kind (the command that opens it); null when none is open.
  LWindow* FindWindow(CommandT inKind) const { return mWindows.Find(inKind); }

  // The one-instance window opener: makes the window from its layout when missing (the
  // pane, or the window itself for -1, gets the global statistics context), shows it
  // and brings it to the front.
  LWindow* ShowWindowBottleneck(LWindow* inWindow, ResIDT inPPobID, PaneIDT inPaneID);
  // True when the application's resources hold the window layout.
  static bool LayoutExists(ResIDT inPPobID);
  void DoCommandShowHideToolbar();

  // Preferences.
  void LoadPreferences();
  void SavePreferences();
  void LoadPreferencesInterface();
  // The stored adapter could not be restored: none is in use, and the user is told why.
  void RestoreNoAdapter(const std::string& inWhy);
  void LoadPreferencesSummaryStats();
  void LoadPreferencesNetworkSpeed();
  void LoadPreferencesWindowList();
  void LoadPreferencesRecentFileList();
  void SavePreferencesInterface();
  void SavePreferencesSummaryStats();
  void SavePreferencesRecentAddressList();
  void SavePreferencesRecentPortList();
  void SavePreferencesNetworkSpeed();
  void SavePreferencesWindowList();
  void SavePreferencesRecentFileList();
  bool IsPrefsSettingOn(const char* inKey);

  // The services that could not be made at construction (each was logged; the user
  // was told once).
  const std::vector<std::string>& GetMissingServices() const { return mMissingServices; }

 private:
  class HtmlHost;
  // Runs one construction step; a failure is logged and recorded instead of thrown.
  template <class Step>
  void BuildPiece(const char* inName, Step&& inStep);
  static CRecentItemsList* GetRecentList(CRecentItemsList*& ioList, SInt16 inID);
  void SaveRecentList(CRecentItemsList* inList, SInt16 inID);
  // Ends the sessions whose window went without the hub being asked.
  void DropCaptureSessionsWithoutWindow();

  std::unique_ptr<CInterface> mInterface;
  // The service windows and the toolbar, one of each kind, by the command that opens them.
  CWindowRegistry mWindows;
  CPrefsFile* mPrefsFile = nullptr;
  std::vector<std::unique_ptr<CCaptureSession>> mCaptureSessions;
  CRecentFileList mRecentFiles;
  NetworkInterfaceInfoPtr mInterfaceInfo;

  std::vector<std::string> mMissingServices;

  // The services, declared in the order opposite to the one they die in: the first
  // declared dies last.
  std::unique_ptr<CPrefsStoreServices> mPrefsServices;
  std::unique_ptr<HtmlHost> mHtmlHost;
  std::unique_ptr<CNameTable> mNameTable;
  std::unique_ptr<CNameTableServices> mNameServices;
  std::unique_ptr<CPluginManager> mPluginManager;
  std::unique_ptr<LFile> mMessageLogFile;
  std::unique_ptr<CMessageLog> mMessageLog;
  std::unique_ptr<CNotificationSetup> mNotificationSetup;
  std::unique_ptr<CActiveResolver> mActiveResolver;
  std::unique_ptr<CFilterManager> mFilterManager;
  std::unique_ptr<CFilterManagerCommander> mFilterCommander;
  std::unique_ptr<CStatContext> mStatContext;
  std::unique_ptr<CSilentResolver> mSilentResolver;
  std::unique_ptr<CStatisticsHandler> mStatsHandler;
  std::unique_ptr<CHtmlOutputManager> mHtmlOutputManager;

  static CRecentItemsList* sRecentAddresses;
  static CRecentItemsList* sRecentPorts;
};
