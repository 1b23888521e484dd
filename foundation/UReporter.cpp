#include "foundation/UReporter.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <log4cpp/Category.hh>

namespace {

std::atomic<IReporter*> gReporter{nullptr};

log4cpp::Category& Log() { return log4cpp::Category::getInstance("Report"); }

}  // namespace

IReporter* UReporter::Install(IReporter* reporter) { return gReporter.exchange(reporter); }

IReporter* UReporter::Installed() { return gReporter.load(); }

SInt32 UReporter::Alert(short alertID, const unsigned char* message, short iconID, short soundID) {
  if (IReporter* reporter = gReporter.load()) return reporter->Alert(alertID, message, iconID, soundID);
  const std::string text = message != nullptr ? std::string(reinterpret_cast<const char*>(message + 1), message[0])
                                              : std::string();
  Log().error("alert %d not shown: %s", int(alertID), text.c_str());
  return kCancel;
}

void UReporter::Error(const std::string& text) {
  Str255 message;
  const size_t length = std::min<size_t>(text.size(), 255);
  message[0] = UInt8(length);
  std::memcpy(message + 1, text.data(), length);
  Alert(kOneButtonAlert, message, 128, -1);
}
