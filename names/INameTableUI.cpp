/*
 * Supplies the base dialog methods, which report cancel or do nothing, and a headless
 * implementation that Get returns until SetCurrent installs another; passing null to SetCurrent
 * brings the headless one back.
 */
#include "names/INameTableUI.h"

#include <chrono>
#include <thread>

#include "platform/powerplant/LPeriodical.h"

INameTableUI::~INameTableUI() = default;

bool INameTableUI::EditEntry(CNameTable&, SNameTableEntry&, UInt8) { return false; }

bool INameTableUI::ChooseAddress(CNameTable&, CMediaSpec&) { return false; }

void INameTableUI::EditResolveOptions(CNameTable&) {}

namespace {

class CHeadlessNameTableUI : public INameTableUI {
 public:
  void BeginProgress(const std::string&, UInt32, UInt32) override {}
  void SetProgress(UInt32) override {}
  void EndProgress() override {}
  // Gives the periodicals idle time so the resolver can deliver its answer; it never reports a
  // cancel, so it waits for as long as isDone stays false.
  bool WaitForLookup(const std::function<bool()>& isDone) override {
    EventRecord idle{};
    while (!isDone()) {
      LPeriodical::DevoteTimeToIdlers(idle);
      // Checking again avoids a 2 ms sleep after the answer has already arrived.
      if (!isDone()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return false;
  }
};

CHeadlessNameTableUI gHeadless;
INameTableUI* gCurrent = nullptr;

}  // namespace

INameTableUI& INameTableUI::Get() { return gCurrent != nullptr ? *gCurrent : gHeadless; }

void INameTableUI::SetCurrent(INameTableUI* ui) { gCurrent = ui; }
