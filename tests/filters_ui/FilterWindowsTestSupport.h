// Shared pieces of the filter window tests: the application's filter, window and
// protocol resources compiled for the test, a name table and a filter manager with the
// filter windows installed, and a script that acts in the front window of modal loops
// as a user would.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/CFilterNode.h"
#include "filters/ui/CAdvancedFilterView.h"
#include "filters/ui/CFilterDialog.h"
#include "filters/ui/CFilterManagerCommander.h"
#include "filters/ui/FilterWindows.h"
#include "names/CNameTable.h"
#include "packets/CPacket.h"
#include "tests/packets/FrameBuilder.h"
#include "packets/Tkyr.h"
#include "platform/hitoolbox/ControlsTesting.h"
#include "platform/ppgui/LTabGroup.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/UAlertUtilsTesting.h"
#include "ui/UKitchenSink.h"

namespace filteruitest {

// One step of a script: when the front window has the ID, act on it. An act posts at
// most one click or key as its last deed.
struct Step {
  PaneIDT windowID;
  std::function<void(LWindow&)> act;
};

class Script : public LPeriodical {
 public:
  explicit Script(std::vector<Step> inSteps) : mSteps(std::move(inSteps)) { StartIdling(); }
  ~Script() override { StopIdling(); }
  bool Done() const { return mNext == mSteps.size(); }
  size_t StepsDone() const { return mNext; }

  void SpendTime(const EventRecord&) override {
    // Give a posted click time to arrive before the next step looks at the window.
    if (mSettle > 0) {
      --mSettle;
      return;
    }
    if (Done()) return;
    WindowRef front = FrontWindow();
    LWindow* window = front != nullptr ? LWindow::FetchWindowObject(front) : nullptr;
    if (window == nullptr || !window->IsVisible() || window->GetPaneID() != mSteps[mNext].windowID) {
      // A script that cannot go on cancels its dialogs instead of hanging the test.
      if (++mStalled > 1200 && window != nullptr) {
        ADD_FAILURE() << "the script waits for window " << mSteps[mNext].windowID << " at step " << mNext << "; in front: " << window->GetPaneID() << (window->IsVisible() ? " visible" : " hidden");
        HIToolboxTesting::PostKeyCode(front, 0x35, 0x1B);
        mSettle = 3;
      }
      return;
    }
    mStalled = 0;
    const Step& step = mSteps[mNext++];
    step.act(*window);
    mSettle = 3;
  }

 private:
  std::vector<Step> mSteps;
  size_t mNext = 0;
  int mSettle = 0;
  int mStalled = 0;
};

struct MessageLog : LListener {
  void ListenToMessage(MessageT inMessage, void* ioParam) override { messages.push_back({inMessage, ioParam}); }
  std::vector<std::pair<MessageT, void*>> messages;
};

// A packet owning a copy of the frame (and the 4 bytes standing for the frame check
// sequence), classified by the loaded protocol tables.
inline CPacket MakePacket(const frames::Bytes& inFrame, UInt8 inFlags = 0) {
  frames::Bytes bytes = inFrame;
  bytes.insert(bytes.end(), 4, 0);
  std::vector<UInt8> block(16 + bytes.size());
  auto* record = reinterpret_cast<QuibPacket7*>(block.data());
  record->fTierkey = UTierkeyUtils::GetPacketTierkey(kMediaType_Ethernet, kPhysMedium_Native, bytes.data(),
                                                     UInt16(bytes.size()));
  record->fPacketLength = UInt16(bytes.size());
  record->fSliceLength = 0;
  record->fFlags = inFlags;
  record->fStatus = 0;
  record->fTimeStamp = 0;
  std::memcpy(block.data() + 16, bytes.data(), bytes.size());
  return CPacket(kMediaType_Ethernet, kPhysMedium_Native, record, nullptr, true, 0, nullptr);
}

inline void ClickPane(LWindow& inWindow, PaneIDT inID) {
  LPane* pane = inWindow.FindPaneByID(inID);
  ASSERT_NE(pane, nullptr) << "pane " << inID;
  Rect frame;
  pane->CalcPortFrameRect(frame);
  HIToolboxTesting::PostClick(inWindow.GetMacWindow(),
                              Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)});
}

// Chooses an item of a pop-up or bevel button's menu by clicking it.
inline void ChooseFromMenu(LWindow& inWindow, PaneIDT inID, MenuItemIndex inItem) {
  ControlsTesting::ChoosePopUpItem(inItem);
  ClickPane(inWindow, inID);
}

inline void Type(LWindow& inWindow, PaneIDT inID, const std::string& inText) {
  UKitchenSink::SetDescriptorForPaneID(inWindow, inID, inText);
}
inline std::string Text(LWindow& inWindow, PaneIDT inID) {
  return UKitchenSink::GetDescriptorForPaneID(inWindow, inID);
}

// Clicks the box of the node in the advanced view of the filter dialog.
inline void ClickBox(LWindow& inWindow, const CFilterNode* inNode, int inClicks = 1) {
  auto* view = dynamic_cast<CAdvancedFilterView*>(inWindow.FindPaneByID(CFilterDialog::kAdvancedView));
  ASSERT_NE(view, nullptr);
  const auto& boxes = view->GetBoxes();
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].node != inNode) continue;
    Rect r;
    ASSERT_TRUE(view->NodeIndexToLocalRect(long(i), r));
    Point p{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
    view->LocalToPortPoint(p);
    for (int c = 0; c < inClicks; ++c) HIToolboxTesting::PostClick(inWindow.GetMacWindow(), p);
    return;
  }
  FAIL() << "no box for the node";
}

class FilterWindowsTest : public uitest::DialogTest {
 protected:
  std::vector<std::string> ExtraFiles() const override {
    return {"resources/Strings.skr", "resources/Filters.skr", "resources/FilterWindows.skr", "resources/Names.skr",
            "resources/Tierkey.skr"};
  }
  void SetUp() override {
    uitest::DialogTest::SetUp();
    ControlsTesting::ClearScripts();
    recent.clear();
    SFilterWindowServices services;
    services.recentAddresses = [this] { return recent; };
    services.addRecentAddress = [this](const std::string& name) {
      std::erase(recent, name);
      recent.insert(recent.begin(), name);
    };
    URegistrar::RegisterType<LTabGroup>();
    FilterWindows::Install(services);
    ASSERT_TRUE(UTierkeyUtils::InitTierkeyUtils(nullptr));
    names = std::make_unique<CNameTable>(nullptr);
    manager = std::make_unique<CFilterManager>(names.get());
    commander = std::make_unique<CFilterManagerCommander>(nullptr, *manager);
  }
  void TearDown() override {
    uitest::CloseAllWindows();
    commander.reset();
    manager.reset();
    names.reset();
    CFilterManager::SetUserInterface(nullptr);
    FilterWindows::Services() = {};
    ControlsTesting::ClearScripts();
    uitest::DialogTest::TearDown();
  }

  CFilter* Filter(FILTER_ID id) {
    CFilter* filter = nullptr;
    manager->FilterIDToFilter(id, filter);
    return filter;
  }

  std::vector<std::string> recent;
  std::unique_ptr<CNameTable> names;
  std::unique_ptr<CFilterManager> manager;
  std::unique_ptr<CFilterManagerCommander> commander;
};

}  // namespace filteruitest
