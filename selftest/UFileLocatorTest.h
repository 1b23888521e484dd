// Self-test suite of the file locator: the capture tool inside the bundle, the plug-ins
// folder and the log file path.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/files/Files.h"

class UFileLocatorTest : public CppUnit::TestCase {
 public:
  UFileLocatorTest() = default;

  static CppUnit::Test* suite();

  void testPacketCaptureTool();
  void testFullPath();
  void PlugwellsDirectory();
  void testLogFilePath();

 private:
  // The item's name; a File Manager error is thrown.
  HFSUniStr255 getFilename(const FSRef& ref) const;
  // Fails when the URL names no existing item.
  HFSUniStr255 getFilename(CFURLRef url) const;
  // Same length, and each UTF-16 unit equal to the byte at its index.
  bool compareFilename(const HFSUniStr255& name, const std::string& expected) const;
};
