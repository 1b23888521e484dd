#include "notify/UActionThreads.h"

#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <log4cpp/Category.hh>

#include "platform/powerplant/LPeriodical.h"

namespace {

log4cpp::Category& ActionThreadsLog() { return log4cpp::Category::getInstance("UActionThreads"); }

struct SActionThreadExchange {
  std::mutex mutex;
  std::deque<std::function<void()>> finished;  // the completions, in finishing order
  int live = 0;
};

// Never destroyed: a thread may finish while the program exits.
SActionThreadExchange& ActionThreadExchange() {
  static auto* sExchange = new SActionThreadExchange;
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

}  // namespace

void UActionThreads::Start(std::function<void()> work, std::function<void()> done) {
  SActionThreadExchange& exchange = ActionThreadExchange();
  std::thread thread([work = std::move(work), done = std::move(done)]() mutable {
    try {
      work();
    } catch (const std::exception& e) {
      ActionThreadsLog().error(std::string("exception out of an action thread: ") + e.what());
    } catch (...) {
      ActionThreadsLog().error("exception out of an action thread");
    }
    SActionThreadExchange& exchange = ActionThreadExchange();
    std::lock_guard<std::mutex> lock(exchange.mutex);
    exchange.finished.push_back(std::move(done));
  });
  {
    // Counted once the thread exists (a thread that cannot be made leaves no count behind);
    // its completion is taken on this thread, so counting after the start loses nothing.
    std::lock_guard<std::mutex> lock(exchange.mutex);
    ++exchange.live;
    thread.detach();
  }
  if (!ActionThreadCollector().IsIdling()) {
    ActionThreadCollector().StartIdling(kCollectInterval);
  }
}

void UActionThreads::DeliverFinished() {
  SActionThreadExchange& exchange = ActionThreadExchange();
  std::deque<std::function<void()>> finished;
  {
    std::lock_guard<std::mutex> lock(exchange.mutex);
    finished.swap(exchange.finished);
  }
  // A completion may run a modal loop that comes back here: each one is taken out first.
  for (std::function<void()>& done : finished) {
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
  if (CountLive() == 0) {
    ActionThreadCollector().StopIdling();
  }
}

int UActionThreads::CountLive() {
  SActionThreadExchange& exchange = ActionThreadExchange();
  std::lock_guard<std::mutex> lock(exchange.mutex);
  return exchange.live;
}
