#include "notify/UActionThreads.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <log4cpp/Category.hh>

#include "platform/powerplant/LPeriodical.h"

namespace {

log4cpp::Category& ActionThreadsLog() { return log4cpp::Category::getInstance("UActionThreads"); }

struct SActionRun {
  std::function<void()> work;
  std::function<void()> done;
};

using Clock = std::chrono::steady_clock;

// A lane's drops are told at most once in this time (its first drop at once, the counts
// after), so an overload writes a line a second, however many runs it drops.
constexpr auto kDropTellInterval = std::chrono::seconds(1);

struct SActionLane {
  std::string name;
  int running = 0;
  std::deque<SActionRun> waiting;
  UInt64 dropped = 0;  // since the last time the log told
  Clock::time_point nextTell{};
};

struct SActionThreadExchange {
  std::mutex mutex;
  std::condition_variable ended;  // a thread has ended
  // The lanes that have runs going, waiting or drops untold; an idle lane is removed, so
  // actions that come and go leave nothing behind.
  std::map<UInt64, SActionLane> lanes;
  // Lanes whose runs wait for a thread only because kMaxThreads are busy, in the order
  // they began to wait (a lane may be listed twice, or after it has stopped waiting).
  std::deque<UInt64> ready;
  std::deque<std::function<void()>> finished;  // the completions, in finishing order
  int live = 0;                                // accepted runs whose completion has not run
  int threads = 0;                             // threads that exist
  int unbounded = 0;                           // threads inside an unbounded call
  bool stopping = false;
  bool shutDown = false;  // Shutdown has stopped waiting
  int stopPipe[2] = {-1, -1};
};

// Never destroyed: a thread may finish while the program exits.
SActionThreadExchange& ActionThreadExchange() {
  static auto* sExchange = [] {
    auto* exchange = new SActionThreadExchange;
    if (pipe2(exchange->stopPipe, O_CLOEXEC) != 0) {
      exchange->stopPipe[0] = exchange->stopPipe[1] = -1;
    }
    return exchange;
  }();
  return *sExchange;
}

class CActionThreadCollector : public LPeriodical {
 public:
  void SpendTime(const EventRecord&) override { UActionThreads::DeliverFinished(); }
};

CActionThreadCollector& ActionThreadCollector() {
  static auto* sCollector = new CActionThreadCollector;
  return *sCollector;
}

void LogDropped(const std::string& name, UInt64 dropped, const char* why) {
  ActionThreadsLog().warn("%s: %llu runs dropped (%s)", name.c_str(), static_cast<unsigned long long>(dropped),
                          why);
}

// Untold drops of the lanes: those due now go to told, with their counts cleared. Under the
// exchange's mutex.
bool TakeDueDrops(std::map<UInt64, SActionLane>& lanes, std::deque<std::pair<std::string, UInt64>>& told) {
  const Clock::time_point now = Clock::now();
  bool untold = false;
  for (auto it = lanes.begin(); it != lanes.end();) {
    SActionLane& lane = it->second;
    if (lane.dropped != 0) {
      if (now >= lane.nextTell) {
        told.emplace_back(lane.name, std::exchange(lane.dropped, 0));
        lane.nextTell = now + kDropTellInterval;
      } else {
        untold = true;
      }
    }
    it = lane.running == 0 && lane.waiting.empty() && lane.dropped == 0 ? lanes.erase(it) : std::next(it);
  }
  return untold;
}

// Removes the lane when nothing runs, waits or is left to tell in it. Under the exchange's
// mutex.
void RemoveIfIdle(SActionThreadExchange& exchange, std::map<UInt64, SActionLane>::iterator lane) {
  if (lane->second.running == 0 && lane->second.waiting.empty() && lane->second.dropped == 0) {
    exchange.lanes.erase(lane);
  }
}

// A lane that waits only for a thread, or lanes.end(). Under the exchange's mutex.
std::map<UInt64, SActionLane>::iterator TakeReadyLane(SActionThreadExchange& exchange) {
  while (!exchange.ready.empty()) {
    const UInt64 id = exchange.ready.front();
    exchange.ready.pop_front();
    auto lane = exchange.lanes.find(id);
    if (lane != exchange.lanes.end() && !lane->second.waiting.empty() &&
        lane->second.running < UActionThreads::kMaxRunning) {
      return lane;
    }
  }
  return exchange.lanes.end();
}

// The body of a lane's thread: its first run, then the lane's waiting runs while there are.
void RunLane(UInt64 laneID, SActionRun run) {
  SActionThreadExchange& exchange = ActionThreadExchange();
  for (;;) {
    // A thread the quit left behind writes nothing.
    try {
      run.work();
    } catch (const std::exception& e) {
      if (!UActionThreads::IsShutDown()) {
        ActionThreadsLog().error(std::string("exception out of an action thread: ") + e.what());
      }
    } catch (...) {
      if (!UActionThreads::IsShutDown()) ActionThreadsLog().error("exception out of an action thread");
    }
    std::lock_guard<std::mutex> lock(exchange.mutex);
    exchange.finished.push_back(std::move(run.done));
    auto lane = exchange.lanes.find(laneID);
    if (!exchange.stopping && !lane->second.waiting.empty()) {
      run = std::move(lane->second.waiting.front());
      lane->second.waiting.pop_front();
      continue;
    }
    --lane->second.running;
    RemoveIfIdle(exchange, lane);
    // The thread goes on with a lane that waits for one, if any.
    if (!exchange.stopping) {
      if (auto next = TakeReadyLane(exchange); next != exchange.lanes.end()) {
        laneID = next->first;
        ++next->second.running;
        run = std::move(next->second.waiting.front());
        next->second.waiting.pop_front();
        continue;
      }
    }
    --exchange.threads;
    exchange.ended.notify_all();
    return;
  }
}

}  // namespace

bool UActionThreads::Start(std::function<void()> work, std::function<void()> done) {
  return Start(kSharedLane, "action", std::move(work), std::move(done));
}

bool UActionThreads::Start(UInt64 laneID, const std::string& laneName, std::function<void()> work,
                           std::function<void()> done) {
  SActionThreadExchange& exchange = ActionThreadExchange();
  {
    std::unique_lock<std::mutex> lock(exchange.mutex);
    if (exchange.stopping) {
      lock.unlock();
      LogDropped(laneName, 1, "the program is quitting");
      return false;
    }
    SActionLane& lane = exchange.lanes[laneID];
    lane.name = laneName;
    const bool laneFull = lane.running >= kMaxRunning;
    if (laneFull || exchange.threads >= kMaxThreads) {
      if (lane.waiting.size() >= size_t(kMaxWaiting)) {
        // Told at the first drop; the count follows when its time has come (DeliverFinished).
        const Clock::time_point now = Clock::now();
        if (lane.dropped++ == 0 && now >= lane.nextTell) {
          lane.nextTell = now + kDropTellInterval;
          lock.unlock();
          ActionThreadsLog().warn("%s: more than %d runs wait; further runs are dropped", laneName.c_str(),
                                  kMaxWaiting);
        }
        return false;
      }
      lane.waiting.push_back({std::move(work), std::move(done)});
      ++exchange.live;
      if (!laneFull) {
        exchange.ready.push_back(laneID);
      }
    } else {
      std::thread thread;
      try {
        thread = std::thread(RunLane, laneID, SActionRun{std::move(work), std::move(done)});
      } catch (...) {
        RemoveIfIdle(exchange, exchange.lanes.find(laneID));
        throw;
      }
      // Counted once the thread exists (a thread that cannot be made leaves no count
      // behind); its completion is taken on this thread, so counting after the start loses
      // nothing.
      ++lane.running;
      ++exchange.threads;
      ++exchange.live;
      thread.detach();
    }
  }
  if (!ActionThreadCollector().IsIdling()) {
    ActionThreadCollector().StartIdling(kCollectInterval);
  }
  return true;
}

void UActionThreads::DeliverFinished() {
  SActionThreadExchange& exchange = ActionThreadExchange();
  std::deque<std::pair<std::string, UInt64>> dropped;
  bool untold = false;
  {
    std::lock_guard<std::mutex> lock(exchange.mutex);
    if (exchange.stopping) return;
    untold = TakeDueDrops(exchange.lanes, dropped);
  }
  for (const auto& [name, count] : dropped) LogDropped(name, count, "too many waited");
  // One at a time: a completion may run a modal loop (an alert) that comes back here and
  // takes the rest.
  for (;;) {
    std::function<void()> done;
    {
      std::lock_guard<std::mutex> lock(exchange.mutex);
      if (exchange.finished.empty() || exchange.stopping) break;
      done = std::move(exchange.finished.front());
      exchange.finished.pop_front();
    }
    if (done) {
      try {
        done();
      } catch (const std::exception& e) {
        ActionThreadsLog().error(std::string("exception out of an action's completion: ") + e.what());
      } catch (...) {
        ActionThreadsLog().error("exception out of an action's completion");
      }
    }
    std::lock_guard<std::mutex> lock(exchange.mutex);
    --exchange.live;
  }
  // Drops not told yet keep the collector going until their time has come.
  if (CountLive() == 0 && !untold) {
    ActionThreadCollector().StopIdling();
  }
}

int UActionThreads::CountLive() {
  SActionThreadExchange& exchange = ActionThreadExchange();
  std::lock_guard<std::mutex> lock(exchange.mutex);
  return exchange.live;
}

int UActionThreads::CountLanes() {
  SActionThreadExchange& exchange = ActionThreadExchange();
  std::lock_guard<std::mutex> lock(exchange.mutex);
  return int(exchange.lanes.size());
}

int UActionThreads::CountRunning() {
  SActionThreadExchange& exchange = ActionThreadExchange();
  std::lock_guard<std::mutex> lock(exchange.mutex);
  return exchange.threads;
}

int UActionThreads::StopDescriptor() { return ActionThreadExchange().stopPipe[0]; }

bool UActionThreads::IsStopping() {
  SActionThreadExchange& exchange = ActionThreadExchange();
  std::lock_guard<std::mutex> lock(exchange.mutex);
  return exchange.stopping;
}

UActionThreads::StUnboundedCall::StUnboundedCall() {
  SActionThreadExchange& exchange = ActionThreadExchange();
  std::lock_guard<std::mutex> lock(exchange.mutex);
  ++exchange.unbounded;
  exchange.ended.notify_all();  // a quit waiting for this thread may stop sooner
}

UActionThreads::StUnboundedCall::~StUnboundedCall() {
  SActionThreadExchange& exchange = ActionThreadExchange();
  std::lock_guard<std::mutex> lock(exchange.mutex);
  --exchange.unbounded;
}

bool UActionThreads::IsShutDown() {
  SActionThreadExchange& exchange = ActionThreadExchange();
  std::lock_guard<std::mutex> lock(exchange.mutex);
  return exchange.shutDown;
}

bool UActionThreads::Shutdown(double seconds) {
  SActionThreadExchange& exchange = ActionThreadExchange();
  std::deque<std::pair<std::string, UInt64>> dropped;     // by the quit
  std::deque<std::pair<std::string, UInt64>> overloaded;  // earlier, not told yet
  std::unique_lock<std::mutex> lock(exchange.mutex);
  if (!exchange.stopping) {
    exchange.stopping = true;
    if (exchange.stopPipe[1] >= 0) {
      const char stop = 1;
      (void)!write(exchange.stopPipe[1], &stop, 1);
    }
    for (auto& [id, lane] : exchange.lanes) {
      const UInt64 count = lane.waiting.size();
      exchange.live -= int(lane.waiting.size());
      lane.waiting.clear();
      if (count != 0) dropped.emplace_back(lane.name, count);
      if (lane.dropped != 0) overloaded.emplace_back(lane.name, std::exchange(lane.dropped, 0));
    }
    exchange.ready.clear();
  }
  // Every thread gets the grace; past it, only those outside an unbounded call are waited for.
  const Clock::time_point start = Clock::now();
  const auto limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  const auto grace =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kUnboundedCallGrace));
  if (!exchange.ended.wait_until(lock, start + std::min(limit, grace),
                                 [&exchange] { return exchange.threads == 0; })) {
    exchange.ended.wait_until(lock, start + limit,
                              [&exchange] { return exchange.threads == exchange.unbounded; });
  }
  exchange.shutDown = true;
  const bool allEnded = exchange.threads == 0;
  const int inCalls = exchange.unbounded;
  const int running = exchange.threads - inCalls;
  lock.unlock();
  for (const auto& [name, count] : overloaded) LogDropped(name, count, "too many waited");
  for (const auto& [name, count] : dropped) LogDropped(name, count, "the program quit before their turn");
  if (running > 0) ActionThreadsLog().error("%d action threads still run at quit", running);
  if (inCalls > 0) {
    ActionThreadsLog().warn(
        "%d action threads left inside calls that did not return (a device that stopped?)", inCalls);
  }
  ActionThreadCollector().StopIdling();
  return allEnded;
}
