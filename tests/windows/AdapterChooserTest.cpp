// The adapter chooser: its rows and selection, what the lock button and label show for
// each authorization state, when OK commits or keeps the dialog open, and that a choice
// made in it comes back after the program restarts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/HubWindows.h"
#include "app/UPrefsFile.h"
#include "capture/CFileNetworkInterfaceInfo.h"
#include "capture/UInterfaceFactory.h"
#include "packets/BigEndian.h"
#include "platform/hitoolbox/Events.h"
#include "platform/hitoolbox/Icons.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "platform/ppgui/LCommander.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/windows/WindowsTestSupport.h"
#include "windows/CSelectInterfaceDialog.h"

namespace {

namespace fs = std::filesystem;
using wintest::WindowsTest;
using Dialog = CSelectInterfaceDialog;

// A description with fixed texts whose unlocking can be refused.
class FakeInfo : public INetworkInterfaceInfo {
 public:
  // The answer given to AskAdditionalInfo is fixed here and defaults to 0; the authorization state
  // starts as given and changes only through SetAuthorizationState.
  FakeInfo(std::string inName, AuthorizationState inState, AdditionalInfoResult inAnswer = 0)
      : name(std::move(inName)), state(inState), answer(inAnswer) {}
  std::string GetDescription() const override { return name + " description"; }
  std::string GetTypeString() const override { return "Fake"; }
  std::string GetSlotString() const override { return name; }
  std::string GetNameString() const override { return {}; }
  // Each call is counted in asked and gets the same fixed answer, so a test can check that OK
  // asked exactly once, or not at all.
  AdditionalInfoResult AskAdditionalInfo(WindowRef) override {
    ++asked;
    return answer;
  }
  AuthorizationState GetAuthorizationState() override { return state; }
  // Every request is recorded in order, refused ones too, so a test can see that an unlock was
  // tried. With refuseUnlock set, a request for kUnlocked leaves state as it was; any other
  // request is applied.
  void SetAuthorizationState(AuthorizationState inNewState) override {
    requested.push_back(inNewState);
    if (!(refuseUnlock && inNewState == kUnlocked)) state = inNewState;
  }
  // Equality goes by the other description's slot string only, so two fakes with the same name
  // count as equal even when they are different objects.
  bool equals(const INetworkInterfaceInfo& inOther) const override { return inOther.GetSlotString() == name; }
  void ToStream(LStream&) const override {}
  ClassIDT GetClassID() const override { return 0; }
  // A fake never yields an interface, so choosing one in these tests starts no capture.
  CInterface* InterfaceFactory(const NetworkInterfaceInfoPtr&) override { return nullptr; }

  std::string name;
  AuthorizationState state;
  AdditionalInfoResult answer;
  // Off by default; tests turn it on after construction to make the next unlock fail.
  bool refuseUnlock = false;
  int asked = 0;
  std::vector<AuthorizationState> requested;
};

// Records the descriptions the dialog sends with command 52001.
struct Receiver : LCommander {
  // Only kCommandChosen is recorded; every other command goes on to LCommander. ioParam is read as
  // a pointer to a NetworkInterfaceInfoPtr and the shared pointer is copied, so a recorded
  // description outlives the dialog.
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override {
    if (inCommand != Dialog::kCommandChosen) return LCommander::ObeyCommand(inCommand, ioParam);
    chosen.push_back(*static_cast<const NetworkInterfaceInfoPtr*>(ioParam));
    return true;
  }
  std::vector<NetworkInterfaceInfoPtr> chosen;
};

class AdapterChooserTest : public WindowsTest {
 protected:
  // Looks the control up by the dialog's signature and the given id; the result stays null when
  // GetControlByID finds nothing.
  ControlRef Control(Dialog& d, SInt32 id) {
    ControlRef control = nullptr;
    const ControlID cid{Dialog::kSignature, id};
    GetControlByID(d.GetWindow(), &cid, &control);
    return control;
  }
  // The size that GetControlData reports is taken as the text's length, so the string holds
  // exactly the bytes the control returned.
  std::string Text(Dialog& d, SInt32 id) {
    char buffer[1024];
    Size size = 0;
    GetControlData(Control(d, id), kControlEntireControl, kControlStaticTextTextTag, sizeof buffer, buffer, &size);
    return std::string(buffer, std::size_t(size));
  }
  // Item IDs for the list's top level only (from kDataBrowserNoItem, not recursive) that match the
  // state. The count is the handle's size divided by the size of one ID: a 12-byte handle of
  // 4-byte IDs gives three items.
  std::vector<DataBrowserItemID> Items(Dialog& d, DataBrowserItemState state) {
    Handle h = NewHandle(0);
    EXPECT_EQ(GetDataBrowserItems(Control(d, Dialog::kListID), kDataBrowserNoItem, false, state, h), noErr);
    const auto* ids = reinterpret_cast<const DataBrowserItemID*>(*h);
    std::vector<DataBrowserItemID> out(ids, ids + GetHandleSize(h) / Size(sizeof(DataBrowserItemID)));
    DisposeHandle(h);
    return out;
  }
  // Replaces any selection with this one row. Because the ASSERT sits in a helper, a failure ends
  // only the helper, not the calling test.
  void Select(Dialog& d, DataBrowserItemID item) {
    ASSERT_EQ(SetDataBrowserSelectedItems(Control(d, Dialog::kListID), 1, &item, kDataBrowserItemsAssign), noErr);
  }
  static HICommand Command(UInt32 id) {
    HICommand c{};
    c.commandID = id;
    return c;
  }
  // Null unless the bevel button's content is an IconRef, so a button showing no icon matches no
  // type.
  IconRef LockIcon(Dialog& d) {
    ControlButtonContentInfo content{};
    GetControlData(Control(d, Dialog::kLockButtonID), kControlEntireControl, kControlBevelButtonContentTag,
                   sizeof content, &content, nullptr);
    return content.contentType == kControlContentIconRef ? content.u.iconRef : nullptr;
  }
  // Whether the lock button shows the system icon of the type.
  bool ShowsIcon(Dialog& d, OSType type) {
    // Compares the icon references themselves, so this holds only when the button holds the very
    // reference the system gives for the type. The reference fetched here is released afterwards.
    IconRef icon = nullptr;
    GetIconRef(kOnSystemDisk, kSystemIconsCreator, type, &icon);
    const bool same = icon != nullptr && LockIcon(d) == icon;
    ReleaseIconRef(icon);
    return same;
  }
  // Keeps handling events for the given time, waiting at most one tick per call, so that queued
  // answers such as a sheet's get delivered.
  void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      EventRecord event;
      WaitNextEvent(everyEvent, &event, 1, nullptr);
    }
  }
};

TEST_F(AdapterChooserTest, ListsEveryDescriptionOfTheMachineAndSelectsTheCurrentOne) {
  const std::vector<NetworkInterfaceInfoPtr> list = UInterfaceFactory::GetInterfaceInfoVector();
  // The machine's list always has at least two entries, so the tests can rely on row 2 existing.
  ASSERT_GE(list.size(), 2u) << "none and packet-file entries at least";
  Dialog first(list, nullptr, nullptr);
  std::vector<DataBrowserItemID> expected;
  // Rows are numbered from 1 in list order, so row n stands for list[n - 1]; three descriptions
  // give the items {1, 2, 3}.
  for (DataBrowserItemID id = 1; id <= list.size(); ++id) expected.push_back(id);
  EXPECT_EQ(Items(first, kDataBrowserItemAnyState), expected);
  // With no current description, row 1 is selected and its description is shown.
  EXPECT_EQ(Items(first, kDataBrowserItemIsSelected), std::vector<DataBrowserItemID>{1});
  EXPECT_EQ(Text(first, Dialog::kDescriptionID), list[0]->GetDescription());

  // An equal description (not the same object) selects its row.
  const NetworkInterfaceInfoPtr current = std::make_shared<CFileNetworkInterfaceInfo>();
  // The current description is a new object, so the row that gets selected is found by equality,
  // and the test checks it by class ID.
  Dialog second(list, current, nullptr);
  const auto selected = Items(second, kDataBrowserItemIsSelected);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(list[selected[0] - 1]->GetClassID(), CFileNetworkInterfaceInfo::class_ID);
}

TEST_F(AdapterChooserTest, LockButtonLabelAndOKFollowTheAuthorizationState) {
  struct Case {
    INetworkInterfaceInfo::AuthorizationState state;
    OSType icon;
    const char* label;
    bool lockShown;
    bool okEnabled;
  };
  // Locked disables OK; when no authorization is needed, the lock button and its label are hidden
  // but still show the unlocked icon.
  const Case cases[] = {
      {INetworkInterfaceInfo::kLocked, kLockedIcon, Dialog::kLockedLabel, true, false},
      {INetworkInterfaceInfo::kUnlocked, kUnlockedIcon, Dialog::kUnlockedLabel, true, true},
      {INetworkInterfaceInfo::kNoAuthorizationNeeded, kUnlockedIcon, Dialog::kLockNotRequiredLabel, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.state));
    auto info = std::make_shared<FakeInfo>("a", c.state);
    auto other = std::make_shared<FakeInfo>("b", INetworkInterfaceInfo::kNoAuthorizationNeeded);
    // Selected at construction, and again after another row was selected.
    Dialog d({other, info}, info, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_TRUE(ShowsIcon(d, c.icon));
      EXPECT_EQ(Text(d, Dialog::kLockLabelID), c.label);
      EXPECT_EQ(bool(IsControlVisible(Control(d, Dialog::kLockButtonID))), c.lockShown);
      EXPECT_EQ(bool(IsControlVisible(Control(d, Dialog::kLockLabelID))), c.lockShown);
      EXPECT_EQ(bool(IsControlEnabled(Control(d, Dialog::kOKButtonID))), c.okEnabled);
      Select(d, 1);
      EXPECT_EQ(Text(d, Dialog::kDescriptionID), "b description");
      Select(d, 2);
    }
  }
}

TEST_F(AdapterChooserTest, LockButtonTogglesTheRightsAndShowsWhatTheDescriptionReports) {
  auto info = std::make_shared<FakeInfo>("a", INetworkInterfaceInfo::kLocked);
  Dialog d({info}, info, nullptr);
  // The lock command flips the state: from kLocked it asks for kUnlocked, and the next command
  // asks for kLocked again.
  d.ObeyHICommand(Command(Dialog::kCommandLock));
  EXPECT_EQ(info->state, INetworkInterfaceInfo::kUnlocked);
  EXPECT_EQ(Text(d, Dialog::kLockLabelID), Dialog::kUnlockedLabel);
  EXPECT_TRUE(IsControlEnabled(Control(d, Dialog::kOKButtonID)));
  d.ObeyHICommand(Command(Dialog::kCommandLock));
  EXPECT_EQ(info->state, INetworkInterfaceInfo::kLocked);
  EXPECT_FALSE(IsControlEnabled(Control(d, Dialog::kOKButtonID)));

  // A refused authorization leaves it locked, and the dialog says so.
  info->refuseUnlock = true;
  // The fake keeps kLocked here; the label and icon must follow what the description reports, not
  // what was asked for.
  d.ObeyHICommand(Command(Dialog::kCommandLock));
  EXPECT_EQ(info->state, INetworkInterfaceInfo::kLocked);
  EXPECT_EQ(Text(d, Dialog::kLockLabelID), Dialog::kLockedLabel);
  EXPECT_TRUE(ShowsIcon(d, kLockedIcon));
}

TEST_F(AdapterChooserTest, OKCommitsOnlyWhenTheDescriptionIsUnlockedAndComplete) {
  struct Case {
    INetworkInterfaceInfo::AdditionalInfoResult answer;
    bool refuseUnlock;
    bool commits;
    int asked;
  };
  // Answers 0 and 2 commit and 1, 3 and 7 keep the dialog open. A refused unlock commits nothing
  // and never asks for more information.
  const Case cases[] = {
      {0, false, true, 1}, {2, false, true, 1},  {1, false, false, 1},
      {3, false, false, 1}, {7, false, false, 1}, {0, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.answer) + (c.refuseUnlock ? " refused" : ""));
    // The preference is set to true before each case so that the final check can tell whether a
    // commit stored the unticked checkbox.
    prefs->SetValueByKey(UPrefsFile::kPrefsKey_ShowSelectInterfaceOnLaunch, true);
    auto info = std::make_shared<FakeInfo>("a", INetworkInterfaceInfo::kLocked, c.answer);
    info->refuseUnlock = c.refuseUnlock;
    Receiver receiver;
    Dialog d({info}, info, &receiver);
    SetControl32BitValue(Control(d, Dialog::kAutoCheckboxID), 0);
    // OK counts as handled even when nothing is committed and the dialog stays open.
    EXPECT_TRUE(d.ObeyHICommand(Command(kHICommandOK)));
    // The first request is read with front(), so the dialog must have made at least one request: a
    // locked adapter is unlocked before anything else.
    EXPECT_EQ(info->requested.front(), INetworkInterfaceInfo::kUnlocked) << "a locked adapter is unlocked first";
    EXPECT_EQ(info->asked, c.asked);
    ASSERT_EQ(receiver.chosen.size(), c.commits ? 1u : 0u);
    if (c.commits) {
      EXPECT_EQ(receiver.chosen[0], info);
    }
    EXPECT_EQ(UPrefsFile::GetShowSelectInterfaceOnLaunch(), !c.commits) << "the checkbox is stored on commit only";
  }
}

TEST_F(AdapterChooserTest, DoubleClickIsOKAndCancelSendsNothing) {
  auto a = std::make_shared<FakeInfo>("a", INetworkInterfaceInfo::kNoAuthorizationNeeded);
  auto b = std::make_shared<FakeInfo>("b", INetworkInterfaceInfo::kNoAuthorizationNeeded);
  Receiver receiver;
  {
    // This dialog is destroyed at the end of the block, before the second dialog, which shares the
    // same receiver.
    Dialog d({a, b}, a, &receiver);
    Select(d, 2);
    // Calls the dialog's static callback directly with item 2 and a double-click, as the data
    // browser would.
    Dialog::NotificationCallback(Control(d, Dialog::kListID), 2, kDataBrowserItemDoubleClicked);
    ASSERT_EQ(receiver.chosen.size(), 1u);
    EXPECT_EQ(receiver.chosen[0], b);
  }
  Dialog d({a, b}, a, &receiver);
  EXPECT_TRUE(d.ObeyHICommand(Command(kHICommandCancel)));
  EXPECT_TRUE(d.IsCancelled());
  // The one description recorded is still the one from the double-click: Cancel adds nothing and
  // asks nothing of a.
  EXPECT_EQ(receiver.chosen.size(), 1u);
  EXPECT_EQ(a->asked, 0);
}

// The packet file chosen in the chooser's sheet is the hub's adapter again after the
// program restarts, and the chooser opens on it.
TEST_F(AdapterChooserTest, ChosenAdapterComesBackAfterARestart) {
  ASSERT_EQ(HubWindows::Makers().chooseAdapter, &Dialog::Choose) << "the hub's chooser is installed";
  const fs::path folder = home->Root() / "captures";
  fs::create_directories(folder);
  const fs::path file = folder / "replay.pkt";
  // A 50-byte file whose first byte is 7 and whose bytes 2 to 5 hold its own length, big-endian.
  std::vector<UInt8> bytes(50, 0);
  bytes[0] = 7;
  BigEndian::Store32(&bytes[2], UInt32(bytes.size()));
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // The navigation test hooks are cleared, then given a start folder and a scripted choice, so the
  // sheet picks this file without a user.
  NavTesting::Reset();
  NavTesting::SetStartFolder(folder.string());
  NavTesting::ScriptChoice(file.string());

  {
    const std::vector<NetworkInterfaceInfoPtr> list = UInterfaceFactory::GetInterfaceInfoVector();
    Dialog d(list, hub->GetInterfaceInfo(), hub.get());
    for (DataBrowserItemID id = 1; id <= list.size(); ++id) {
      // Select replaces the selection, so if several rows describe packet files, the last one is
      // left selected.
      if (list[id - 1]->GetClassID() == CFileNetworkInterfaceInfo::class_ID) Select(d, id);
    }
    SetControl32BitValue(Control(d, Dialog::kAutoCheckboxID), 0);
    d.ObeyHICommand(Command(kHICommandOK));
    Pump(300);  // the sheet answers with 'UIok'
  }
  ASSERT_NE(hub->GetInterfaceInfo(), nullptr);
  ASSERT_NE(hub->GetInterface(), nullptr);

  // The hub goes before the store; the new hub is handed a raw pointer to the store.
  hub.reset();
  prefs.reset();
  // A new store and a new hub stand for the restarted program; LoadPreferences is what must bring
  // the chosen adapter back.
  prefs = std::make_unique<wintest::TestStore>();
  hub = std::make_unique<CQuibSetup>(nullptr, prefs.get(), nullptr);
  hub->LoadPreferences();

  // Any alert shown while the preferences load fails the test, with its message.
  for (const auto& shown : alerts->Shown()) ADD_FAILURE() << "alert: " << shown.message;
  const auto* restored = dynamic_cast<const CFileNetworkInterfaceInfo*>(hub->GetInterfaceInfo().get());
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(std::string(restored->GetFile().path), file.string());
  EXPECT_NE(hub->GetInterface(), nullptr);
  // The checkbox unticked before OK was stored with the commit, and it survives the restart.
  EXPECT_FALSE(UPrefsFile::GetShowSelectInterfaceOnLaunch());

  const std::vector<NetworkInterfaceInfoPtr> list = UInterfaceFactory::GetInterfaceInfoVector();
  Dialog again(list, hub->GetInterfaceInfo(), nullptr);
  const auto selected = Items(again, kDataBrowserItemIsSelected);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(list[selected[0] - 1]->GetClassID(), CFileNetworkInterfaceInfo::class_ID);
  // Cleared so that scripted choices do not reach later tests.
  NavTesting::Reset();
}

}  // namespace
