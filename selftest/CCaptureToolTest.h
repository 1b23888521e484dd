// Self-test suite of the capture tool's class CCaptureTool, run in-process over a shared
// block of its own.
#pragma once

#include <memory>
#include <string>

#include <cppunit/TestCase.h>

class CCaptureTool;
class CCaptureToolMemory;
class CSharedFileMemoryBlock;

class CCaptureToolTest : public CppUnit::TestCase {
 public:
  CCaptureToolTest();
  ~CCaptureToolTest() override;

  static CppUnit::Test* suite();

  void setUp() override;
  void tearDown() override;

  void testConstructor();
  void testErrorReporting();
  void testPacketCapture();

 private:
  // Static, so it touches no fixture state.
  static void buildArgv(const char* a0, const char* a1, const char* a2, const char* a3,
                        const char* a4, const char** argv);
  void constructorMustThrow(int argc, const char** argv);

  // Fresh path of the shared file, cleared by tearDown after the file is deleted.
  std::string mSharedFilePath;
  // Pipe path passed as the tool's fifth argument.
  std::string mPipePath;
  // These three are reset explicitly in tearDown, tool first, then mMemory, then mSharedMemory.
  std::unique_ptr<CSharedFileMemoryBlock> mSharedMemory;
  std::unique_ptr<CCaptureToolMemory> mMemory;
  std::unique_ptr<CCaptureTool> mTool;
};
