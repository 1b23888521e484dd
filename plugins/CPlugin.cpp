/*
 * Drives one plug-in bundle through its PlugInMain entry point. Each operation zeroes a
 * PluginParamBlock, fills in the form of it that its message uses and passes it to SendMessage.
 * For the length of the call, SendMessage records in thread-local slots the plug-in, message and
 * block the thread is handling. Load must come first. It hands over the host callbacks and takes
 * over the plug-in's name, attributes, actions and Tierkey list. The attribute and enabled-action
 * bits it sets then gate the packet-text, statistics, select, options and summary messages. Apply
 * and select runs carry a cookie from their Begin phase into later phases.
 */
#include "plugins/CPlugin.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "foundation/UAppUtils.h"
#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "platform/files/Files.h"
#include "plugins/IPluginManagerUI.h"

namespace {

// Logger for the debug lines written by the constructor and by Load.
log4cpp::Category* gLog = &log4cpp::Category::getInstance("CPlugin");

using QuibPlugin::PluginParamBlock;

// The packet fields every packet block and the filter block carry.
template <class Block>
void FillPacketFields(Block& block, const CPacket* packet, UInt16 tierkey) {
  // Begin and End phases pass a null packet; their packet fields stay as the caller's memset left
  // them, while the Tierkey is always written.
  if (packet != nullptr) {
    block.fPacket = reinterpret_cast<const QuibPlugin::PluginPacket*>(packet->GetPacketHeader());
    block.fPacketData = packet->GetPacketData();
    block.fMediaType = packet->GetMediaType();
    block.fPhysMedium = packet->GetPhysMedium();
  }
  block.fTierkey = tierkey;
}

// The application's executable as a path; empty when the Process Manager has none.
std::string ApplicationPath() {
  FSSpec app{};
  // Either failure gives an empty string, so the plug-in then receives "" as the application path.
  if (UAppUtils::GetAppLocation(app) != noErr) {
    return std::string();
  }
  UInt8 path[kFSPathCapacity];
  if (FSpMakePath(&app, path, sizeof path) != noErr) {
    return std::string();
  }
  return reinterpret_cast<const char*>(path);
}

// Restores the calling thread's current plug-in when a message ends, also when a nested
// message ran inside it.
class StCurrentPlugin {
 public:
  // Saves the thread's current slots before overwriting them. A nested SendMessage on the same
  // thread therefore restores the outer call's values, and the destructor restores them also when
  // an exception leaves SendMessage.
  StCurrentPlugin(CPlugin*& current, short& message, PluginParamBlock*& block, CPlugin* plugin,
                  short newMessage, PluginParamBlock* newBlock)
      : mCurrent(current),
        mMessage(message),
        mBlock(block),
        mSavedPlugin(current),
        mSavedMessage(message),
        mSavedBlock(block) {
    current = plugin;
    message = newMessage;
    block = newBlock;
  }
  ~StCurrentPlugin() {
    mCurrent = mSavedPlugin;
    mMessage = mSavedMessage;
    mBlock = mSavedBlock;
  }
  StCurrentPlugin(const StCurrentPlugin&) = delete;
  StCurrentPlugin& operator=(const StCurrentPlugin&) = delete;

 private:
  // References to the thread-local slots passed in; the object only lives inside one SendMessage
  // call.
  CPlugin*& mCurrent;
  short& mMessage;
  PluginParamBlock*& mBlock;
  CPlugin* mSavedPlugin;
  short mSavedMessage;
  PluginParamBlock* mSavedBlock;
};

// Deactivates the application's windows while a plug-in shows its own modal interface.
class StDesktopDeactivator {
 public:
  StDesktopDeactivator() { IPluginManagerUI::Get().DeactivateDesktop(); }
  ~StDesktopDeactivator() { IPluginManagerUI::Get().ActivateDesktop(); }
  StDesktopDeactivator(const StDesktopDeactivator&) = delete;
  StDesktopDeactivator& operator=(const StDesktopDeactivator&) = delete;
};

}  // namespace

// Each thread starts with no current plug-in, message 0 and no block.
thread_local CPlugin* CPlugin::sCurPlugin = nullptr;
thread_local short CPlugin::sCurMessage = 0;
thread_local QuibPlugin::PluginParamBlock* CPlugin::sCurIOParam = nullptr;

// With a null bundle, nothing is loaded and mPluginProc stays null, so every later message throws
// in SendMessage.
CPlugin::CPlugin(CFBundleRef bundle) : mBundle(bundle) {
  if (mBundle == nullptr) {
    return;
  }
  // The plug-in keeps its bundle object; the array it came from may go first.
  CFRetain(mBundle);
  // The result is only written to the log, never checked.
  Boolean loaded = CFBundleLoadExecutable(mBundle);
  mPluginProc = reinterpret_cast<PlugInMainProc>(
      CFBundleGetFunctionPointerForName(mBundle, CFSTR("PlugInMain")));
  if (gLog->isDebugEnabled()) {
    std::ostringstream text;
    text << "CPlugin"
         << " CFBundleLoadExecutable() returned=" << int(loaded) << " PlugInMain=0x" << std::hex
         << reinterpret_cast<std::uintptr_t>(mPluginProc);
    gLog->debug(text.str());
  }
}

// Releases the retain taken in the constructor.
CPlugin::~CPlugin() {
  delete[] mTierkeys;
  if (mBundle != nullptr) {
    CFRelease(mBundle);
  }
}

// Copies the length byte plus that many characters, at most 256 bytes, so out must hold 256 bytes.
UInt8* CPlugin::GetName(UInt8* out) const {
  std::memcpy(out, mName, size_t(mName[0]) + 1);
  return out;
}

std::string CPlugin::GetName() const {
  return std::string(reinterpret_cast<const char*>(mName + 1), mName[0]);
}

// Exact, case-sensitive comparison of the length bytes and then the characters.
bool CPlugin::MatchesName(const UInt8* name) const {
  return name != nullptr && name[0] == mName[0] && std::memcmp(name + 1, mName + 1, mName[0]) == 0;
}

// Error packets are rejected unless the plug-in asked for them, and tierkey is then left
// untouched. With no Tierkey list, every packet is wanted with tierkey 0. Otherwise the matching
// list entry is reported. The count is capped at 0x7FFF because the lookup takes an SInt16.
bool CPlugin::WantsPacket(const CPacket& packet, UInt16& tierkey) {
  if (packet.IsError() && (mAttributes & QuibPlugin::kPluginAttr_ErrorPackets) == 0) {
    return false;
  }
  tierkey = 0;
  if (mTierkeyCount == 0) {
    return true;
  }
  SInt16 count = SInt16(std::min<UInt16>(mTierkeyCount, 0x7FFF));
  SInt16 index = UTierkeyUtils::IsDescendentOfAnyArray(packet.GetTierkey(), mTierkeys, count);
  if (index < 0) {
    return false;
  }
  tierkey = mTierkeys[index];
  return true;
}

std::string CPlugin::GetVersionString() const {
  ThrowIfNull_(mBundle);
  CFTypeRef version = CFBundleGetValueForInfoDictionaryKey(mBundle, CFSTR("CFBundleVersion"));
  // A value that is not a string is treated as missing, so the check below throws for it.
  if (version != nullptr && CFGetTypeID(version) != CFStringGetTypeID()) {
    version = nullptr;
  }
  ThrowIfNull_(version);
  char text[256];
  // The conversion fails when the UTF-8 text and its terminator do not fit in 256 bytes, and an
  // error code is thrown.
  if (!CFStringGetCString(static_cast<CFStringRef>(version), text, sizeof text,
                          kCFStringEncodingUTF8)) {
    ThrowCode_('asrt');
  }
  return text;
}

SInt16 CPlugin::SendMessage(short message, QuibPlugin::PluginParamBlock* block, bool always) {
  // Checked before the entry point, so a disabled plug-in without one returns -1 instead of
  // throwing for messages not sent with always.
  if (!mEnabled && !always) {
    return -1;
  }
  ThrowIfNull_(mPluginProc);
  StCurrentPlugin current(sCurPlugin, sCurMessage, sCurIOParam, this, message, block);
  return mPluginProc(message, block);
}

SInt16 CPlugin::Load(const QuibPlugin::QuibPlugCallbacks& callbacks) {
  // The plug-in may keep the table only for the call: it is our own copy.
  QuibPlugin::QuibPlugCallbacks table = callbacks;
  // Zero-filled so that the plug-in sees a terminated copy of the current name, which it may
  // overwrite with its own.
  char name[256] = {};
  std::memcpy(name, mName + 1, mName[0]);
  std::string appPath = ApplicationPath();

  PluginParamBlock block;
  std::memset(&block, 0, sizeof block);
  QuibPlugin::PluginLoadParam& load = block.load;
  load.fAPIVersion = QuibPlugin::kPluginAPIVersion;
  load.fName = name;
  load.fCallbacks = &table;
  load.fAppPath = appPath.c_str();

  // Sent with always so that a disabled plug-in is still loaded.
  SInt16 answer = SendMessage(QuibPlugin::kPluginMessage_Load, &block, true);
  // Keeps a name that filled all 256 bytes terminated before it is logged and measured.
  name[sizeof name - 1] = '\0';
  if (gLog->isDebugEnabled()) {
    std::ostringstream text;
    text << "Load"
         << " SendMessaged() returned=" << answer << " mName=" << name;
    gLog->debug(text.str());
  }
  // A non-zero answer throws before any member changes, so the plug-in keeps its earlier name,
  // attributes and list.
  if (answer != 0) {
    ThrowCode_(answer);
  }
  const UInt16* tierkeys = load.fTierkeys;
  if (load.fTierkeyCount != 0) {
    // A count without a list is a broken answer; nothing of it is taken over.
    ThrowIfNull_(tierkeys);
  }

  // A name the plug-in wrote, such as "Stats", becomes {5,'S','t','a','t','s'}; the terminator
  // forced above keeps the length at most 255.
  size_t length = std::strlen(name);
  mName[0] = UInt8(length);
  std::memcpy(mName + 1, name, length);
  mAttributes = load.fAttributes;
  mDefaultActions = load.fDefaultActions;
  mSupportedActions = load.fSupportedActions;
  mPlugwellHook = load.fPluginRef;
  // The enabled actions start at the plug-in's defaults; saved settings applied afterwards by the
  // manager replace them.
  mEnabledActions = mDefaultActions;
  // The list from an earlier Load is freed first, so Load can run again without leaking.
  delete[] mTierkeys;
  mTierkeys = nullptr;
  mTierkeyCount = load.fTierkeyCount;
  if (mTierkeyCount != 0) {
    // The host keeps its own copy of the plug-in's Tierkey list.
    mTierkeys = new UInt16[mTierkeyCount];
    std::copy(tierkeys, tierkeys + mTierkeyCount, mTierkeys);
  }
  return answer;
}

SInt16 CPlugin::Unload() { return SendMessage(QuibPlugin::kPluginMessage_Unload, nullptr, true); }

SInt16 CPlugin::ReadPrefs() {
  return SendMessage(QuibPlugin::kPluginMessage_ReadPrefs, nullptr, true);
}

SInt16 CPlugin::WritePrefs() {
  return SendMessage(QuibPlugin::kPluginMessage_WritePrefs, nullptr, true);
}

// The answer is ignored. A plug-in that does not write fContextOut yields a null context.
void* CPlugin::CreateContext() {
  void* context = nullptr;
  PluginParamBlock block;
  std::memset(&block, 0, sizeof block);
  block.createContext.fContextOut = &context;
  SendMessage(QuibPlugin::kPluginMessage_CreateContext, &block, true);
  return context;
}

// Only for plug-ins with the statistics attribute. Not sent with always, so a disabled plug-in
// returns -1.
SInt16 CPlugin::ProcessPacket(void* context, CPacket* packet, UInt16 tierkey) {
  if ((mAttributes & QuibPlugin::kPluginAttr_Statistics) == 0) {
    return -1;
  }
  PluginParamBlock block;
  std::memset(&block, 0, sizeof block);
  FillPacketFields(block.packet, packet, tierkey);
  block.packet.fContext = context;
  return SendMessage(QuibPlugin::kPluginMessage_ProcessPacket, &block, false);
}

// out must hold at least 256 bytes. It is returned empty when the plug-in lacks the packet-text
// attribute or the column action is not enabled.
char* CPlugin::GetPacketString(CPacket* packet, char* out, UInt16 tierkey, void* context) {
  out[0] = '\0';
  if ((mAttributes & QuibPlugin::kPluginAttr_PacketText) == 0 ||
      (mEnabledActions & QuibPlugin::kPluginAction_Column) == 0) {
    return out;
  }
  PluginParamBlock block;
  std::memset(&block, 0, sizeof block);
  FillPacketFields(block.packetString, packet, tierkey);
  block.packetString.fText = out;
  block.packetString.fContext = context;
  SendMessage(QuibPlugin::kPluginMessage_GetPacketString, &block, false);
  // A text that fills the buffer still ends inside it.
  out[255] = '\0';
  return out;
}

// cookie is in and out: the plug-in may change fCookie, and the value it leaves is copied back
// whatever the answer.
SInt16 CPlugin::SendPhase(short message, UInt16 phase, CPacket* packet, UInt16 tierkey,
                          UInt32& cookie, void* context) {
  PluginParamBlock block;
  std::memset(&block, 0, sizeof block);
  FillPacketFields(block.phase, packet, tierkey);
  block.phase.fPhase = phase;
  block.phase.fCookie = cookie;
  block.phase.fContext = context;
  SInt16 answer = SendMessage(message, &block, false);
  cookie = block.phase.fCookie;
  return answer;
}

// No attribute is checked here. The cookie the Begin phase returns is kept for the packet and End
// phases.
bool CPlugin::BeginApply(void* context) {
  UInt32 cookie = 0;
  SInt16 answer = SendPhase(QuibPlugin::kPluginMessage_Apply, QuibPlugin::kPluginPhase_Begin,
                            nullptr, 0, cookie, context);
  mApplyCookie = cookie;
  return answer == 0;
}

// Each packet phase starts from the stored Begin cookie; a change the plug-in makes here is not
// kept for the next packet.
bool CPlugin::ApplyPacket(CPacket* packet, UInt16 tierkey, void* context) {
  UInt32 cookie = mApplyCookie;
  return SendPhase(QuibPlugin::kPluginMessage_Apply, QuibPlugin::kPluginPhase_Packet, packet,
                   tierkey, cookie, context) == 0;
}

SInt16 CPlugin::EndApply(void* context) {
  UInt32 cookie = mApplyCookie;
  return SendPhase(QuibPlugin::kPluginMessage_Apply, QuibPlugin::kPluginPhase_End, nullptr, 0,
                   cookie, context);
}

// Without the select attribute, no message is sent and false is returned.
bool CPlugin::BeginSelect(void* context) {
  if ((mAttributes & QuibPlugin::kPluginAttr_Select) == 0) {
    return false;
  }
  UInt32 cookie = 0;
  SInt16 answer = SendPhase(QuibPlugin::kPluginMessage_Select, QuibPlugin::kPluginPhase_Begin,
                            nullptr, 0, cookie, context);
  mSelectCookie = cookie;
  return answer == 0;
}

bool CPlugin::SelectPacket(CPacket* packet, UInt16 tierkey, void* context) {
  UInt32 cookie = mSelectCookie;
  return SendPhase(QuibPlugin::kPluginMessage_Select, QuibPlugin::kPluginPhase_Packet, packet,
                   tierkey, cookie, context) == 0;
}

SInt16 CPlugin::EndSelect(void* context) {
  UInt32 cookie = 0;
  return SendPhase(QuibPlugin::kPluginMessage_Select, QuibPlugin::kPluginPhase_End, nullptr, 0,
                   cookie, context);
}

// always defaults to false, so the context messages built on this give -1 for a disabled plug-in.
SInt16 CPlugin::SendContext(short message, void* context, bool always) {
  PluginParamBlock block;
  std::memset(&block, 0, sizeof block);
  block.context.fContext = context;
  return SendMessage(message, &block, always);
}

SInt16 CPlugin::Reset(void* context) {
  return SendContext(QuibPlugin::kPluginMessage_Reset, context);
}

SInt16 CPlugin::StartCapture(void* context) {
  return SendContext(QuibPlugin::kPluginMessage_StartCapture, context);
}

SInt16 CPlugin::StopCapture(void* context) {
  return SendContext(QuibPlugin::kPluginMessage_StopCapture, context);
}

SInt16 CPlugin::PacketsLoaded(void* context) {
  return SendContext(QuibPlugin::kPluginMessage_PacketsLoaded, context);
}

// The desktop stays deactivated while the plug-in shows its interface and is reactivated when the
// deactivator leaves scope, also on a throw.
SInt16 CPlugin::About() {
  StDesktopDeactivator deactivate;
  return SendMessage(QuibPlugin::kPluginMessage_About, nullptr, true);
}

// Without the options attribute, -1 comes back and the desktop is left as it was.
SInt16 CPlugin::Options() {
  if ((mAttributes & QuibPlugin::kPluginAttr_Options) == 0) {
    return -1;
  }
  StDesktopDeactivator deactivate;
  return SendMessage(QuibPlugin::kPluginMessage_Options, nullptr, true);
}

SInt16 CPlugin::Summary(void* context) {
  if ((mAttributes & QuibPlugin::kPluginAttr_Summary) == 0) {
    return -1;
  }
  return SendContext(QuibPlugin::kPluginMessage_Summary, context);
}

// length is in and out: it starts as the packet's actual length and receives whatever length the
// plug-in leaves in the block. The context travels as fClientRef.
SInt16 CPlugin::FilterPacket(const CPacket& packet, UInt16 tierkey, void* context, short& length) {
  PluginParamBlock block;
  std::memset(&block, 0, sizeof block);
  FillPacketFields(block.filter, &packet, tierkey);
  block.filter.fLength = SInt16(packet.GetActualLength());
  block.filter.fClientRef = context;
  SInt16 answer = SendMessage(QuibPlugin::kPluginMessage_FilterPacket, &block, false);
  length = block.filter.fLength;
  return answer;
}
