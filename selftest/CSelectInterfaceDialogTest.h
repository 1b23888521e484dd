// Self-test suites of the adapter chooser: its list, selection, description text, OK and
// Cancel, unlocking a locked adapter and the show-at-launch checkbox; and the (empty)
// suite of the packet-file description.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <cppunit/TestCase.h>

#include "capture/INetworkInterfaceInfo.h"

class CSelectInterfaceDialog;

class CSelectInterfaceDialogTest : public CppUnit::TestCase {
 public:
  static CppUnit::Test* suite();

  void setUp() override;
  void tearDown() override;

  void testConstructor();
  void testSeed();
  void testSelect();
  void testCancel();
  void testOK();
  void testOKEnable();
  void testCheckbox();

  // The text of {'sele', 3} of the fixture's dialog.
  std::string GetDescription();

 private:
  NetworkInterfaceInfoPtr mAlpha;
  NetworkInterfaceInfoPtr mBravo;
  NetworkInterfaceInfoPtr mCharlie;
  std::vector<NetworkInterfaceInfoPtr> mInfoVector;
  std::unique_ptr<CSelectInterfaceDialog> mDialog;
};

class CFileNetworkInterfaceInfoTest : public CppUnit::TestCase {
 public:
  static CppUnit::Test* suite();

  void testAskAdditionalInfo();
};
