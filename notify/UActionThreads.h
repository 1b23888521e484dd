// The threads of the actions (e-mail sendings, script runs). Each piece of work runs on a
// thread of its own; what follows it (an alert, the caller's completion) is handed to the
// main thread, which takes it at idle time: while any action thread lives, a timed idler
// collects the finished ones, and the event loop and the modal dialogs give it time.
// Start, DeliverFinished and the completions belong to the main thread.
#pragma once

#include <functional>

namespace UActionThreads {

// How often the idler looks for finished threads while any lives, in seconds.
constexpr double kCollectInterval = 0.05;

// Runs work on a new thread and returns at once; when work has returned (or thrown, which
// is logged), done runs on the main thread. done may be empty.
void Start(std::function<void()> work, std::function<void()> done);

// Runs the completions of the threads that finished, in the order they finished. The idler
// calls it; a loop that gives no idle time may call it itself.
void DeliverFinished();

// Threads started whose completion has not run yet.
int CountLive();

}  // namespace UActionThreads
