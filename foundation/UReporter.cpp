#include "foundation/UReporter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <log4cpp/Category.hh>

#include "platform/toolbox/TextUtils.h"

namespace ureporter {

std::atomic<IReporter*> gReporter{nullptr};

// Static initialisation runs on the main thread.
const std::thread::id gMainThread = std::this_thread::get_id();

thread_local int tDeliveringPackets = 0;

// Alerts of the reporter that are up (main thread only): queued reports wait for them.
int gAlertsUp = 0;

struct SReport {
  std::optional<std::string> text;  // the message's characters; none for a null message
  short iconID = 0;
  short soundID = 0;
};

std::mutex gPendingMutex;
std::deque<SReport> gPending;

log4cpp::Category& gUReporterLog = log4cpp::Category::getInstance("Report");

std::optional<std::string> TextOf(const unsigned char* message) {
  if (message == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(message + 1), message[0]);
}

void LogNotShown(short alertID, const std::optional<std::string>& text) {
  gUReporterLog.error("alert %d not shown: %s", int(alertID), text.value_or("").c_str());
}

// Shows the alert through reporter on the main thread; queued reports wait meanwhile.
SInt32 ShowAlert(IReporter& reporter, short alertID, const unsigned char* message, short iconID,
                 short soundID) {
  struct StAlertUp {
    StAlertUp() { ++gAlertsUp; }
    ~StAlertUp() { --gAlertsUp; }
  } up;
  return reporter.Alert(alertID, message, iconID, soundID);
}

SInt32 ShowReport(const SReport& report) {
  IReporter* reporter = gReporter.load();
  if (reporter == nullptr) {
    LogNotShown(UReporter::kOneButtonAlert, report.text);
    return UReporter::kCancel;
  }
  Str255 message;
  if (report.text) StdStringToPascal(*report.text, message);
  return ShowAlert(*reporter, UReporter::kOneButtonAlert, report.text ? message : nullptr, report.iconID,
                   report.soundID);
}

// The answer of the one-button alert: the reporter's when shown at once, kFirstChoice when
// queued.
SInt32 RaiseReport(SReport report, SInt32 headlessAnswer) {
  if (gReporter.load() == nullptr) {
    LogNotShown(UReporter::kOneButtonAlert, report.text);
    return headlessAnswer;
  }
  if (UReporter::MayShowNow() && gAlertsUp == 0) {
    // Earlier reports first, so that they keep their order.
    UReporter::DeliverPending();
    return ShowReport(report);
  }
  std::lock_guard<std::mutex> lock(gPendingMutex);
  gPending.push_back(std::move(report));
  return UReporter::kFirstChoice;
}

}  // namespace ureporter

IReporter* UReporter::Install(IReporter* reporter) {
  IReporter* const replaced = ureporter::gReporter.exchange(reporter);
  if (replaced != reporter) {
    // Reports still waiting were raised for the reporter that goes: logged, not shown by
    // the next one.
    std::deque<ureporter::SReport> waiting;
    {
      std::lock_guard<std::mutex> lock(ureporter::gPendingMutex);
      waiting.swap(ureporter::gPending);
    }
    for (const ureporter::SReport& report : waiting) ureporter::LogNotShown(kOneButtonAlert, report.text);
  }
  return replaced;
}

IReporter* UReporter::Installed() { return ureporter::gReporter.load(); }

bool UReporter::MayShowNow() {
  return std::this_thread::get_id() == ureporter::gMainThread && ureporter::tDeliveringPackets == 0;
}

bool UReporter::IsDeliveringPackets() { return ureporter::tDeliveringPackets > 0; }

UReporter::StDeliveringPackets::StDeliveringPackets() { ++ureporter::tDeliveringPackets; }

UReporter::StDeliveringPackets::~StDeliveringPackets() { --ureporter::tDeliveringPackets; }

void UReporter::Error(const std::string& text) {
  ureporter::RaiseReport({text, kAlertIcon, kNoSound}, kCancel);
}

SInt32 UReporter::Ask(short alertID, const unsigned char* message, short iconID, short soundID,
                      SInt32 headlessAnswer) {
  if (!MayShowNow()) {
    ureporter::gUReporterLog.error("question %d asked %s, answered Cancel unseen: %s", int(alertID),
                                   IsDeliveringPackets() ? "during packet delivery" : "off the main thread",
                                   ureporter::TextOf(message).value_or("").c_str());
    return kCancel;
  }
  IReporter* reporter = ureporter::gReporter.load();
  if (reporter == nullptr) {
    ureporter::LogNotShown(alertID, ureporter::TextOf(message));
    return headlessAnswer;
  }
  if (ureporter::gAlertsUp == 0) DeliverPending();
  return ureporter::ShowAlert(*reporter, alertID, message, iconID, soundID);
}

SInt32 UReporter::Ask(short alertID, const std::string& text, SInt32 headlessAnswer) {
  Str255 message;
  StdStringToPascal(text, message);
  return Ask(alertID, message, kAlertIcon, kNoSound, headlessAnswer);
}

SInt32 UReporter::Alert(short alertID, const unsigned char* message, short iconID, short soundID,
                        SInt32 headlessAnswer) {
  if (alertID == kOneButtonAlert)
    return ureporter::RaiseReport({ureporter::TextOf(message), iconID, soundID}, headlessAnswer);
  return Ask(alertID, message, iconID, soundID, headlessAnswer);
}

SInt32 UReporter::Alert(short alertID, const std::string& text, SInt32 headlessAnswer) {
  Str255 message;
  StdStringToPascal(text, message);
  return Alert(alertID, message, kAlertIcon, kNoSound, headlessAnswer);
}

void UReporter::DeliverPending() {
  if (!MayShowNow()) return;
  while (ureporter::gAlertsUp == 0) {
    ureporter::SReport next;
    {
      std::lock_guard<std::mutex> lock(ureporter::gPendingMutex);
      if (ureporter::gPending.empty()) return;
      next = std::move(ureporter::gPending.front());
      ureporter::gPending.pop_front();
    }
    ureporter::ShowReport(next);
  }
}
