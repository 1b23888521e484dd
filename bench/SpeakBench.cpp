// The speak action under a burst: 1,000 notifications through one speak action whose
// speech engine (a stand-in) takes 100 ms a text. The figure is the main thread's CPU time
// per notification, which must not grow with the engine's time: the text is handed to the
// action's speech run and DoNotify returns. The wall time of the burst and the texts the
// engine was given follow. Plain timing main.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "notify/CSpeakAction.h"
#include "notify/UActionThreads.h"

namespace {

constexpr int kNotifications = 1000;
constexpr auto kSpeakTime = std::chrono::milliseconds(100);

struct SStandInChannel {
  long refCon = 0;
  SpeechTextDoneUPP textDone = nullptr;
};

// Takes kSpeakTime for every text and reports its end before returning.
class CSlowSpeechEngine : public ISpeechEngine {
 public:
  OSErr NewChannel(VoiceSpec*, SpeechChannel* chan) override {
    *chan = reinterpret_cast<SpeechChannel>(new SStandInChannel);
    return noErr;
  }
  OSErr SetInfo(SpeechChannel chan, OSType selector, const void* info) override {
    auto* c = reinterpret_cast<SStandInChannel*>(chan);
    if (selector == soRefCon) c->refCon = *static_cast<const long*>(info);
    if (selector == soTextDoneCallBack) c->textDone = reinterpret_cast<SpeechTextDoneUPP>(const_cast<void*>(info));
    return noErr;
  }
  OSErr Speak(SpeechChannel chan, const void*, unsigned long) override {
    ++texts;
    std::this_thread::sleep_for(kSpeakTime);
    auto* c = reinterpret_cast<SStandInChannel*>(chan);
    const void* next = nullptr;
    unsigned long length = 0;
    long flags = 0;
    c->textDone(chan, c->refCon, &next, &length, &flags);
    return noErr;
  }
  OSErr Stop(SpeechChannel) override { return noErr; }
  OSErr DisposeChannel(SpeechChannel chan) override {
    delete reinterpret_cast<SStandInChannel*>(chan);
    return noErr;
  }

  std::atomic<int> texts{0};
};

double ThreadCPUSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

int main() {
  CSlowSpeechEngine engine;
  CSpeakAction::InstallSpeechEngine(&engine);
  auto action = std::make_unique<CSpeakAction>();
  action->SetName("Bench");
  action->SetVoice(VoiceSpec{kVoiceCreatorEspeak, 1});
  std::vector<std::string> texts;
  for (int i = 0; i < kNotifications; ++i) texts.push_back("packet alarm " + std::to_string(i));

  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = ThreadCPUSeconds();
  for (const std::string& text : texts) action->DoNotify(text.c_str(), nullptr, 2, nullptr);
  const double cpu = ThreadCPUSeconds() - cpuStart;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

  while (action->IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::printf("speak: %.2f us per notification\n", cpu * 1e6 / kNotifications);
  std::printf("speak: burst of %d took %.1f ms wall; the engine spoke %d texts of %lld ms each\n", kNotifications,
              wall * 1e3, engine.texts.load(), static_cast<long long>(kSpeakTime.count()));
  action.reset();
  UActionThreads::Shutdown(5);
  CSpeakAction::InstallSpeechEngine(nullptr);
  return 0;
}
