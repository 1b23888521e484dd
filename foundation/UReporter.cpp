#include "foundation/UReporter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <log4cpp/Category.hh>

#include "foundation/StringUtils.h"
#include "platform/toolbox/TextUtils.h"

namespace ureporter {

std::atomic<IReporter*> gReporter{nullptr};

// Static initialisation runs on the main thread.
const std::thread::id gMainThread = std::this_thread::get_id();

thread_local int tDeliveringPackets = 0;

// Alerts of the reporter that are up (main thread only): queued reports wait for them.
int gAlertsUp = 0;
// Set by the quit path (main thread only).
bool gHeld = false;

using Clock = std::chrono::steady_clock;

struct SReport {
  std::optional<std::string> text;  // the message's characters; none for a null message
  short iconID = 0;
  short soundID = 0;
  std::string key;          // what merges with it: its source, or its text when it has none
  std::string reason;       // what makes a report of its source new (empty: never new)
  UInt64 count = 1;         // failures merged into it, itself included; 0: drops only
  UInt64 dropped = 0;       // work of the source dropped unseen since it was last told
  std::string dropSubject;  // who dropped it, for a report of drops only
  std::string dropWhat;     // what was dropped, singular
  bool mixed = false;
  bool latest = false;      // the newest text tells all: shown without a count
  Clock::time_point due{};  // not shown before
  UInt64 seq = 0;           // its place in the order the waiting reports came
};

// Guards the waiting reports, the one up and the count of those dropped.
std::mutex gMutex;
std::list<SReport> gPending;
std::unordered_map<std::string, std::list<SReport>::iterator> gPendingByKey;
UInt64 gNextSeq = 0;
// The report whose alert is up (set and cleared on the main thread); its count may grow
// from any thread.
std::optional<SReport> gUp;
int gUpDepth = 0;  // gAlertsUp while it is up: only then is it the innermost alert
bool gUpChanged = false;

std::atomic<Clock::rep> gRetellInterval{
    std::chrono::duration_cast<Clock::duration>(UReporter::kRetellInterval).count()};

// When each source's last alert was dismissed, oldest first, with the reasons its alerts
// told meanwhile; entries older than the retell interval are dropped as new ones come, so
// the list holds the sources told in the last interval only.
struct STold {
  std::string key;
  Clock::time_point when;
  std::vector<std::string> reasons;  // the newest last, at most kToldReasons
};
constexpr size_t kToldReasons = 8;
std::list<STold> gTold;
std::unordered_map<std::string, decltype(gTold)::iterator> gToldByKey;

bool HasSource(const std::string& key) { return !key.empty() && key[0] == 's'; }

Clock::duration RetellDuration() { return Clock::duration(gRetellInterval.load()); }

// Under gMutex.
void ForgetOldTold(Clock::time_point now) {
  while (!gTold.empty() && now - gTold.front().when >= RetellDuration()) {
    gToldByKey.erase(gTold.front().key);
    gTold.pop_front();
  }
}

// Under gMutex: when a report of key with reason may be shown next. A reason the source's
// alerts of the last interval did not tell is a new failure: due at once.
Clock::time_point DueTime(const std::string& key, const std::string& reason, Clock::time_point now) {
  if (!HasSource(key)) return now;
  ForgetOldTold(now);
  const auto told = gToldByKey.find(key);
  if (told == gToldByKey.end()) return now;
  const std::vector<std::string>& reasons = told->second->reasons;
  if (!reason.empty() && std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) return now;
  return told->second->when + RetellDuration();
}

// Under gMutex: the alert of key, which told reason, went.
void NoteDismissed(const std::string& key, const std::string& reason, Clock::time_point now) {
  if (!HasSource(key)) return;
  std::vector<std::string> reasons;
  if (const auto told = gToldByKey.find(key); told != gToldByKey.end()) {
    reasons = std::move(told->second->reasons);
    gTold.erase(told->second);
  }
  if (!reason.empty() && std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) {
    if (reasons.size() >= kToldReasons) reasons.erase(reasons.begin());
    reasons.push_back(reason);
  }
  gTold.push_back(STold{key, now, std::move(reasons)});
  gToldByKey[key] = std::prev(gTold.end());
  ForgetOldTold(now);
}

std::string DropsText(const SReport& report) {
  const std::string what = report.dropWhat + (report.dropped == 1 ? "" : "s");
  if (report.count == 0) {
    return report.dropSubject + " dropped " + std::to_string(report.dropped) + " " + what +
           ", as too many waited.";
  }
  return std::string("\n").append(std::to_string(report.dropped)) + " more " + what +
         (report.dropped == 1 ? " was" : " were") + " dropped, as too many waited.";
}

std::string ShownText(const SReport& report, size_t limit) {
  if (report.count == 0) return DropsText(report).substr(0, limit);
  const std::string& text = *report.text;
  const auto counted = [&](size_t room) {
    return report.latest ? text.substr(0, room)
                         : UReporter::CountedText(text, report.count, report.mixed, room);
  };
  if (report.dropped == 0) return counted(limit);
  // The drops are told whole; the text gives way.
  const std::string drops = DropsText(report);
  if (limit != std::string::npos && drops.size() >= limit) return drops.substr(0, limit);
  return counted(limit == std::string::npos ? limit : limit - drops.size()) + drops;
}

log4cpp::Category& gUReporterLog = log4cpp::Category::getInstance("Report");

std::optional<std::string> TextOf(const unsigned char* message) {
  if (message == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(message + 1), message[0]);
}

std::string KeyOf(const std::optional<std::string>& text, const std::string& source) {
  if (!source.empty()) return "s" + source;
  return text ? "t" + *text : std::string("n");
}

SReport MakeReport(std::optional<std::string> text, short iconID, short soundID, const std::string& source) {
  SReport report;
  report.key = KeyOf(text, source);
  report.reason = text.value_or(std::string());
  report.text = std::move(text);
  report.iconID = iconID;
  report.soundID = soundID;
  return report;
}

void LogNotShown(const SReport& report) {
  SReport shown = report;
  if (!shown.text) shown.text = "(no text)";
  gUReporterLog.error("report not shown: %s", ShownText(shown, std::string::npos).c_str());
}

void LogQuestionNotShown(short alertID, const std::optional<std::string>& text) {
  gUReporterLog.error("question not asked (layout %d): %s", int(alertID), text.value_or("(no text)").c_str());
}

// Adds report to one of its source or text (under gMutex): the alert tells the newest
// reason with the count; a text it replaces goes to the log, unless the newest text tells
// all so far. Drops add to the count of drops and leave the text.
void Merge(SReport& into, const SReport& report) {
  if (into.dropSubject.empty()) into.dropSubject = report.dropSubject;
  if (into.dropWhat.empty()) into.dropWhat = report.dropWhat;
  into.dropped += report.dropped;
  if (report.count == 0) return;
  if (into.count == 0) {
    into.text = report.text;
    into.reason = report.reason;
    into.latest = report.latest;
    into.count = report.count;
    return;
  }
  into.count += report.count;
  if (report.latest) {
    into.latest = true;
  } else if (report.text != into.text) {
    into.mixed = true;
    gUReporterLog.error("report merged into a later one of its source: %s", into.text.value_or("").c_str());
  }
  into.text = report.text;
  into.reason = report.reason;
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

SInt32 ShowReport(SReport report) {
  IReporter* reporter = gReporter.load();
  if (reporter == nullptr) {
    LogNotShown(report);
    return UReporter::kCancel;
  }
  Str255 message;
  if (report.text) {
    const std::string shown = ShownText(report, 255);
    // The alert shows its names shortened: the log has the whole text.
    if (const std::string whole = ShownText(report, std::string::npos); shown != whole) {
      gUReporterLog.info("report: %s", whole.c_str());
    }
    StdStringToPascal(shown, message);
  }
  const bool hasText = report.text.has_value();
  const short iconID = report.iconID;
  const short soundID = report.soundID;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gUp = std::move(report);
    gUpDepth = gAlertsUp + 1;
    gUpChanged = false;
  }
  struct StUpEnds {
    ~StUpEnds() {
      std::lock_guard<std::mutex> lock(gMutex);
      if (gUp) NoteDismissed(gUp->key, gUp->reason, Clock::now());
      gUp.reset();
    }
  } ends;
  return ShowAlert(*reporter, UReporter::kOneButtonAlert, hasText ? message : nullptr, iconID, soundID);
}

// Shows the grown count of the report that is up, when its alert is the innermost one.
void RefreshUp() {
  IReporter* reporter = gReporter.load();
  if (reporter == nullptr || gAlertsUp != gUpDepth) return;
  Str255 message;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gUp || !gUpChanged || !gUp->text) return;
    gUpChanged = false;
    StdStringToPascal(ShownText(*gUp, 255), message);
  }
  reporter->Update(message);
}

// Under gMutex: queues report after those that wait; answers its number.
UInt64 Enqueue(SReport report) {
  report.seq = gNextSeq++;
  const std::string key = report.key;
  gPending.push_back(std::move(report));
  gPendingByKey.emplace(key, std::prev(gPending.end()));
  return gPending.back().seq;
}

// Shows the waiting reports that are due, in order, up to the one numbered last; those
// raised meanwhile (while these alerts are up) wait for the next call, so that a stream of
// reports never keeps the caller showing alerts. Answers the answer of report last's alert,
// kFirstChoice when it was not shown.
SInt32 ShowWaiting(UInt64 last) {
  SInt32 answer = UReporter::kFirstChoice;
  while (gAlertsUp == 0 && !gHeld) {
    SReport next;
    {
      std::lock_guard<std::mutex> lock(gMutex);
      // The first that is due; the others keep their order (at most kMaxWaiting wait).
      const Clock::time_point now = Clock::now();
      auto due = std::find_if(gPending.begin(), gPending.end(),
                              [now, last](const SReport& r) { return r.seq <= last && r.due <= now; });
      if (due == gPending.end()) break;
      next = std::move(*due);
      gPendingByKey.erase(next.key);
      gPending.erase(due);
    }
    const bool isLast = next.seq == last;
    const SInt32 shown = ShowReport(std::move(next));
    if (isLast) answer = shown;
  }
  return answer;
}

bool OnMainThreadOutsideDelivery() {
  return std::this_thread::get_id() == gMainThread && tDeliveringPackets == 0;
}

// The answer of the one-button alert: the reporter's when shown at once, kFirstChoice when
// queued or merged. A report that may not interrupt its caller waits for idle time.
SInt32 RaiseReport(SReport report, SInt32 headlessAnswer, bool mayInterrupt = true) {
  if (gReporter.load() == nullptr) {
    LogNotShown(report);
    return headlessAnswer;
  }
  bool showNow = mayInterrupt && UReporter::MayShowNow() && gAlertsUp == 0;
  bool mergedIntoUp = false;
  std::optional<UInt64> queuedToShow;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    const Clock::time_point now = Clock::now();
    report.due = DueTime(report.key, report.count != 0 ? report.reason : std::string(), now);
    showNow = showNow && report.due <= now;
    if (gUp && gUp->key == report.key) {
      Merge(*gUp, report);
      gUpChanged = mergedIntoUp = true;
    } else if (auto waiting = gPendingByKey.find(report.key); waiting != gPendingByKey.end()) {
      Merge(*waiting->second, report);
      // A new reason makes what waits due at once.
      waiting->second->due = std::min(waiting->second->due, report.due);
      return UReporter::kFirstChoice;
    } else if (!showNow) {
      if (gPending.size() >= UReporter::kMaxWaiting) {
        gUReporterLog.error("alert not shown (%zu others wait): %s", gPending.size(),
                            report.text.value_or("").c_str());
        return UReporter::kFirstChoice;
      }
      Enqueue(std::move(report));
      return UReporter::kFirstChoice;
    } else if (!gPending.empty()) {
      // Earlier reports first, so that they keep their order.
      queuedToShow = Enqueue(std::move(report));
    }
  }
  if (mergedIntoUp) {
    if (OnMainThreadOutsideDelivery()) RefreshUp();
    return UReporter::kFirstChoice;
  }
  if (queuedToShow) return ShowWaiting(*queuedToShow);
  return ShowReport(std::move(report));
}

}  // namespace ureporter

IReporter* UReporter::Install(IReporter* reporter) {
  IReporter* const replaced = ureporter::gReporter.exchange(reporter);
  if (replaced != reporter) {
    // Reports still waiting were raised for the reporter that goes: logged, not shown by
    // the next one.
    std::list<ureporter::SReport> waiting;
    {
      std::lock_guard<std::mutex> lock(ureporter::gMutex);
      waiting.swap(ureporter::gPending);
      ureporter::gPendingByKey.clear();
      // The next reporter has told nothing yet.
      ureporter::gTold.clear();
      ureporter::gToldByKey.clear();
    }
    for (const ureporter::SReport& report : waiting) ureporter::LogNotShown(report);
  }
  return replaced;
}

IReporter* UReporter::Installed() { return ureporter::gReporter.load(); }

bool UReporter::MayShowNow() { return ureporter::OnMainThreadOutsideDelivery() && !ureporter::gHeld; }

void UReporter::HoldReports(bool hold) {
  if (std::this_thread::get_id() == ureporter::gMainThread) ureporter::gHeld = hold;
}

bool UReporter::AreReportsHeld() { return ureporter::gHeld; }

bool UReporter::IsDeliveringPackets() { return ureporter::tDeliveringPackets > 0; }

UReporter::StDeliveringPackets::StDeliveringPackets() { ++ureporter::tDeliveringPackets; }

UReporter::StDeliveringPackets::~StDeliveringPackets() { --ureporter::tDeliveringPackets; }

std::string UReporter::CountedText(const std::string& text, UInt64 count, bool mixed, size_t limit) {
  // A name the text quotes is shortened in its middle rather than cut.
  if (count <= 1) return FitQuotedNames(text, limit);
  const std::string suffix = mixed ? " (" + std::to_string(count) + " times, not all alike: the log has each)"
                                   : " (" + std::to_string(count) + " times)";
  if (limit == std::string::npos) return text + suffix;
  if (suffix.size() >= limit) return suffix.substr(0, limit);
  return FitQuotedNames(text, limit - suffix.size()) + suffix;
}

void UReporter::Error(const std::string& text) { Error(text, std::string()); }

void UReporter::Error(const std::string& text, const std::string& source) {
  ureporter::RaiseReport(ureporter::MakeReport(text, kAlertIcon, kNoSound, source), kCancel);
}

void UReporter::Error(const std::string& text, const std::string& source, const std::string& reason) {
  ureporter::SReport report = ureporter::MakeReport(text, kAlertIcon, kNoSound, source);
  report.reason = reason;
  ureporter::RaiseReport(std::move(report), kCancel);
}

void UReporter::ErrorLatest(const std::string& text, const std::string& source, const std::string& reason) {
  ureporter::SReport report = ureporter::MakeReport(text, kAlertIcon, kNoSound, source);
  report.latest = true;
  report.reason = reason;
  ureporter::RaiseReport(std::move(report), kCancel);
}

void UReporter::Dropped(const std::string& source, const std::string& subject, const std::string& what,
                        UInt64 count) {
  if (count == 0) return;
  ureporter::SReport report = ureporter::MakeReport(std::string(), kAlertIcon, kNoSound, source);
  report.count = 0;
  report.dropped = count;
  report.dropSubject = subject;
  report.dropWhat = what;
  // Raised on the notification path: never an alert from inside it.
  ureporter::RaiseReport(std::move(report), kCancel, false);
}

std::chrono::milliseconds UReporter::RetellInterval() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(ureporter::RetellDuration());
}

std::chrono::milliseconds UReporter::SetRetellInterval(std::chrono::milliseconds interval) {
  const std::chrono::milliseconds before = RetellInterval();
  ureporter::gRetellInterval.store(std::chrono::duration_cast<ureporter::Clock::duration>(interval).count());
  return before;
}

SInt32 UReporter::Ask(short alertID, const unsigned char* message, short iconID, short soundID,
                      SInt32 headlessAnswer) {
  if (!ureporter::OnMainThreadOutsideDelivery()) {
    ureporter::gUReporterLog.error("question %d asked %s, answered Cancel unseen: %s", int(alertID),
                                   IsDeliveringPackets() ? "during packet delivery" : "off the main thread",
                                   ureporter::TextOf(message).value_or("").c_str());
    return kCancel;
  }
  IReporter* reporter = ureporter::gReporter.load();
  if (reporter == nullptr) {
    ureporter::LogQuestionNotShown(alertID, ureporter::TextOf(message));
    return headlessAnswer;
  }
  if (ureporter::gAlertsUp == 0) DeliverPending();
  return ureporter::ShowAlert(*reporter, alertID, message, iconID, soundID);
}

SInt32 UReporter::Ask(short alertID, const std::string& text, SInt32 headlessAnswer) {
  Str255 message;
  StdStringToPascal(FitQuotedNames(text, 255), message);
  return Ask(alertID, message, kAlertIcon, kNoSound, headlessAnswer);
}

SInt32 UReporter::Alert(short alertID, const unsigned char* message, short iconID, short soundID,
                        SInt32 headlessAnswer) {
  if (alertID == kOneButtonAlert) {
    return ureporter::RaiseReport(
        ureporter::MakeReport(ureporter::TextOf(message), iconID, soundID, std::string()), headlessAnswer);
  }
  return Ask(alertID, message, iconID, soundID, headlessAnswer);
}

SInt32 UReporter::Alert(short alertID, const std::string& text, SInt32 headlessAnswer) {
  Str255 message;
  StdStringToPascal(FitQuotedNames(text, 255), message);
  return Alert(alertID, message, kAlertIcon, kNoSound, headlessAnswer);
}

void UReporter::DeliverPending() {
  if (!MayShowNow()) return;
  if (ureporter::gAlertsUp > 0) {
    ureporter::RefreshUp();
    return;
  }
  UInt64 last = 0;
  {
    std::lock_guard<std::mutex> lock(ureporter::gMutex);
    if (ureporter::gPending.empty()) return;
    last = ureporter::gPending.back().seq;
  }
  ureporter::ShowWaiting(last);
}
