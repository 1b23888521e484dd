// Self-test suite of the trigger overview dialog: it keeps copies of the triggers it is
// given and seeds its check boxes from them.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

#include "platform/powerplant/PPTypes.h"

class LWindow;

class CTriggerDialogTest : public CppUnit::TestCase {
 public:
  static CppUnit::Test* suite();

  void setUp() override;
  void tearDown() override;

  void testConstructor();
  void testSeed();

  // Fails with the message when the pane's enabled state is not the expected one.
  void oneTestEnabled(LWindow& inWindow, long inPaneID, bool inEnabled, const std::string& inMessage);
};
