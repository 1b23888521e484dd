// One plug-in bundle: its entry point, what it told the host at load, and the user's
// settings for it. Each IPlugin operation sends one message through SendMessage.
#pragma once

#include <string>

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/toolbox/MacTypes.h"
#include "plugins/IPlugin.h"
#include "plugins/QuibPlugin.h"

class CPluginTest;

class CPlugin : public IPlugin {
 public:
  // Loads the bundle's executable and looks up PlugInMain; neither failure is reported
  // here (the first message, Load, throws "mPluginProc"). The bundle is not owned.
  explicit CPlugin(CFBundleRef bundle);
  // Frees the Tierkey copy; the bundle's code stays mapped.
  ~CPlugin() override;
  CPlugin(const CPlugin&) = delete;
  CPlugin& operator=(const CPlugin&) = delete;

  const UInt16* GetTierkeys() const override { return mTierkeys; }
  UInt16 GetTierkeyCount() const override { return mTierkeyCount; }
  UInt16 GetID() override { return mID; }
  void SetID(UInt16 id) override { mID = id; }
  bool GetEnabled() const override { return mEnabled; }
  void SetEnabled(bool enabled) override { mEnabled = enabled; }
  UInt8* GetName(UInt8* out) const override;
  std::string GetName() const override;
  UInt16 GetSupportedActions() const override { return mSupportedActions; }
  UInt16 GetEnabledActions() const override { return mEnabledActions; }
  void SetEnabledActions(UInt16 actions) override { mEnabledActions = actions; }
  void EnableActions(UInt16 actions) override { mEnabledActions |= actions; }
  void DisableActions(UInt16 actions) override { mEnabledActions &= UInt16(~actions); }
  UInt16 GetAttributes() const override { return mAttributes; }
  UInt8 GetMaxSeverity() const override { return mMaxSeverity; }
  void SetMaxSeverity(UInt8 severity) override { mMaxSeverity = severity; }
  bool MatchesName(const UInt8* name) const override;
  bool WantsPacket(const CPacket& packet, UInt16& tierkey) override;
  // The bundle's CFBundleVersion; throws when the bundle or the key is missing.
  std::string GetVersionString() const override;

  // Throws the plug-in's non-zero answer as the error code.
  SInt16 Load(const QuibPlugin::QuibPlugCallbacks& callbacks) override;
  SInt16 Unload() override;
  SInt16 ReadPrefs() override;
  SInt16 WritePrefs() override;
  void* CreateContext() override;
  SInt16 ProcessPacket(void* context, CPacket* packet, UInt16 tierkey) override;
  char* GetPacketString(CPacket* packet, char* out, UInt16 tierkey, void* context) override;
  bool BeginApply(void* context) override;
  bool ApplyPacket(CPacket* packet, UInt16 tierkey, void* context) override;
  SInt16 EndApply(void* context) override;
  bool BeginSelect(void* context) override;
  bool SelectPacket(CPacket* packet, UInt16 tierkey, void* context) override;
  SInt16 EndSelect(void* context) override;
  SInt16 Reset(void* context) override;
  SInt16 StartCapture(void* context) override;
  SInt16 StopCapture(void* context) override;
  SInt16 PacketsLoaded(void* context) override;
  SInt16 About() override;
  SInt16 Options() override;
  SInt16 Summary(void* context) override;
  SInt16 FilterPacket(const CPacket& packet, UInt16 tierkey, void* context, short& length) override;

  // The only call into the plug-in. A disabled plug-in gets only messages sent with
  // always; -1 otherwise. Throws "mPluginProc" when the bundle has no entry point.
  SInt16 SendMessage(short message, QuibPlugin::PluginParamBlock* block, bool always);

  // The plug-in whose message the calling thread is handling, or null. Each thread has
  // its own, so a filter message on the replay task never disturbs the main thread's.
  static CPlugin* GetCurrentPlugin() { return sCurPlugin; }

 private:
  friend class CPluginTest;

  // Message 8 or 9 with the phase form of the block.
  SInt16 SendPhase(short message, UInt16 phase, CPacket* packet, UInt16 tierkey, UInt32& cookie,
                   void* context);
  SInt16 SendContext(short message, void* context, bool always = false);

  UInt16 mAttributes = 0;
  UInt16 mDefaultActions = 0;
  UInt16 mEnabledActions = 0;
  UInt16 mSupportedActions = 0;
  UInt16 mTierkeyCount = 0;
  UInt16* mTierkeys = nullptr;
  PlugInMainProc mPluginProc = nullptr;
  UInt8 mName[256] = {1, 'z'};
  UInt32 mSelectCookie = 0;
  UInt32 mApplyCookie = 0;
  bool mEnabled = true;
  UInt8 mMaxSeverity = 3;
  UInt16 mID = kIDNone;
  CFBundleRef mBundle;
  void* mPlugwellHook = nullptr;

  static thread_local CPlugin* sCurPlugin;
  static thread_local short sCurMessage;
  static thread_local QuibPlugin::PluginParamBlock* sCurIOParam;
};
