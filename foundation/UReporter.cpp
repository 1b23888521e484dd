#include "foundation/UReporter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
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

// The text of a report that counts pieces of work: it tells how many.
using TextOfCount = std::function<std::string(UInt64)>;

// One reason merged into a report: its newest text and how often it came.
struct SCause {
  std::string reason;
  std::string text;
  UInt64 count = 1;
  bool mixed = false;  // its texts were not all alike
  UInt64 last = 0;     // when it last came, in the order of the report's merges
  TextOfCount textOf;  // set: text tells items, the sum of what its reports counted
  UInt64 items = 0;
};

struct SReport {
  std::optional<std::string> text;  // the message's characters; none for a null message
  short iconID = 0;
  short soundID = 0;
  std::string key;          // what merges with it: its source, or its text when it has none
  std::string reason;       // the kind of failure of the newest text
  std::vector<SCause> causes;  // each reason merged in, in the order they first came
  UInt64 otherReasons = 0;  // reasons beyond kMaxReasons, told by their number only
  UInt64 merges = 0;        // merges so far, the clock of SCause::last
  std::optional<std::string> over;  // of the alert up: its source works again
  UInt64 count = 1;         // failures merged into it, itself included; 0: drops only
  UInt64 dropped = 0;       // work of the source dropped unseen since it was last told
  std::string dropSubject;  // who dropped it, for a report of drops only
  std::string dropWhat;     // what was dropped, singular
  bool mixed = false;
  bool latest = false;      // the newest text tells all: shown without a count
  TextOfCount textOf;       // set: the text tells items pieces of work; merges add them
  UInt64 items = 0;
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

// When each source's last alert was dismissed, oldest first; entries older than the retell
// interval are dropped as new ones come, so the list holds the sources told in the last
// interval only.
struct STold {
  std::string key;
  Clock::time_point when;
};
std::list<STold> gTold;
std::unordered_map<std::string, decltype(gTold)::iterator> gToldByKey;
// Sources whose failure an alert told and that were not told working since.
std::set<std::string> gToldFailing;
// When the alert up last took in a new count ({}: not since it came up).
Clock::time_point gLastRefresh{};

bool HasSource(const std::string& key) { return !key.empty() && key[0] == 's'; }

// The key of the report that tells that the source of key works again.
std::string RecoveryKey(const std::string& key) { return std::string("r").append(key, 1); }

// The source whose retell interval a report of key keeps: its own, or the one whose
// recovery it tells; empty for a report without a source.
std::string RetellKey(const std::string& key) {
  if (HasSource(key)) return key;
  if (!key.empty() && key[0] == 'r') return std::string("s").append(key, 1);
  return std::string();
}

Clock::duration RetellDuration() { return Clock::duration(gRetellInterval.load()); }

// Under gMutex.
void ForgetOldTold(Clock::time_point now) {
  while (!gTold.empty() && now - gTold.front().when >= RetellDuration()) {
    gToldByKey.erase(gTold.front().key);
    gTold.pop_front();
  }
}

// Under gMutex: when a report of key may be shown next: one alert of a source per retell
// interval, whatever it tells.
Clock::time_point DueTime(const std::string& reportKey, Clock::time_point now) {
  const std::string key = RetellKey(reportKey);
  if (key.empty()) return now;
  ForgetOldTold(now);
  const auto told = gToldByKey.find(key);
  if (told == gToldByKey.end()) return now;
  return told->second->when + RetellDuration();
}

// Under gMutex: the alert of key went.
void NoteDismissed(const std::string& reportKey, Clock::time_point now) {
  const std::string key = RetellKey(reportKey);
  if (key.empty()) return;
  if (const auto told = gToldByKey.find(key); told != gToldByKey.end()) gTold.erase(told->second);
  gTold.push_back(STold{key, now});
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

// The length of the leading lines (each ended by a line feed) all causes' texts share.
size_t SharedLines(const std::vector<SCause>& causes) {
  const std::string& first = causes.front().text;
  size_t shared = 0;
  for (size_t end = first.find('\n'); end != std::string::npos; end = first.find('\n', end + 1)) {
    const bool all = std::all_of(causes.begin(), causes.end(), [&](const SCause& c) {
      return c.text.size() > end && c.text.compare(0, end + 1, first, 0, end + 1) == 0;
    });
    if (!all) break;
    shared = end + 1;
  }
  return shared;
}

// A cause whose text tells its count is not told its times.
UInt64 TimesOf(const SCause& cause) { return cause.textOf ? 1 : cause.count; }

// A report of more than one reason: the lines its texts share once, then each reason's
// newest text with its count; when that does not fit, the newest with the number of the
// others.
std::string CausesText(const SReport& report, size_t limit) {
  const std::vector<SCause>& causes = report.causes;
  const size_t shared = SharedLines(causes);
  const std::string head = causes.front().text.substr(0, shared);
  std::string all = head;
  for (const SCause& cause : causes) {
    if (all.size() > head.size()) all += '\n';
    all += UReporter::CountedText(cause.text.substr(shared), TimesOf(cause), cause.mixed, std::string::npos);
  }
  if (report.otherReasons != 0) {
    all += "\nand " + std::to_string(report.otherReasons) + " other reasons (the log has each)";
  }
  if (limit == std::string::npos || all.size() <= limit) return all;
  const auto newest = std::max_element(causes.begin(), causes.end(),
                                       [](const SCause& a, const SCause& b) { return a.last < b.last; });
  const std::string others = "\nand " + std::to_string(causes.size() - 1 + report.otherReasons) +
                             " other reasons (the log has each)";
  if (others.size() >= limit) return others.substr(0, limit);
  return UReporter::CountedText(head + newest->text.substr(shared), TimesOf(*newest), newest->mixed,
                                limit - others.size()) +
         others;
}

std::string ShownText(const SReport& report, size_t limit) {
  if (report.count == 0 && !report.over) return DropsText(report).substr(0, limit);
  const std::string& text = *report.text;
  const auto counted = [&](size_t room) {
    if (report.latest) return text.substr(0, room);
    if (report.causes.size() + report.otherReasons > 1) return CausesText(report, room);
    if (report.textOf) return UReporter::CountedText(text, 1, false, room);
    return UReporter::CountedText(text, report.count, report.mixed, room);
  };
  // The drops and the end of the failure are told whole; the text gives way.
  std::string tail;
  if (report.dropped != 0 && report.count != 0) tail += DropsText(report);
  if (report.over) tail += "\n" + *report.over;
  if (tail.empty()) return counted(limit);
  if (limit != std::string::npos && tail.size() >= limit) return tail.substr(0, limit);
  return counted(limit == std::string::npos ? limit : limit - tail.size()) + tail;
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
  report.reason = UReporter::ReasonOf(text.value_or(std::string()));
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

// Under gMutex: counts report's failures in into's cause of their reason.
void AddCause(SReport& into, const SReport& report) {
  const UInt64 last = ++into.merges;
  for (SCause& cause : into.causes) {
    if (cause.reason != report.reason) continue;
    cause.count += report.count;
    cause.last = last;
    if (cause.textOf && report.textOf) {
      // Texts that count work tell the sum of their counts.
      cause.items += report.items;
      cause.text = cause.textOf(cause.items);
      return;
    }
    cause.mixed = cause.mixed || report.mixed || cause.text != *report.text;
    cause.text = *report.text;
    return;
  }
  if (into.causes.size() >= UReporter::kMaxReasons) {
    // The oldest gives way: the log has its text.
    into.causes.erase(into.causes.begin());
    ++into.otherReasons;
  }
  into.causes.push_back(
      SCause{report.reason, *report.text, report.count, report.mixed, last, report.textOf, report.items});
}

// Adds report to one of its source or text (under gMutex): the alert tells each reason
// with its count; a text it replaces goes to the log, unless the newest text tells all so
// far. Drops add to the count of drops and leave the text.
void Merge(SReport& into, const SReport& report) {
  if (into.dropSubject.empty()) into.dropSubject = report.dropSubject;
  if (into.dropWhat.empty()) into.dropWhat = report.dropWhat;
  into.dropped += report.dropped;
  if (report.count == 0) return;
  // A failure again: what said it was over no longer holds.
  into.over.reset();
  if (into.count == 0) {
    into.text = report.text;
    into.reason = report.reason;
    into.latest = report.latest;
    into.count = report.count;
    into.causes = report.causes;
    into.textOf = report.textOf;
    into.items = report.items;
    return;
  }
  into.count += report.count;
  const bool sums = into.textOf && report.textOf && into.reason == report.reason;
  if (report.latest) {
    into.latest = true;
    into.causes.clear();
    into.otherReasons = 0;
  } else if (report.text != into.text && !sums) {
    into.mixed = true;
    gUReporterLog.error("report merged into a later one of its source: %s", into.text.value_or("").c_str());
  }
  if (!into.latest && report.text) AddCause(into, report);
  into.text = report.text;
  into.reason = report.reason;
  if (sums) {
    into.items += report.items;
    into.text = into.textOf(into.items);
  } else {
    into.textOf = report.textOf;
    into.items = report.items;
  }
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
    gLastRefresh = Clock::time_point{};
    if (HasSource(gUp->key) && gUp->count != 0) gToldFailing.insert(gUp->key);
  }
  struct StUpEnds {
    ~StUpEnds() {
      std::lock_guard<std::mutex> lock(gMutex);
      if (gUp) {
        NoteDismissed(gUp->key, Clock::now());
        // The alert told that its source works again.
        if (gUp->over) gToldFailing.erase(gUp->key);
      }
      gUp.reset();
    }
  } ends;
  return ShowAlert(*reporter, UReporter::kOneButtonAlert, hasText ? message : nullptr, iconID, soundID);
}

// Shows the grown count of the report that is up, when its alert is the innermost one and
// it last took one in kShortestRefresh ago at least (else DeliverPending shows it later).
void RefreshUp() {
  IReporter* reporter = gReporter.load();
  if (reporter == nullptr || gAlertsUp != gUpDepth) return;
  Str255 message;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gUp || !gUpChanged || !gUp->text) return;
    const Clock::time_point now = Clock::now();
    if (gLastRefresh != Clock::time_point{} && now - gLastRefresh < UReporter::kShortestRefresh) return;
    gLastRefresh = now;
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
  if (report.count != 0 && !report.latest && report.text) {
    report.causes = {
        SCause{report.reason, *report.text, report.count, report.mixed, 0, report.textOf, report.items}};
  }
  bool showNow = mayInterrupt && UReporter::MayShowNow() && gAlertsUp == 0;
  bool mergedIntoUp = false;
  std::optional<UInt64> queuedToShow;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    const Clock::time_point now = Clock::now();
    report.due = DueTime(report.key, now);
    showNow = showNow && report.due <= now;
    if (HasSource(report.key) && report.count != 0) {
      // Failing again before it was told working: that news is gone, and the failure was told.
      if (auto news = gPendingByKey.find(RecoveryKey(report.key)); news != gPendingByKey.end()) {
        gPending.erase(news->second);
        gPendingByKey.erase(news);
        gToldFailing.insert(report.key);
      }
    }
    if (gUp && gUp->key == report.key) {
      Merge(*gUp, report);
      gUpChanged = mergedIntoUp = true;
    } else if (auto waiting = gPendingByKey.find(report.key); waiting != gPendingByKey.end()) {
      Merge(*waiting->second, report);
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

// A report in one line for the alert at quit: its first line, with its count when the rest
// held it.
std::string QuitLine(const SReport& report) {
  const std::string whole = ShownText(report, std::string::npos);
  const size_t end = whole.find('\n');
  if (end == std::string::npos) return whole;
  std::string line = whole.substr(0, end);
  if (report.count > 1 && !report.textOf && !report.latest)
    line += " (" + std::to_string(report.count) + " times)";
  if (report.count != 0 && report.dropped != 0) {
    line += ", " + std::to_string(report.dropped) + " more " + report.dropWhat +
            (report.dropped == 1 ? "" : "s") + " dropped";
  }
  return line;
}

// The alert at quit: that the program quits, then the reports' lines that fit in limit
// characters, in order, and the number of those that do not.
std::string QuitText(const std::vector<std::string>& reportLines, size_t limit) {
  // Each report's text is in one encoding of its own: all are put in UTF-8 before they meet.
  std::vector<std::string> lines;
  for (const std::string& line : reportLines) lines.push_back(TextToUTF8(line));
  std::string text = lines.size() == 1
                         ? "Skelvar is quitting. Not told yet:"
                         : "Skelvar is quitting. Not told yet (" + std::to_string(lines.size()) + "):";
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string rest = "\nand " + std::to_string(lines.size() - i - 1) + " more (the log has each)";
    const bool last = i + 1 == lines.size();
    if (text.size() + 1 + lines[i].size() + (last ? 0 : rest.size()) <= limit) {
      text += "\n" + lines[i];
      continue;
    }
    // The first that does not fit whole is cut, when there is room for the rest.
    const std::string others = "\nand " + std::to_string(lines.size() - i) + " more (the log has each)";
    if (i == 0 && text.size() + 1 + 20 + others.size() <= limit) {
      text += "\n" + FitQuotedNames(lines[i], limit - text.size() - 1 - (last ? 0 : rest.size()));
      if (!last) text += rest;
      return text;
    }
    return text + others;
  }
  return text;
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
      ureporter::gToldFailing.clear();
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
  if (!reason.empty()) report.reason = reason;
  ureporter::RaiseReport(std::move(report), kCancel);
}

void UReporter::ErrorCounted(const std::function<std::string(UInt64)>& textOf, UInt64 count,
                             const std::string& source, const std::string& reason) {
  ureporter::SReport report = ureporter::MakeReport(textOf(count), kAlertIcon, kNoSound, source);
  report.textOf = textOf;
  report.items = count;
  if (!reason.empty()) report.reason = reason;
  ureporter::RaiseReport(std::move(report), kCancel);
}

void UReporter::ErrorLatest(const std::string& text, const std::string& source, const std::string& reason) {
  ureporter::SReport report = ureporter::MakeReport(text, kAlertIcon, kNoSound, source);
  report.latest = true;
  if (!reason.empty()) report.reason = reason;
  ureporter::RaiseReport(std::move(report), kCancel);
}

void UReporter::Recovered(const std::string& source, const std::string& text, bool failedWorkKept) {
  using namespace ureporter;
  if (source.empty()) return;
  const std::string key = KeyOf(std::nullopt, source);
  std::optional<SReport> withdrawn;
  bool refresh = false;
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    bool endTold = false;  // a report that waits or is up tells the end with the failure
    if (auto waiting = gPendingByKey.find(key); waiting != gPendingByKey.end() && waiting->second->count != 0) {
      if (!failedWorkKept) {
        // What failed is lost all the same: told in its turn, with its end.
        waiting->second->over = text;
        endTold = true;
      } else if (waiting->second->dropped != 0) {
        // The work it dropped is lost all the same: that stays told.
        withdrawn = *waiting->second;
        waiting->second->count = 0;
        waiting->second->causes.clear();
      } else {
        withdrawn = *waiting->second;
        gPending.erase(waiting->second);
        gPendingByKey.erase(waiting);
      }
    }
    if (gUp && gUp->key == key && gUp->count != 0) {
      gUp->over = text;
      gUpChanged = refresh = true;
    } else if (!endTold && gToldFailing.erase(key) != 0) {
      const std::string newsKey = RecoveryKey(key);
      if (auto news = gPendingByKey.find(newsKey); news != gPendingByKey.end()) {
        news->second->text = text;
      } else if (gReporter.load() == nullptr) {
        queued = true;  // logged
      } else if (gPending.size() < UReporter::kMaxWaiting) {
        SReport news = MakeReport(text, kAlertIcon, kNoSound, std::string());
        news.key = newsKey;
        // The end is news of its source: told no sooner than its failure would be.
        news.due = DueTime(newsKey, Clock::now());
        Enqueue(std::move(news));
      }
    }
  }
  if (withdrawn) {
    gUReporterLog.info("report withdrawn, its source works again: %s",
                       ShownText(*withdrawn, std::string::npos).c_str());
  }
  if (queued && gReporter.load() == nullptr) {
    gUReporterLog.info("report not shown: %s", text.c_str());
  }
  if (refresh && OnMainThreadOutsideDelivery()) {
    {
      std::lock_guard<std::mutex> lock(gMutex);
      gLastRefresh = Clock::time_point{};  // the end is told at once
    }
    RefreshUp();
  }
}

std::string UReporter::ReasonOf(const std::string& text) {
  std::istringstream words(text);
  std::string reason;
  for (std::string word; words >> word;) {
    if (!reason.empty()) reason += ' ';
    reason += std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }) ? "#" : word;
  }
  return reason;
}

void UReporter::TellAllAtQuit() {
  using namespace ureporter;
  if (std::this_thread::get_id() != gMainThread) return;
  gHeld = false;
  std::list<SReport> waiting;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    waiting.swap(gPending);
    gPendingByKey.clear();
  }
  if (waiting.empty()) return;
  // One alert, a line a report as far as they fit; the log has each whole.
  std::vector<std::string> lines;
  for (SReport& report : waiting) {
    if (!report.text) report.text = "(no text)";
    gUReporterLog.info("told at quit: %s", ShownText(report, std::string::npos).c_str());
    lines.push_back(QuitLine(report));
  }
  SReport all = MakeReport(QuitText(lines, 255), kAlertIcon, kNoSound, std::string());
  all.key = "q";
  if (gReporter.load() != nullptr && gAlertsUp == 0 && tDeliveringPackets == 0) {
    ShowReport(std::move(all));
  } else {
    LogNotShown(all);
  }
  // What came while it was up is logged.
  {
    std::lock_guard<std::mutex> lock(gMutex);
    waiting.clear();
    waiting.swap(gPending);
    gPendingByKey.clear();
  }
  for (const SReport& report : waiting) LogNotShown(report);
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
