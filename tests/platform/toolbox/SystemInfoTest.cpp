// Gestalt and the Process Manager.
#include <string>

#include <gtest/gtest.h>

#include "platform/toolbox/Gestalt.h"
#include "platform/toolbox/Processes.h"
#include "platform/toolbox/TextUtils.h"

// Each selector must succeed and have the named bit set in its answer; gestaltFSAttr is also
// checked at bit 0. An unknown selector reports gestaltUndefSelectorErr and leaves answer as it
// was.
TEST(Gestalt, AnswersWhatThisSystemHas) {
  const struct {
    OSType selector;
    int bit;
  } present[] = {
      {gestaltAppearanceAttr, gestaltAppearanceExists},
      {gestaltQuickdrawFeatures, gestaltHasGrayishTextOr},
      {gestaltFSAttr, 0},
      {gestaltFSAttr, gestaltHasHFSPlusAPIs},
      {gestaltOSAttr, gestaltLaunchControl},
      {gestaltAddressingModeAttr, gestalt32BitAddressing},
      {gestaltOpenTpt, gestaltOpenTptPresent},
      {gestaltSpeechAttr, gestaltSpeechMgrPresent},
  };
  for (const auto& p : present) {
    SInt32 answer = 0;
    ASSERT_EQ(Gestalt(p.selector, &answer), noErr) << std::hex << p.selector;
    EXPECT_TRUE(answer & (1 << p.bit)) << std::hex << p.selector << " bit " << std::dec << p.bit;
  }
  SInt32 version = 0;
  ASSERT_EQ(Gestalt('sysv', &version), noErr);
  EXPECT_GE(version, 0x1000);

  SInt32 answer = 12345;
  EXPECT_EQ(Gestalt('zzzz', &answer), gestaltUndefSelectorErr);
  EXPECT_EQ(answer, 12345);
}

TEST(Gestalt, SelectorsCanBeDefinedAndReplaced) {
  SInt32 answer = 0;
  // Replace works only on a defined selector and New only on an undefined one. The delete at the
  // end leaves 'tst1' undefined again in the process-wide table.
  EXPECT_EQ(ReplaceGestaltValue('tst1', 1), gestaltUndefSelectorErr);
  EXPECT_EQ(NewGestaltValue('tst1', 5), noErr);
  EXPECT_EQ(NewGestaltValue('tst1', 6), gestaltDupSelectorErr);
  ASSERT_EQ(Gestalt('tst1', &answer), noErr);
  EXPECT_EQ(answer, 5);
  EXPECT_EQ(ReplaceGestaltValue('tst1', 7), noErr);
  ASSERT_EQ(Gestalt('tst1', &answer), noErr);
  EXPECT_EQ(answer, 7);
  EXPECT_EQ(DeleteGestaltValue('tst1'), noErr);
  EXPECT_EQ(Gestalt('tst1', &answer), gestaltUndefSelectorErr);
}

TEST(Processes, OnlyTheCurrentProcessIsVisible) {
  ProcessSerialNumber me{};
  ASSERT_EQ(GetCurrentProcess(&me), noErr);
  ProcessSerialNumber front{};
  ASSERT_EQ(GetFrontProcess(&front), noErr);
  Boolean same = false;
  ASSERT_EQ(SameProcess(&me, &front, &same), noErr);
  EXPECT_TRUE(same);
  const ProcessSerialNumber current{0, kCurrentProcess};
  ASSERT_EQ(SameProcess(&current, &me, &same), noErr);
  EXPECT_TRUE(same);
  const ProcessSerialNumber none{0, kNoProcess};
  ASSERT_EQ(SameProcess(&none, &me, &same), noErr);
  EXPECT_FALSE(same);

  // A walk that starts from kNoProcess yields the current process, the only one visible. The next
  // step reports procNotFound and sets walk back to kNoProcess.
  ProcessSerialNumber walk{0, kNoProcess};
  ASSERT_EQ(GetNextProcess(&walk), noErr);
  ASSERT_EQ(SameProcess(&walk, &me, &same), noErr);
  EXPECT_TRUE(same);
  EXPECT_EQ(GetNextProcess(&walk), procNotFound);
  EXPECT_EQ(walk.lowLongOfPSN, kNoProcess);
}

namespace {
// Set by RecordPath, the maker installed below, to the path it is handed; the FSSpec argument is
// not used.
std::string gSpecPath;
OSErr RecordPath(const char* path, FSSpec*) {
  gSpecPath = path;
  return noErr;
}
}  // namespace

TEST(Processes, InformationNamesTheRunningExecutable) {
  const std::string path = GetApplicationPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "test_platform_toolbox");

  Str32 name;
  ProcessInfoRec info{};
  // processInfoLength gives the record size, and processName is the buffer the name is copied
  // into.
  info.processInfoLength = sizeof info;
  info.processName = name;
  const ProcessSerialNumber current{0, kCurrentProcess};
  ASSERT_EQ(GetProcessInformation(&current, &info), noErr);
  EXPECT_EQ(PascalToStdString(name), "test_platform_toolbox");
  EXPECT_EQ(info.processType, FOUR_CHAR_CODE("APPL"));
  Boolean same = false;
  SameProcess(&current, &info.processNumber, &same);
  EXPECT_TRUE(same);

  // The application file comes from the File Manager's maker.
  info.processAppSpec = reinterpret_cast<FSSpec*>(name);
  EXPECT_EQ(GetProcessInformation(&current, &info), paramErr);
  SetProcessAppSpecMaker(&RecordPath);
  EXPECT_EQ(GetProcessInformation(&current, &info), noErr);
  EXPECT_EQ(gSpecPath, path);
  SetProcessAppSpecMaker(nullptr);

  // A serial number that is neither the current process nor kCurrentProcess is reported as
  // unknown.
  const ProcessSerialNumber other{0, 12345};
  EXPECT_EQ(GetProcessInformation(&other, &info), procNotFound);
}
