// Self-test suite of the trigger event dialog: it shows a trigger's flags, date and time,
// gives them back unchanged, and gives a new trigger a time.
#pragma once

#include <cppunit/TestCase.h>

class CTriggerEventDialogTest : public CppUnit::TestCase {
 public:
  static CppUnit::Test* suite();

  void setUp() override;
  void tearDown() override;

  void testConstructor();
  void testGetTrigger();
  void testDefaultTime();
};
