/*
 * Drives CSelectInterfaceDialog over three test interface infos, alpha, bravo and charlie, with
 * bravo as the initial selection. Its data browser, description text and auto-launch checkbox are
 * inspected through Carbon control calls. Data browser item IDs follow the info vector's order
 * starting at 1, so alpha is 1 and bravo is 2. OK and Cancel are sent as HI commands, either to
 * the window or straight to ObeyHICommand, and results are read from the dialog and from the calls
 * CTestNetworkInterfaceInfo records. A second suite checks that CFileNetworkInterfaceInfo asks for
 * its file through a scripted chooser sheet.
 */
#include "selftest/CSelectInterfaceDialogTest.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

#include <cppunit/TestSuite.h>

#include "app/UPrefsFile.h"
#include "foundation/ULog4Cpp.h"
#include "capture/CFileNetworkInterfaceInfo.h"
#include "platform/hitoolbox/DataBrowser.h"
#include "platform/hitoolbox/Events.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "platform/toolbox/MacMemory.h"
#include "selftest/CTestNetworkInterfaceInfo.h"
#include "selftest/SelfTestAssert.h"
#include "ui/UKitchenSink.h"
#include "windows/CSelectInterfaceDialog.h"

namespace {

log4cpp::Category& SelectDialogLog() { return log4cpp::Category::getInstance("CSelectInterfaceDialogTest"); }

// Turns any Carbon error status into an exception, so a failed call ends the case.
void ThrowIfError(OSStatus inStatus) {
  if (inStatus != noErr) ULog4Cpp::Throw(inStatus, PP_FAIL_WHERE__);
}

// Returns null when no control carries the ID, since the lookup's status is not checked.
ControlRef FindControl(CSelectInterfaceDialog& inDialog, SInt32 inID) {
  ControlRef control = nullptr;
  const ControlID id{CSelectInterfaceDialog::kSignature, inID};
  ::GetControlByID(inDialog.GetWindow(), &id, &control);
  return control;
}

ControlRef FindBrowser(CSelectInterfaceDialog& inDialog) {
  ControlRef browser = FindControl(inDialog, CSelectInterfaceDialog::kListID);
  if (browser == nullptr) SELFTEST_FAIL("could not find data browser");
  return browser;
}

std::vector<DataBrowserItemID> Items(ControlRef inBrowser, DataBrowserItemState inState) {
  // The browser fills the handle with item IDs; the count is the handle's byte size divided by
  // sizeof(DataBrowserItemID), so a handle three IDs long yields three items.
  Handle handle = NewHandle(0);
  const OSStatus status = GetDataBrowserItems(inBrowser, kDataBrowserNoItem, false, inState, handle);
  std::vector<DataBrowserItemID> items;
  if (status == noErr) {
    const auto* ids = reinterpret_cast<const DataBrowserItemID*>(*handle);
    items.assign(ids, ids + GetHandleSize(handle) / Size(sizeof(DataBrowserItemID)));
  }
  // The handle is disposed before the status is checked, so a failure does not leak it.
  DisposeHandle(handle);
  ThrowIfError(status);
  return items;
}

void Select(ControlRef inBrowser, DataBrowserItemID inItem) {
  // kDataBrowserItemsAssign replaces the whole selection with this one item.
  ThrowIfError(SetDataBrowserSelectedItems(inBrowser, 1, &inItem, kDataBrowserItemsAssign));
}

CTestNetworkInterfaceInfo& AsTest(const NetworkInterfaceInfoPtr& inInfo) {
  // Fails the case unless the info really is a CTestNetworkInterfaceInfo, whose recorded calls the
  // OK tests read.
  auto* info = dynamic_cast<CTestNetworkInterfaceInfo*>(inInfo.get());
  if (info == nullptr) ULog4Cpp::ThrowNull("alphaDammit", PP_FAIL_WHERE__);
  return *info;
}

HICommand Command(UInt32 inID) {
  // Zero-initialized, so only the command ID is set.
  HICommand command{};
  command.commandID = inID;
  return command;
}

}  // namespace

CppUnit::Test* CSelectInterfaceDialogTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CSelectInterfaceDialogTest");
  suite->addTest(SELFTEST_CASE(CSelectInterfaceDialogTest, testConstructor));
  suite->addTest(SELFTEST_CASE(CSelectInterfaceDialogTest, testSeed));
  suite->addTest(SELFTEST_CASE(CSelectInterfaceDialogTest, testSelect));
  suite->addTest(SELFTEST_CASE(CSelectInterfaceDialogTest, testCancel));
  suite->addTest(SELFTEST_CASE(CSelectInterfaceDialogTest, testOK));
  suite->addTest(SELFTEST_CASE(CSelectInterfaceDialogTest, testOKEnable));
  suite->addTest(SELFTEST_CASE(CSelectInterfaceDialogTest, testCheckbox));
  return suite.release();
}

void CSelectInterfaceDialogTest::setUp() {
  mAlpha = std::make_shared<CTestNetworkInterfaceInfo>("blah blah alpha blah", "alpha", "3", "", 2);
  mBravo = std::make_shared<CTestNetworkInterfaceInfo>("blah blah beta blah", "bravo", "2", "", 0);
  mCharlie = std::make_shared<CTestNetworkInterfaceInfo>("blah blah charlie blah", "charlie", "1", "", 2);
  mInfoVector = {mAlpha, mBravo, mCharlie};
  // Each case gets a fresh dialog over the same three infos, with bravo preselected.
  mDialog = std::make_unique<CSelectInterfaceDialog>(mInfoVector, mBravo, nullptr);
}

void CSelectInterfaceDialogTest::tearDown() {
  mAlpha.reset();
  mBravo.reset();
  mCharlie.reset();
  mInfoVector.clear();
  mDialog.reset();
}

std::string CSelectInterfaceDialogTest::GetDescription() {
  ControlRef text = FindControl(*mDialog, CSelectInterfaceDialog::kDescriptionID);
  if (text == nullptr) SELFTEST_FAIL("could not find description");
  // GetControlData may report more bytes than fit, so the length is clamped to the 1024-byte
  // buffer; a reported 1500, for example, keeps 1024.
  std::array<char, 1024> buffer{};
  Size actual = 0;
  ThrowIfError(GetControlData(text, kControlEntireControl, kControlStaticTextTextTag, Size(buffer.size()),
                              buffer.data(), &actual));
  return std::string(buffer.data(), std::size_t(std::min<Size>(actual, Size(buffer.size()))));
}

void CSelectInterfaceDialogTest::testConstructor() {
  SelectDialogLog().debug("testConstructor");
  auto second = std::make_unique<CSelectInterfaceDialog>(mInfoVector, mBravo, nullptr);
  SELFTEST_ASSERT_MESSAGE("did not construct a window", second->GetWindow() != nullptr);
  // A null initial selection must still produce a window.
  auto third = std::make_unique<CSelectInterfaceDialog>(mInfoVector, nullptr, nullptr);
  SELFTEST_ASSERT_MESSAGE("did not construct a window 2", third->GetWindow() != nullptr);
}

void CSelectInterfaceDialogTest::testSeed() {
  ControlRef browser = FindBrowser(*mDialog);
  const std::vector<DataBrowserItemID> items = Items(browser, kDataBrowserItemAnyState);
  SelectDialogLog().debug(" mInfoVector.size()=" + std::to_string(mInfoVector.size()) +
              " handleByteCount=" + std::to_string(items.size() * sizeof(DataBrowserItemID)));
  SELFTEST_ASSERT_MESSAGE("data browser item count != expected info count", items.size() == mInfoVector.size());
  // Every ID from 1 up to the info count must be present.
  for (DataBrowserItemID expectedID = 1; expectedID <= mInfoVector.size(); ++expectedID) {
    if (std::find(items.begin(), items.end(), expectedID) == items.end()) {
      SelectDialogLog().error(" expectedID=" + std::to_string(expectedID));
      SELFTEST_FAIL("missing ID");
    }
  }
  // version is set before the fetch so the call knows which callback layout to fill.
  DataBrowserCallbacks callbacks{};
  callbacks.version = kDataBrowserLatestCallbacks;
  ThrowIfError(GetDataBrowserCallbacks(browser, &callbacks));
  SELFTEST_ASSERT_MESSAGE("no item data callback installed", callbacks.u.v1.itemDataCallback != nullptr);
}

void CSelectInterfaceDialogTest::testSelect() {
  ControlRef browser = FindBrowser(*mDialog);
  const std::vector<DataBrowserItemID> selected = Items(browser, kDataBrowserItemIsSelected);
  SELFTEST_ASSERT_MESSAGE("selected item count != 1", selected.size() == 1);
  // Bravo, passed as the initial selection, must be item 2, its position in the info vector.
  SELFTEST_ASSERT_MESSAGE("selected item ID != bravo", selected[0] == 2);
  SELFTEST_ASSERT_MESSAGE("initial selection's description not displayed",
                          GetDescription() == mBravo->GetDescription());
  // Selecting alpha must update the description text.
  Select(browser, 1);
  SELFTEST_ASSERT_MESSAGE("alpha's description not displayed after selection",
                          GetDescription() == mAlpha->GetDescription());
}

void CSelectInterfaceDialogTest::testCancel() {
  // mCancelled is read directly from the dialog.
  SELFTEST_ASSERT_MESSAGE("cancel already was", !mDialog->mCancelled);
  UKitchenSink::SendHICommandToWindow(kHICommandCancel, mDialog->GetWindow());
  SELFTEST_ASSERT_MESSAGE("cancel didn't", mDialog->mCancelled);
}

void CSelectInterfaceDialogTest::testOK() {
  ControlRef browser = FindBrowser(*mDialog);
  Select(browser, 1);
  CTestNetworkInterfaceInfo& alpha = AsTest(mAlpha);
  // The flag is cleared just before OK, so only the OK handling can set it.
  alpha.ClearDidAsk();
  UKitchenSink::SendHICommandToWindow(kHICommandOK, mDialog->GetWindow());
  SELFTEST_ASSERT_MESSAGE("OK didn't give interface info a chance to ask for more UI", alpha.GetDidAsk());
}

void CSelectInterfaceDialogTest::testOKEnable() {
  CTestNetworkInterfaceInfo& alpha = AsTest(mAlpha);
  // Alpha starts locked; OK must move it out of kLocked and ask it for more information.
  alpha.SetAuthorizationState(INetworkInterfaceInfo::kLocked);
  ControlRef browser = FindBrowser(*mDialog);
  Select(browser, 1);
  alpha.ClearDidAsk();
  UKitchenSink::SendHICommandToWindow(kHICommandOK, mDialog->GetWindow());
  SELFTEST_ASSERT_MESSAGE("OK on locked interface did not unlock it",
                          alpha.GetAuthorizationState() != INetworkInterfaceInfo::kLocked);
  SELFTEST_ASSERT_MESSAGE("OK on locked interface did not attempt to open it", alpha.GetDidAsk());
}

void CSelectInterfaceDialogTest::testCheckbox() {
  const char* const key = UPrefsFile::kPrefsKey_ShowSelectInterfaceOnLaunch;
  // The process preferences file is deleted and a CTestPrefs is made; the read and write counts
  // checked below come from that object.
  delete CPrefsFile::GetPrefsFile();
  auto prefs = std::make_unique<CTestPrefs>();
  {
    CSelectInterfaceDialog dialog(mInfoVector, mBravo, nullptr);
    // Construction alone must read the checkbox key.
    SELFTEST_ASSERT_MESSAGE("dialog did not read ANY prefs on construction", prefs->mReadCount != 0);
    SELFTEST_ASSERT_MESSAGE("dialog did not read checkbox key on construction", prefs->mKeyReadCounts[key] != 0);
  }
  // For stored values 1 and 0, a new dialog must show the same value in its checkbox.
  for (const SInt32 stored : {1, 0}) {
    prefs->SetValueByKey(key, stored == 1);
    // Reset follows SetValueByKey, so the counters checked afterwards reflect only the dialog's
    // own reads and writes.
    prefs->Reset();
    CSelectInterfaceDialog dialog(mInfoVector, mBravo, nullptr);
    ControlRef checkbox = FindControl(dialog, CSelectInterfaceDialog::kAutoCheckboxID);
    if (checkbox == nullptr) ULog4Cpp::ThrowNull("checkbox", PP_FAIL_WHERE__);
    const SInt32 value = GetControl32BitValue(checkbox);
    if (value != stored) {
      SELFTEST_FAIL("checkbox not seeded with prefs value, expected=" + std::to_string(stored) +
                    " got=" + std::to_string(value));
    }
  }
  // All four combinations of stored and user-set checkbox values.
  const std::array<std::pair<SInt32, SInt32>, 4> pairs{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
  for (const auto& [initial, changed] : pairs) {
    prefs->SetValueByKey(key, initial == 1);
    prefs->Reset();
    CSelectInterfaceDialog dialog(mInfoVector, mBravo, nullptr);
    SetControl32BitValue(FindControl(dialog, CSelectInterfaceDialog::kAutoCheckboxID), changed);
    // OK must write the changed value whatever was stored before; for example, initial 1 with
    // changed 0 must leave false in the prefs.
    dialog.ObeyHICommand(Command(kHICommandOK));
    SelectDialogLog().debug(" testPrefs->mWriteCount=" + std::to_string(prefs->mWriteCount));
    SELFTEST_ASSERT_MESSAGE("dialog did not write ANY prefs on OK", prefs->mWriteCount != 0);
    SELFTEST_ASSERT_MESSAGE("dialog did not write checkbox key on OK", prefs->mKeyWriteCounts[key] != 0);
    bool stored = false;
    prefs->GetValueByKey(key, stored);
    if (stored != (changed == 1)) {
      SELFTEST_FAIL("dialog wrote wrong value to prefs, initial=" + std::to_string(initial) +
                    " changed=" + std::to_string(changed) + " stored=" + std::to_string(int(stored)));
    }
  }
  for (const auto& [initial, changed] : pairs) {
    prefs->SetValueByKey(key, initial == 1);
    prefs->Reset();
    CSelectInterfaceDialog dialog(mInfoVector, mBravo, nullptr);
    SetControl32BitValue(FindControl(dialog, CSelectInterfaceDialog::kAutoCheckboxID), changed);
    // Cancel must write nothing for any of the same four combinations.
    dialog.ObeyHICommand(Command(kHICommandCancel));
    SelectDialogLog().debug(" testPrefs->mWriteCount=" + std::to_string(prefs->mWriteCount));
    if (prefs->mWriteCount != 0) SELFTEST_FAIL("dialog did wrote prefs on cancel");
  }
}

CppUnit::Test* CFileNetworkInterfaceInfoTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CFileNetworkInterfaceInfoTest");
  suite->addTest(SELFTEST_CASE(CFileNetworkInterfaceInfoTest, testAskAdditionalInfo));
  return suite.release();
}

void CFileNetworkInterfaceInfoTest::testAskAdditionalInfo() {
  log4cpp::Category::getInstance("CFileNetworkInterfaceInfoTest").debug("testAskAdditionalInfo");
  // The chooser opens as a sheet on the parent; the file the user picks becomes the
  // description's file.
  std::string folder = (std::filesystem::temp_directory_path() / "askinfo-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place inside folder, so folder then names the new directory.
  if (::mkdtemp(folder.data()) == nullptr) SELFTEST_FAIL("could not make a scratch folder");
  const std::string path = folder + "/capture.pkt";
  { std::ofstream(path) << "x"; }
  // Rect is top, left, bottom, right, giving a parent window 300 wide and 200 tall.
  Rect bounds{100, 100, 300, 400};
  WindowRef parent = nullptr;
  ThrowIfError(CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &parent));
  // The chooser is scripted to start in the scratch folder and pick capture.pkt.
  NavTesting::Reset();
  NavTesting::SetStartFolder(folder);
  NavTesting::ScriptChoice(path);
  CFileNetworkInterfaceInfo info;
  INetworkInterfaceInfo::AdditionalInfoResult result = INetworkInterfaceInfo::kInfoComplete;
  try {
    result = info.AskAdditionalInfo(parent);
    // The choice arrives through the event loop after AskAdditionalInfo returns, so events are
    // pumped for up to 300 ms until the info's file matches.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end && std::string(info.GetFile().path) != path) {
      EventRecord event;
      WaitNextEvent(everyEvent, &event, 1, nullptr);
    }
  } catch (...) {
    // Disposes the window, clears the chooser script and removes the folder before rethrowing, so
    // a failure inside the try leaves nothing behind.
    DisposeWindow(parent);
    NavTesting::Reset();
    std::filesystem::remove_all(folder);
    throw;
  }
  // Results are captured before cleanup and asserted after it, because a failed assertion throws
  // and would otherwise skip the cleanup.
  const NavTesting::Run run = NavTesting::LastRun();
  const std::string chosen = info.GetFile().path;
  DisposeWindow(parent);
  NavTesting::Reset();
  std::filesystem::remove_all(folder);
  SELFTEST_ASSERT(result == INetworkInterfaceInfo::kInfoSheetOpened);
  SELFTEST_ASSERT(run.kind == NavTesting::Kind::ChooseFile);
  SELFTEST_ASSERT(run.sheet);
  SELFTEST_ASSERT(chosen == path);
}
