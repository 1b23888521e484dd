// Named preferences several windows share: whether the adapter chooser opens at launch,
// the stored send packet, and each window's automatic-scrolling settings. Without a
// store the getters give their defaults and the setters do nothing.
#pragma once

#include <string>

#include "platform/toolbox/MacTypes.h"

class UPrefsFile {
 public:
  static constexpr const char* kWindowKey_MessageLog = "message log";
  static constexpr const char* kWindowKey_PacketList = "packet list";
  static constexpr const char* kPrefsKey_ShowSelectInterfaceOnLaunch = "select-adapter-on-launch";
  static constexpr const char* kPrefsKey_ResumeAutoScrollEnabled = "resume auto-scroll";
  static constexpr const char* kPrefsKey_ResumeAutoScrollSecondCount = "resume auto-scroll time";
  static constexpr ResType kSendPacketType = FOUR_CHAR_CODE("Pckt");
  static constexpr SInt16 kSendPacketID = 130;

  static bool GetShowSelectInterfaceOnLaunch();
  static void SetShowSelectInterfaceOnLaunch(bool show);
  // The stored frame in a handle the caller owns; null without a store. A missing block
  // is thrown as resNotFound.
  static Handle GetSendPacket();
  static void SetSendPacket(const void* data, unsigned long length);
  static bool GetResumeAutoScroll(const std::string& windowKey);
  static void SetResumeAutoScroll(const std::string& windowKey, bool resume);
  static long GetResumeAutoScrollSecondCount(const std::string& windowKey);
  static void SetResumeAutoScrollSecondCount(const std::string& windowKey, long seconds);
};
