/*
 * Checks CTriggerDialog with triggers absent and present. The dialog must hold its own copies of
 * the start and stop triggers rather than the caller's objects. Its start and stop checkboxes must
 * start ticked exactly when the matching trigger was given. oneTestEnabled looks up a pane by ID
 * and compares its enabled state with the expected one.
 */
#include "selftest/CTriggerDialogTest.h"

#include <memory>

#include <cppunit/TestSuite.h>

#include "app/RegisterClasses.h"
#include "foundation/ULog4Cpp.h"
#include "notify/CTrigger.h"
#include "notify/ui/CTriggerDialog.h"
#include "platform/ppgui/LWindow.h"
#include "selftest/SelfTestAssert.h"
#include "selftest/UTestRegistrar.h"

namespace {

// Two triggers with different times, 111 and 222, so GetTime tells a copy of one from a copy of
// the other.
struct TriggerPair {
  CTrigger t1;
  CTrigger t2;
  TriggerPair() {
    t1.SetTime(111);
    t2.SetTime(222);
  }
};

}  // namespace

CppUnit::Test* CTriggerDialogTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CTriggerDialogTest");
  suite->addTest(SELFTEST_CASE(CTriggerDialogTest, testConstructor));
  suite->addTest(SELFTEST_CASE(CTriggerDialogTest, testSeed));
  return suite.release();
}

// Classes are registered before each case so each dialog can build its window. tearDown
// unregisters them all so the next suite starts with an empty registry.
void CTriggerDialogTest::setUp() { RegisterClasses(); }

void CTriggerDialogTest::tearDown() { UTestRegistrar::UnregisterAll(); }

void CTriggerDialogTest::testConstructor() {
  {
    CTriggerDialog dialog(nullptr, nullptr, nullptr);
    SELFTEST_ASSERT_MESSAGE(" startTrigger must be NULL if not set", dialog.GetStartTrigger() == nullptr);
    SELFTEST_ASSERT_MESSAGE(" stopTrigger must be NULL if not set", dialog.GetStopTrigger() == nullptr);
  }
  TriggerPair triggers;
  CTriggerDialog dialog(nullptr, &triggers.t1, &triggers.t2);
  const CTrigger* start = dialog.GetStartTrigger();
  const CTrigger* stop = dialog.GetStopTrigger();
  SELFTEST_ASSERT_MESSAGE(" startTrigger must be non-NULL if set", start != nullptr);
  // Being unequal to both originals shows the dialog holds its own object. The GetTime check then
  // shows the start copy came from t1, not t2.
  SELFTEST_ASSERT_MESSAGE("startTrigger must be a copy of, not a pointer to, set trigger", start != &triggers.t1);
  SELFTEST_ASSERT_MESSAGE("startTrigger must be a copy of, not a pointer to, set START trigger",
                          start != &triggers.t2);
  SELFTEST_ASSERT_MESSAGE("startTrigger must be a copy of set trigger", start->GetTime() == triggers.t1.GetTime());
  SELFTEST_ASSERT_MESSAGE(" stopTrigger must be non-NULL if set", stop != nullptr);
  SELFTEST_ASSERT_MESSAGE("stopTrigger must be a copy of, not a pointer to, set STOP trigger", stop != &triggers.t1);
  SELFTEST_ASSERT_MESSAGE("stopTrigger must be a copy of, not a pointer to, set trigger", stop != &triggers.t2);
  SELFTEST_ASSERT_MESSAGE("stopTrigger must be a copy of set trigger", stop->GetTime() == triggers.t2.GetTime());
}

void CTriggerDialogTest::testSeed() {
  {
    CTriggerDialog dialog(nullptr, nullptr, nullptr);
    // GetWindow is dereferenced at once, so the dialog must have built its window during
    // construction.
    LWindow& window = *dialog.GetWindow();
    SELFTEST_ASSERT_MESSAGE("start checkbox must be cleared if initial start trigger NULL",
                            window.GetValueForPaneID(CTriggerDialog::kStartBox) == 0);
    SELFTEST_ASSERT_MESSAGE("stop checkbox must be cleared if initial stop trigger NULL",
                            window.GetValueForPaneID(CTriggerDialog::kStopBox) == 0);
  }
  TriggerPair triggers;
  CTriggerDialog dialog(nullptr, &triggers.t1, &triggers.t2);
  LWindow& window = *dialog.GetWindow();
  SELFTEST_ASSERT_MESSAGE("start checkbox must be set if initial start trigger non-NULL",
                          window.GetValueForPaneID(CTriggerDialog::kStartBox) == 1);
  SELFTEST_ASSERT_MESSAGE("stop checkbox must be set if initial stop trigger non-NULL",
                          window.GetValueForPaneID(CTriggerDialog::kStopBox) == 1);
}

// Fails the case if the pane's enabled state differs from inEnabled. ThrowIfNull_ turns a missing
// pane ID into a thrown error instead of a null dereference.
void CTriggerDialogTest::oneTestEnabled(LWindow& inWindow, long inPaneID, bool inEnabled,
                                        const std::string& inMessage) {
  LPane* pane = inWindow.FindPaneByID(PaneIDT(inPaneID));
  ThrowIfNull_(pane);
  // IsEnabled's result is converted to bool first, so any nonzero value counts as enabled.
  SELFTEST_ASSERT_MESSAGE(inMessage, bool(pane->IsEnabled()) == inEnabled);
}
