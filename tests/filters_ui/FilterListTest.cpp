// The filter window's list, the filter checklist and its panel: order by name, following
// the filter manager, the filter commands, and the checkboxes switching filters of a
// capture that is replaying a file while the user works.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "capture/CFileInterface.h"
#include "filters/CPortFilterNode.h"
#include "filters/ui/CFilterListView.h"
#include "filters/ui/CFilterManagerCommander.h"
#include "filters/ui/CFilterView.h"
#include "packets/BigEndian.h"
#include "packets/MediaSpecUtil.h"
#include "packets/sink/PacketHandler.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "tests/filters_ui/FilterWindowsTestSupport.h"
#include "tests/ui/SmallestSizeSupport.h"

namespace {

using namespace filteruitest;
using namespace frames;

// The ID of the 'PPob' window in kPanelSource: a filter panel, its checklist and three buttons
// whose labels name them Edit, Duplicate and Delete; the checklist's data ends in 'Togl', the
// message CheckedFiltersInCapture acts on.
constexpr PaneIDT kPanelWindow = 9700;

// A window holding a filter panel, as the capture window does.
const char* kPanelSource = R"(
resource 'PPob' (9700, "Filter panel test window") {
  window 'wind' {
    id 9700; title "Capture"; bounds 40, 40, 320, 300; proc document
    attributes regular | titleBar | closeBox | enabled | targetable | eraseOnUpdate
    view 'FILV' {
      id 9701; frame 0, 0, 320, 300
      view 'FltL' { id 500602; frame 8, 8, 304, 240; extra { s32 20; s32 2; s32 0; s16 2; s16 0; s32 'Togl' } }
      control 'push' { id 53004; frame 8, 260, 90, 22; message 'FEdt'; extra { s16 0; pstring "Edit…"; u8 0 } }
      control 'push' { id 53006; frame 108, 260, 90, 22; message 'FDup'; extra { s16 0; pstring "Duplicate"; u8 0 } }
      control 'push' { id 53007; frame 208, 260, 90, 22; message 'FRem'; extra { s16 0; pstring "Delete"; u8 0 } }
    }
  }
}
)";

class FilterListTest : public FilterWindowsTest {
 protected:
  // Hands the panel window's resource text to the fixture, so these tests can create kPanelWindow.
  std::string ExtraSource() const override { return kPanelSource; }

  // A null root gives a filter with no condition.
  FILTER_ID Named(const std::string& name, CFilterNode* root = nullptr) {
    const FILTER_ID id = manager->NewFilter();
    Filter(id)->SetName(name.c_str());
    Filter(id)->SetRootNode(root);
    return id;
  }
  template <class List>
  std::vector<std::string> Rows(const List& list) {
    std::vector<std::string> names;
    for (SInt32 row = 1; row <= list.GetCount(); ++row) names.push_back(Filter(list.GetFilterIDForCell(row))->GetName());
    return names;
  }
  void Rename(FILTER_ID id, const char* name) {
    Filter(id)->SetName(name);
    // The broadcast is what lets open lists re-sort; SetName alone is not broadcast here.
    manager->BroadcastMessage(kMsg_FilterChanged, FilterIDToParam(id));
  }
};

// The filter window hangs below the manager's commander, which keeps it while it is open:
// showing it again brings the same window, a closed one is forgotten, and the next show
// makes a new one. A manager without a commander has no window to show.
TEST_F(FilterListTest, TheManagersCommanderKeepsTheFilterWindowWhileItIsOpen) {
  // Top of the chain; the new commander hangs below it.
  LCommander top(nullptr);
  CFilterManagerCommander chained(&top, *manager);
  EXPECT_EQ(CFilterManagerCommander::Of(*manager), &chained) << "the latest commander of the manager";
  manager->ShowFilterWindow();
  LWindow* window = chained.GetFilterWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetSuperCommander(), &chained);
  EXPECT_EQ(chained.GetSuperCommander(), &top);
  // The fixture's own commander gets no window, since ShowFilterWindow went through the latest
  // one.
  EXPECT_EQ(commander->GetFilterWindow(), nullptr);
  manager->ShowFilterWindow();
  EXPECT_EQ(chained.GetFilterWindow(), window) << "shown again, not made again";

  // Closing forgets the window, and the list view with it, so the next show builds a new one.
  window->AttemptClose();
  EXPECT_EQ(chained.GetFilterWindow(), nullptr);
  EXPECT_EQ(CFilterManagerUI::GetFilterListView(), nullptr);
  manager->ShowFilterWindow();
  EXPECT_NE(chained.GetFilterWindow(), nullptr);

  CFilterManager alone(nullptr);
  EXPECT_EQ(CFilterManagerCommander::Of(alone), nullptr);
  // A manager whose commander is null has no commander to show a window under, and showing one
  // throws.
  EXPECT_ANY_THROW(alone.ShowFilterWindow());
}

TEST_F(FilterListTest, TheFilterWindowListsByNameAndCarriesTheCommands) {
  // Created in this order so "Alpha" has a lower ID than "alpha", and the tie under ignored case
  // is settled by ID.
  Named("beta");
  const FILTER_ID alpha = Named("Alpha");
  Named("alpha");
  manager->ShowFilterWindow();
  CFilterListView* list = CFilterManagerUI::GetFilterListView();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Rows(*list), (std::vector<std::string>{"Alpha", "alpha", "beta"})) << "case ignored, then by ID";

  Rename(alpha, "gamma");
  EXPECT_EQ(Rows(*list), (std::vector<std::string>{"alpha", "beta", "gamma"})) << "a renamed filter moves";

  // New, then Cancel in the dialog: no filter and no row are left.
  LApplication app;
  const long before = manager->GetCount();
  // Pane 21 is New, which needs no selection; pane 2 is the dialog's Cancel.
  Script cancelNew({{FilterWindows::kFilterWindowID, [](LWindow& w) { ClickPane(w, 21); }},
                    {CFilterDialog::kDialogID, [](LWindow& w) { ClickPane(w, 2); }}});
  ASSERT_TRUE(uitest::RunUntil(app, [&] { return cancelNew.Done(); }));
  EXPECT_EQ(manager->GetCount(), before);
  EXPECT_EQ(list->GetCount(), before);

  // Duplicate with three rows selected: three copies, whatever order they sort into.
  list->SelectAllCells();
  Script duplicate({{FilterWindows::kFilterWindowID, [](LWindow& w) { ClickPane(w, 22); }}});
  ASSERT_TRUE(uitest::RunUntil(app, [&] { return duplicate.Done(); }));
  // Copies may arrive after the click step is done, so events are pumped until the count reaches
  // three more; the checks that follow judge the outcome.
  uitest::RunUntil(app, [&] { return manager->GetCount() == before + 3; });
  EXPECT_EQ(manager->GetCount(), before + 3);
  EXPECT_EQ(list->GetCount(), before + 3);
  // Each copy is named with " copy" and sorts right after its original.
  EXPECT_EQ(Rows(*list), (std::vector<std::string>{"alpha", "alpha copy", "beta", "beta copy", "gamma", "gamma copy"}));
}

// Counts, per filter, the replayed packets that the capture's filters let through.
class CountingHandler : public CPacketHandler {
 public:
  void ReceivePacket(CPacket* packet) override {
    UInt16 slice = packet->GetActualLength();
    const FILTER_ID id = FilterPacket(packet, nullptr, slice);
    // Byte 23 is the IPv4 protocol field, 14 Ethernet bytes plus 9, and 17 is UDP; the length test
    // keeps the read inside the packet. In the replay below the only UDP frame is the DNS query.
    const bool dns = packet->GetActualLength() > 40 && packet->GetPacketData()[23] == 17;
    std::lock_guard<std::mutex> lock(mutex);
    // Counts are keyed by the matching filter's ID and the UDP flag; a packet no filter takes is
    // counted under ID 0, as the replay test expects.
    ++counts[{id, dns}];
  }
  long Count(FILTER_ID id, bool dns) {
    std::lock_guard<std::mutex> lock(mutex);
    return counts[{id, dns}];
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    counts.clear();
  }
  // Every read and write of counts takes this lock.
  std::mutex mutex;
  std::map<std::pair<FILTER_ID, bool>, long> counts;
};

// The capture window's part: a checked row puts its filter into the capture.
class CheckedFiltersInCapture : public LListener {
 public:
  CheckedFiltersInCapture(CFilterCheckboxListView& list, CPacketHandler& handler) : mList(list), mHandler(handler) {
    // Registered with the list on construction.
    mList.AddListener(this);
  }
  void ListenToMessage(MessageT message, void* param) override {
    if (message != 'Togl') return;
    // The message's parameter points to a long holding the toggled row.
    const SInt32 row = SInt32(*static_cast<long*>(param));
    const FILTER_ID id = mList.GetFilterIDForCell(row);
    // The box is read after the toggle, so its state decides whether the filter is added or
    // removed.
    if (mList.IsCheckboxChecked(row, 0)) {
      mHandler.AddFilter(id);
    } else {
      mHandler.RemoveFilter(id);
    }
  }

 private:
  CFilterCheckboxListView& mList;
  CPacketHandler& mHandler;
};

CPortFilterNode* PortNode(UInt16 port) {
  CMediaSpec spec;
  UMediaSpecUtils::StringToSpec(std::to_string(port).c_str(), kMediaSpecType_IPPort, spec);
  CMediaSpec any = spec;
  // A second spec with mask 0 accepts any port, as the dialog test's "any second port" check
  // shows.
  any.fMask = 0;
  auto* node = new CPortFilterNode;
  node->SetData(spec, any, true, true);
  return node;
}

TEST_F(FilterListTest, TheFilterWindowsSelectionButtonsFollowTheSelection) {
  Named("one", PortNode(53));
  Named("two", PortNode(80));
  manager->ShowFilterWindow();
  CFilterListView* list = CFilterManagerUI::GetFilterListView();
  ASSERT_NE(list, nullptr);
  LWindow& window = *commander->GetFilterWindow();
  auto enabled = [&] {
    std::vector<bool> states;
    // Read in the order Duplicate, Edit, Delete, matching the order in none and all.
    for (PaneIDT id : {CFilterListView::kDuplicateButton, CFilterListView::kEditButton, CFilterListView::kDeleteButton}) {
      states.push_back(window.FindPaneByID(id)->IsEnabled());
    }
    return states;
  };
  const std::vector<bool> none(3, false), all(3, true);
  EXPECT_EQ(enabled(), none) << "nothing selected when the window opens";
  EXPECT_TRUE(window.FindPaneByID(21)->IsEnabled()) << "New needs no selection";
  list->SelectCell(1);
  EXPECT_EQ(enabled(), all);
  list->UnselectAllCells();
  EXPECT_EQ(enabled(), none);

  // Deleting the selected filter leaves nothing selected.
  list->SelectCell(2);
  StAlertScript alerts;
  // ObeyCommand returns true when it handled the command; any alert it raises goes to alerts.
  ASSERT_TRUE(list->ObeyCommand(FilterListCommands::cmd_Remove, nullptr));
  EXPECT_EQ(manager->GetCount(), 1);
  EXPECT_EQ(enabled(), none);
}

// At its smallest the filter window shows its whole row of buttons and its list.
TEST_F(FilterListTest, TheFilterWindowHidesNoButtonAtItsSmallestSize) {
  Named("one");
  manager->ShowFilterWindow();
  ASSERT_NE(commander->GetFilterWindow(), nullptr);
  LWindow& window = *commander->GetFilterWindow();
  // The layout as the window opens is the reference each smaller size is compared against.
  const uitest::LayoutBaseline baseline = uitest::Baseline(window);
  EXPECT_EQ(uitest::CoveredOrCut(window, baseline), std::vector<std::string>{}) << "as it opens";
  for (const auto& [width, height] : uitest::SmallestSizes(window)) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    window.ResizeWindowTo(width, height);
    EXPECT_EQ(uitest::CoveredOrCut(window, baseline), std::vector<std::string>{});
    SDimension16 size;
    window.GetFrameSize(size);
    const Rect deleteButton = uitest::PortFrameOf(*window.FindPaneByID(CFilterListView::kDeleteButton));
    // Delete's right edge must lie within the window's width at each smallest size.
    EXPECT_LE(deleteButton.right, size.width) << "Delete is whole";
  }
}

// Rows move when a filter is added or renamed; the selection moves with its filter, so
// Edit and Delete act on the filter the user chose. Both kinds of list.
TEST_F(FilterListTest, TheSelectionFollowsItsFilterWhenRowsMove) {
  // Sorted by name, "b" is row 1 and "c" row 2 in both lists.
  const FILTER_ID b = Named("b", PortNode(53));
  const FILTER_ID c = Named("c", PortNode(80));
  manager->ShowFilterWindow();
  CFilterListView* windowList = CFilterManagerUI::GetFilterListView();
  ASSERT_NE(windowList, nullptr);
  LWindow* panelWindow = LWindow::CreateWindow(kPanelWindow, nullptr);
  ASSERT_NE(panelWindow, nullptr);
  auto* panel = dynamic_cast<CFilterView*>(panelWindow->FindPaneByID(9701));
  ASSERT_NE(panel, nullptr);
  CListView* lists[] = {windowList, panel->GetChecklist()};
  ASSERT_NE(lists[1], nullptr);
  for (CListView* list : lists) list->SelectCell(2);  // "c"
  // "b" checked in the panel: its box moves with it, and a capture fed by the boxes
  // holds it once all along and not at all once it is unchecked.
  CFilterCheckboxListView& checklist = *panel->GetChecklist();
  CountingHandler handler;
  CheckedFiltersInCapture capture(checklist, handler);
  // Ticking the box broadcasts the toggle, so the capture listener adds b to the handler's pack.
  checklist.SetCheckboxChecked(true, checklist.FindCellByFilterID(b), 0);

  const struct {
    const char* what;
    std::function<void()> act;
  } moves[] = {
      {"a new filter that sorts above", [&] { Rename(manager->NewFilter(), "a new"); }},
      {"the selected filter renamed to sort first", [&] { Rename(c, "0 first"); }},
      {"another filter renamed to sort last", [&] { Rename(b, "z last"); }},
  };
  for (const auto& move : moves) {
    move.act();
    for (CListView* list : lists) {
      EXPECT_EQ(FilterListCommands::SelectedIDs(*list), std::vector<FILTER_ID>{c}) << move.what;
    }
    EXPECT_TRUE(checklist.IsCheckboxChecked(checklist.FindCellByFilterID(b), 0)) << move.what;
    EXPECT_EQ(checklist.GetCheckedCellCount(), 1) << move.what;
    // One filter in the pack means re-sorting neither dropped b nor added it a second time.
    EXPECT_EQ(handler.GetFilterPack().GetFilterList().GetCount(), 1u) << move.what;
  }
  checklist.SetCheckboxChecked(false, checklist.FindCellByFilterID(b), 0);
  // Unticking broadcasts again, and the listener takes b out.
  EXPECT_FALSE(handler.IsUsingFilter(b));
  StAlertScript alerts;
  // The window list's selection is still c, now named "0 first", so Delete removes it.
  ASSERT_TRUE(windowList->ObeyCommand(FilterListCommands::cmd_Remove, nullptr));
  FILTER_ID found = 0;
  EXPECT_FALSE(manager->FilterNameToID("0 first", found)) << "Delete removed the selected filter";
  EXPECT_TRUE(manager->FilterNameToID("z last", found));
  EXPECT_TRUE(FilterListCommands::SelectedIDs(*lists[1]).empty());
  // The deleted filter was the panel's selection, and with nothing selected its Edit, Duplicate
  // and Delete buttons go off.
  for (PaneIDT button : {53004, 53006, 53007}) EXPECT_FALSE(panelWindow->FindPaneByID(button)->IsEnabled()) << button;
}

// A packet file of the program's own format: the 50-byte header, then the records.
Bytes PacketFile(const std::vector<Bytes>& frames) {
  Bytes file(50, 0);
  // Byte 0 is set to 7; the rest of the 50-byte header stays zero apart from the file length
  // stored below.
  file[0] = 7;
  UInt64 time = 1000000;
  for (const Bytes& frame : frames) {
    Bytes header(16, 0);
    // Each record has a 16-byte header: the frame length at offset 2 and a 64-bit time at offset
    // 8, rising by 200 per record.
    BigEndian::Store16(&header[2], UInt16(frame.size()));
    BigEndian::Store64(&header[8], time);
    time += 200;
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), frame.begin(), frame.end());
    // Odd frames are padded to even length: a 61-byte frame takes 16 + 61 + 1 = 78 bytes.
    if (frame.size() & 1) file.push_back(0);
  }
  // The total file size goes in at offset 2 only once all records are appended.
  BigEndian::Store32(&file[2], UInt32(file.size()));
  return file;
}

void ClickCheckbox(CFilterCheckboxListView& list, SInt32 row) {
  Rect frame;
  list.CalcPortFrameRect(frame);
  // Row r spans from top + (r - 1) * height to top + r * height; with rows 20 high, row 2 is top +
  // 20 to top + 40.
  Rect rowRect{SInt16(frame.top + (row - 1) * list.GetRowHeight()), frame.left,
               SInt16(frame.top + row * list.GetRowHeight()), frame.right};
  // The click goes to the center of the checkbox in column 0 of that row, posted as a real mouse
  // event.
  const Rect box = CCheckboxTableView::CalcCellCheckboxRect(rowRect, 0);
  HIToolboxTesting::PostClick(list.GetMacWindow(),
                              Point{SInt16((box.top + box.bottom) / 2), SInt16((box.left + box.right) / 2)});
}

TEST_F(FilterListTest, ThePanelsCheckboxesSwitchFiltersOfARunningCapture) {
  const FILTER_ID web = Named("Web", PortNode(80));
  const FILTER_ID dns = Named("DNS", PortNode(53));
  LApplication app;
  LWindow* window = LWindow::CreateWindow(kPanelWindow, nullptr);
  ASSERT_NE(window, nullptr);
  window->Show();
  auto* panel = dynamic_cast<CFilterView*>(window->FindPaneByID(9701));
  ASSERT_NE(panel, nullptr);
  CFilterCheckboxListView* list = panel->GetChecklist();
  ASSERT_NE(list, nullptr);
  // "DNS" sorts before "Web", so row 1 is DNS and row 2 Web.
  ASSERT_EQ(Rows(*list), (std::vector<std::string>{"DNS", "Web"}));
  for (PaneIDT button : {53004, 53006, 53007}) EXPECT_FALSE(window->FindPaneByID(button)->IsEnabled()) << button;

  CountingHandler handler;
  // Filtering is switched on so FilterPacket uses the filters the checkboxes put into the handler.
  handler.EnableFiltering();
  CheckedFiltersInCapture capture(*list, handler);
  const std::string path = dir + "/replay.pkt";
  const Bytes file = PacketFile({EthernetII(0x0800, IPv4(17, Udp(3000, 53))), EthernetII(0x0800, IPv4(6, Tcp(3000, 80)))});
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  FSRef ref{};
  // The zero-initialized FSRef and the copy limit of one less than the buffer keep the path
  // terminated.
  std::strncpy(ref.path, path.c_str(), sizeof ref.path - 1);
  CFileInterface adapter(ref);
  adapter.Open();
  adapter.AddPacketHandler(&handler);
  adapter.StartCollection();

  auto runFor = [&](int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // If RunUntil returns before the deadline, the loop below pumps events, pausing 2 ms each
    // round, until it is reached.
    uitest::RunUntil(app, [&] { return std::chrono::steady_clock::now() >= end; });
    while (std::chrono::steady_clock::now() < end) {
      app.ProcessNextEvent();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  auto waitFor = [&](const std::function<bool()>& done) {
    // Up to 500 rounds of 10 ms, about five seconds, then a last check whose result is returned.
    for (int i = 0; i < 500 && !done(); ++i) runFor(10);
    return done();
  };

  ClickCheckbox(*list, 1);  // DNS on
  ASSERT_TRUE(waitFor([&] { return handler.Count(dns, true) > 20; }));
  // While only DNS is checked, no TCP packet is counted as taken by Web.
  EXPECT_EQ(handler.Count(web, false), 0);
  ClickCheckbox(*list, 2);  // Web on
  ASSERT_TRUE(waitFor([&] { return handler.Count(web, false) > 20; }));
  ClickCheckbox(*list, 1);  // DNS off
  // Lets packets already on their way be counted before the counts are cleared, so the next wait
  // sees only packets judged after DNS went off.
  runFor(30);
  handler.Reset();
  ASSERT_TRUE(waitFor([&] { return handler.Count(web, false) > 20; }));
  EXPECT_EQ(handler.Count(dns, true), 0) << "a filter switched off lets nothing through";
  // DNS packets still arrive, counted under ID 0 as taken by no filter.
  EXPECT_GT(handler.Count(0, true), 0);

  // The Web filter edited to port 53 while the replay runs: every later packet is judged
  // by the new condition.
  StAlertScript answers({msg_OK});  // the filter is in use: edit anyway
  // Web was made by PortNode, so its port appears in the simple view's first port field, which is
  // retyped to 53.
  Script edit({{CFilterDialog::kDialogID, [](LWindow& w) { Type(w, CFilterDialog::kPort1, "53"); ClickPane(w, 1); }}});
  ASSERT_EQ(manager->EditFilter(web), msg_OK);
  runFor(30);
  handler.Reset();
  // With the new condition, Web now takes the UDP DNS frame.
  ASSERT_TRUE(waitFor([&] { return handler.Count(web, true) > 20; }));
  EXPECT_EQ(handler.Count(web, false), 0) << "no packet judged by the old condition";

  // Renamed, the checked filter's row moves and its checkbox with it.
  Rename(web, "AAA");
  EXPECT_EQ(Rows(*list), (std::vector<std::string>{"AAA", "DNS"}));
  // Row 1 is now AAA, the Web filter, and its tick moved with it.
  EXPECT_TRUE(list->IsCheckboxChecked(1, 0));
  EXPECT_FALSE(list->IsCheckboxChecked(2, 0));
  list->SelectCell(2);
  // With a row selected, the panel's three buttons come on.
  for (PaneIDT button : {53004, 53006, 53007}) EXPECT_TRUE(window->FindPaneByID(button)->IsEnabled()) << button;

  // Collection is stopped before the handler is removed and the file closed.
  adapter.StopCollection();
  adapter.RemovePacketHandler(&handler);
  adapter.Close();
}

// Load Filters: the chooser lists folders and filter files (by type or by the .flt ending),
// nothing else.
TEST(FilterFileChooser, ListsFoldersAndFilterFilesOnly) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("filter-chooser-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "more");
  for (const char* name : {"Lab.flt", "OLD.FLT", "notes.txt", "flt", "Lab.flt.bak"}) {
    // Written without a file type, so here only the name can make a file a filter file.
    std::ofstream(folder / name) << "x";
  }
  NavTesting::Reset();
  NavTesting::SetStartFolder(folder.string());
  NavTesting::ScriptCancel();
  CFilterManagerUI ui;
  FSSpec chosen{};
  // The chooser is scripted to cancel, so nothing is chosen and the call returns false.
  EXPECT_FALSE(ui.AskOpenFilterFile(chosen));
  // The record of the run is copied before Reset, and the folder is removed before the checks.
  const NavTesting::Run run = NavTesting::LastRun();
  NavTesting::Reset();
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(run.filtered);
  // "flt" and "Lab.flt.bak" are left out: the name must end in .flt, in any case, while the folder
  // "more" is listed.
  EXPECT_EQ(run.listed, (std::vector<std::string>{"Lab.flt", "OLD.FLT", "more"}));
}

}  // namespace
