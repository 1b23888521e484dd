// The threads of the actions (e-mail sendings, script runs, speech). Each piece of work runs
// off the main thread; what follows it (an alert, the caller's completion) is handed to the
// main thread, which takes it at idle time: while any action thread lives, a timed idler
// collects the finished ones, and the event loop and the modal dialogs give it time.
//
// Runs of one action share a lane: at most kMaxRunning of them go at once, up to kMaxWaiting
// more wait their turn, and further ones are dropped and counted in the log (a line a second
// at most per lane). So a burst of notifications against a peer that does not answer costs a
// bounded number of threads and connections. All lanes together have at most kMaxThreads
// threads: beyond them runs wait in their lanes, and a thread whose lane has nothing more
// goes on with the lane that has waited longest. A lane with nothing running, waiting or to
// tell is removed, so actions replaced again and again leave no lanes behind. Start,
// DeliverFinished, Shutdown and the completions belong to the main thread.
#pragma once

#include <functional>
#include <string>

#include "platform/toolbox/MacTypes.h"

namespace UActionThreads {

// How often the idler looks for finished threads while any lives, in seconds.
constexpr double kCollectInterval = 0.05;
// Runs of one lane that go at once, and that may wait beyond those.
constexpr int kMaxRunning = 2;
constexpr int kMaxWaiting = 16;
// Threads of all lanes together.
constexpr int kMaxThreads = 16;

// The lane of work that names none.
constexpr UInt64 kSharedLane = 0;

// Runs work off the main thread and returns at once; when work has returned (or thrown,
// which is logged), done runs on the main thread. done may be empty. laneName names the
// lane in the log. After Shutdown, work is dropped. False when the work was dropped.
bool Start(UInt64 lane, const std::string& laneName, std::function<void()> work, std::function<void()> done);
bool Start(std::function<void()> work, std::function<void()> done);

// Runs the completions of the threads that finished, in the order they finished, and logs
// the runs dropped by lanes that have gone idle. The idler calls it; a loop that gives no
// idle time may call it itself.
void DeliverFinished();

// Runs accepted whose completion has not run yet (running or waiting).
int CountLive();
// Threads that run work now.
int CountRunning();
// Lanes kept: those with runs going or waiting, or drops not told yet.
int CountLanes();

// For work that waits: a descriptor that becomes readable when Shutdown begins (poll it
// with whatever the work waits for), and the same as a flag.
int StopDescriptor();
bool IsStopping();

// How long Shutdown waits for a thread that is inside a call that may never return.
constexpr double kUnboundedCallGrace = 0.5;

// Held by an action thread around a call that may never return and that nothing can
// interrupt (a sound device that stopped taking samples). Shutdown waits for such a thread
// kUnboundedCallGrace at most and then leaves it to end on its own. Not on the main thread.
class StUnboundedCall {
 public:
  StUnboundedCall();
  ~StUnboundedCall();
  StUnboundedCall(const StUnboundedCall&) = delete;
  StUnboundedCall& operator=(const StUnboundedCall&) = delete;
};

// True once Shutdown has stopped waiting. A thread that still runs then was left behind:
// it writes no log line and touches nothing but what its work shares (the program's
// objects are going).
bool IsShutDown();

// The quit path: drops the waiting runs (their count is logged, apart from the count of runs
// an overload dropped earlier that was not told yet), tells the running ones to
// stop through StopDescriptor and waits up to seconds for their threads to end, and
// kUnboundedCallGrace at most for those inside an unbounded call. True when none is left.
// Completions do not run any more; later work is dropped.
bool Shutdown(double seconds);

}  // namespace UActionThreads
