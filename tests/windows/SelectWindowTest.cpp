// The select-packets window of a capture window's packet list: one window per list,
// each criterion (filters, text, hexadecimal bytes, size range), selecting what does not
// match, the filter ID a new selection stores, and the refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/CLengthFilterNode.h"
#include "filters/ui/CFilterListView.h"
#include "packets/CPacketBuffer.h"
#include "tests/windows/WindowsTestSupport.h"
#include "windows/CSelectWindow.h"

namespace {

using wintest::WindowsTest;
using frames::Bytes;
using Window = CSelectWindow;

// A TCP frame whose payload is the text.
Bytes TextFrame(const std::string& text) {
  // Ethertype 0x0800 with IP protocol 6 makes this an IPv4 TCP frame, and the text is its TCP
  // payload, so the text and hex searches look at those bytes.
  return frames::EthernetII(0x0800, frames::IPv4(6, frames::Tcp(1000, 80, Bytes(text.begin(), text.end()))));
}

// Every test starts with a capture window over an empty buffer. `select` is the select window that
// Open found for that window's list.
class SelectWindowTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    OpenWindow();
  }
  void TearDown() override {
    // Only the pointer is dropped here, before the base fixture closes its windows, so nothing in
    // this fixture refers to the window afterwards.
    select = nullptr;
    WindowsTest::TearDown();
  }
  // Every frame gets the same time stamp, kBaseTime.
  void Add(const Bytes& frame) { Write(frame, wintest::kBaseTime); }
  Window& Open() {
    // One idle turn first, so the frames written so far reach the list before the command opens
    // the window.
    Idle();
    EXPECT_TRUE(List().ObeyCommand(CPacketListView::cmd_SelectPackets, nullptr));
    // The command does not return the window, so it is looked up by the list it serves.
    select = Window::FindForList(&List());
    EXPECT_NE(select, nullptr);
    return *select;
  }
  void Choose(PaneIDT radio) { select->SetValueForPaneID(radio, 1); }
  // Builds a Pascal string: byte 0 holds the length and the text follows. Callers pass at most 255
  // bytes, the most that the length byte and the Str255 can hold.
  void SetText(PaneIDT pane, const std::string& text) {
    Str255 p;
    p[0] = UInt8(text.size());
    std::memcpy(p + 1, text.data(), text.size());
    select->FindPaneByID(pane)->SetDescriptor(p);
  }
  // Select, and OK in the dialog that reports the selection.
  void Select() {
    // The clicker answers the dialog that reports the selection with its item 1, so
    // ListenToMessage(msg_OK) returns instead of waiting.
    uitest::Clicker ok(1);
    select->ListenToMessage(msg_OK, nullptr);
  }
  // List rows are 1-based and are scanned up to GetCount inclusive.
  std::vector<long> SelectedRows() {
    std::vector<long> rows;
    for (SInt32 row = 1; row <= List().GetCount(); ++row) {
      if (List().CellIsSelected(row)) rows.push_back(row);
    }
    return rows;
  }
  // Reads the count pane's Pascal string as a decimal number. std::stol throws if the pane does
  // not hold digits.
  long Found() {
    Str255 text;
    select->FindPaneByID(Window::kCountPane)->GetDescriptor(text);
    return std::stol(std::string(reinterpret_cast<const char*>(text + 1), text[0]));
  }

  Window* select = nullptr;
};

TEST_F(SelectWindowTest, HexTextBecomesBytes) {
  struct Case {
    const char* text;
    std::vector<UInt8> bytes;
  };
  // The cases show several rules. The "0x" and "$" prefixes and any separators are skipped. An odd
  // number of digits gets a leading zero, so "ABC" gives 0A BC. No digits at all gives no bytes.
  // "0x" gives one zero byte, while "$" gives none.
  const Case cases[] = {
      {"0x0800", {0x08, 0x00}}, {"$0800", {0x08, 0x00}}, {"08 00", {0x08, 0x00}}, {"ABC", {0x0A, 0xBC}},
      {"de:AD,be-EF", {0xDE, 0xAD, 0xBE, 0xEF}},        {"xyz", {}},          {"0x", {0x00}},
      {"$", {}},
  };
  for (const Case& c : cases) {
    char out[300];
    // The buffer is filled with 0x55 and count starts at 99, so the NUL checked at out[count] and
    // the count checked afterwards must both have been written by the call.
    std::memset(out, 0x55, sizeof out);
    unsigned char count = 99;
    EXPECT_TRUE(Window::HexStringToString(c.text, out, count));
    EXPECT_EQ(std::vector<UInt8>(out, out + count), c.bytes) << c.text;
    EXPECT_EQ(out[count], '\0') << c.text;
  }
  // 255 digits is an odd count, so one leading zero is added, making 256 digits, or 128 bytes.
  // That fits in the 300-byte buffer.
  const std::string longText(255, 'f');
  char out[300];
  unsigned char count = 0;
  Window::HexStringToString(longText.c_str(), out, count);
  EXPECT_EQ(count, 128);
}

TEST_F(SelectWindowTest, OneWindowPerListTitledAfterItsWindow) {
  Window& first = Open();
  // A second Select Packets command on the same list brings back the first window instead of
  // making another.
  EXPECT_TRUE(List().ObeyCommand(CPacketListView::cmd_SelectPackets, nullptr));
  EXPECT_EQ(Window::FindForList(&List()), &first);
  Str255 title;
  first.GetDescriptor(title);
  // rfind with position 0 returns 0 only when the title starts with the prefix.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(title + 1), title[0]).rfind("Select Packets - ", 0), 0u);
  EXPECT_EQ(first.GetPluginClient(), window->GetPacketBufferView()) << "the packet-buffer view";
  // Deleting the window is enough to remove it from FindForList's lookup.
  delete &first;
  EXPECT_EQ(Window::FindForList(&List()), nullptr);
}

TEST_F(SelectWindowTest, TextMatchesAnyCaseAndHexBytesMatchAnywhere) {
  // Rows 1 to 5 in write order. "abc" matches rows 1, 2 and 4 in any case. Row 5 does not match,
  // because its spaces break the sequence.
  for (const char* text : {"xx ABC yy", "Abc", "no match here", "abc!", "a b c"}) Add(TextFrame(text));
  Open();
  Choose(Window::kTextRadio);
  SetText(Window::kTextField, "abc");
  Select();
  EXPECT_EQ(SelectedRows(), (std::vector<long>{1, 2, 4}));
  EXPECT_EQ(Found(), 3);

  // Clear First is turned on here, so rows 1, 2 and 4 from the previous search do not stay
  // selected.
  select->SetValueForPaneID(Window::kClearFirstBox, 1);
  Choose(Window::kHexRadio);
  SetText(Window::kHexField, "0x6E6F20");  // "no "
  Select();
  EXPECT_EQ(SelectedRows(), (std::vector<long>{3}));

  // No hex digit at all: an empty pattern that matches nothing.
  SetText(Window::kHexField, "zz");
  // Clear First is still on, so the earlier row 3 is cleared as well, and the empty pattern leaves
  // no row selected.
  Select();
  EXPECT_EQ(SelectedRows(), std::vector<long>{});
}

TEST_F(SelectWindowTest, SizeRangeCountsTheWireLengthAndCanSelectTheOthers) {
  // With the 4 bytes of frame check sequence, the wire lengths are 64, 100, 64 and 204, so the
  // range 64 to 64 selects rows 1 and 3.
  for (std::size_t size : {60u, 96u, 60u, 200u}) {
    Bytes frame = wintest::TcpFrame(1, 2, 1000, 80);
    frame.resize(size, 0);
    Add(frame);  // each arrives with 4 bytes of frame check sequence
  }
  Open();
  Choose(Window::kSizeRadio);
  select->SetValueForPaneID(Window::kMinimumField, 64);
  select->SetValueForPaneID(Window::kMaximumField, 64);
  Select();
  EXPECT_EQ(SelectedRows(), (std::vector<long>{1, 3}));
  select->SetValueForPaneID(Window::kClearFirstBox, 1);
  // Choice 0 selects what does not match. With Clear First on, only rows 2 and 4 remain selected,
  // and the count shows 2.
  select->SetValueForPaneID(Window::kMatchingChoice, 0);
  Select();
  EXPECT_EQ(SelectedRows(), (std::vector<long>{2, 4}));
  EXPECT_EQ(Found(), 2);
}

TEST_F(SelectWindowTest, FiltersSelectInListOrderAndStoreTheFirstMatchingFilterOfNewRowsOnly) {
  for (std::size_t size : {60u, 150u, 400u}) {
    Bytes frame = wintest::TcpFrame(1, 2, 1000, 80);
    frame.resize(size, 0);
    Add(frame);
  }
  CFilterManager* manager = CFilterManager::GetCurManager();
  ASSERT_NE(manager, nullptr);
  // Each filter is a single length node. With the frame check sequence, the frames are 64, 154 and
  // 404 bytes long, so "small" (0 to 200) matches rows 1 and 2, and "any" (0 to 2000) matches all
  // three rows.
  auto makeFilter = [&](const char* name, UInt16 low, UInt16 high) {
    const FILTER_ID id = manager->NewFilter();
    CFilter* filter = nullptr;
    EXPECT_TRUE(manager->FilterIDToFilter(id, filter));
    filter->SetName(name);
    auto* node = new CLengthFilterNode;
    node->SetData(low, high);
    filter->SetRootNode(node);
    return id;
  };
  const FILTER_ID small = makeFilter("small", 0, 200);
  const FILTER_ID any = makeFilter("any", 0, 2000);
  Open();
  auto* filters = dynamic_cast<CFilterCheckboxListView*>(select->FindPaneByID(Window::kFilterList));
  ASSERT_NE(filters, nullptr);
  // The checkbox list shows the two new filters only after it is synchronised with the manager.
  filters->SyncTableFromFilterManager();
  // Row 3 was selected already: it is counted, its filter stays.
  List().SelectCell(3);
  for (SInt32 row = 1; row <= filters->GetCount(); ++row) {
    const FILTER_ID id = filters->GetFilterIDForCell(row);
    // Only the two filters made here are checked. Any other filter in the manager stays unchecked.
    if (id == small || id == any) filters->SetCheckboxChecked(true, row, 0);
  }
  const SInt32 smallRow = filters->FindCellByFilterID(small);
  const SInt32 anyRow = filters->FindCellByFilterID(any);
  Choose(Window::kFilterRadio);
  Select();
  EXPECT_EQ(SelectedRows(), (std::vector<long>{1, 2, 3}));
  EXPECT_EQ(Found(), 3);
  CPacketBuffer& packets = *List().GetPacketBuffer();
  // The filter stored is the first checked filter in the list's order that matches the frame. Both
  // filters match rows 1 and 2, so the filter whose row comes first decides.
  const FILTER_ID firstForSmallFrames = smallRow < anyRow ? small : any;
  EXPECT_EQ(packets.GetMetaData(List().RowToIndex(1))->fFilterID, firstForSmallFrames);
  EXPECT_EQ(packets.GetMetaData(List().RowToIndex(2))->fFilterID, firstForSmallFrames);
  // Row 3 was written with filter ID 0 and was already selected, so it is counted but not given a
  // filter ID.
  EXPECT_EQ(packets.GetMetaData(List().RowToIndex(3))->fFilterID, 0) << "already selected: left alone";
}

TEST_F(SelectWindowTest, RefusalsSelectNothing) {
  Add(TextFrame("abc"));
  Open();
  // No filter checked.
  Choose(Window::kFilterRadio);
  Select();
  // With no filter checked, Select shows exactly one alert, and its text is the indexed string it
  // is compared with.
  ASSERT_EQ(alerts->Shown().size(), 1u);
  Str255 expected;
  GetIndString(expected, 2000, 36);
  EXPECT_EQ(alerts->Shown()[0].message, std::string(reinterpret_cast<const char*>(expected + 1), expected[0]));
  // Minimum above maximum.
  Choose(Window::kSizeRadio);
  select->SetValueForPaneID(Window::kMinimumField, 100);
  select->SetValueForPaneID(Window::kMaximumField, 99);
  Select();
  ASSERT_EQ(alerts->Shown().size(), 2u);
  GetIndString(expected, 7000, 25);
  EXPECT_EQ(alerts->Shown()[1].message, std::string(reinterpret_cast<const char*>(expected + 1), expected[0]));
  // Empty text.
  Choose(Window::kTextRadio);
  SetText(Window::kTextField, "");
  Select();
  // Empty text adds no alert, so the count stays 2, and it still selects no row.
  EXPECT_EQ(alerts->Shown().size(), 2u);
  EXPECT_EQ(SelectedRows(), std::vector<long>{});
}

TEST_F(SelectWindowTest, RadioButtonsEnableOnlyTheirOwnFields) {
  Open();
  struct Case {
    PaneIDT radio;
    MessageT message;
    std::vector<PaneIDT> enabled;
  };
  const Case cases[] = {{Window::kFilterRadio, Window::msg_Filters, {Window::kFilterEdit}},
                        {Window::kTextRadio, Window::msg_Text, {Window::kTextField}},
                        {Window::kHexRadio, Window::msg_Hex, {Window::kHexField}},
                        {Window::kSizeRadio, Window::msg_Size, {Window::kMinimumField, Window::kMaximumField}}};
  const PaneIDT fields[] = {Window::kFilterEdit, Window::kTextField, Window::kHexField, Window::kMinimumField,
                            Window::kMaximumField};
  for (const Case& c : cases) {
    Choose(c.radio);
    // All four radio messages are sent after the choice, so the enabled fields must follow the
    // chosen radio, not the last message received.
    for (const Case& other : cases) select->ListenToMessage(other.message, nullptr);
    for (PaneIDT field : fields) {
      const bool shouldBe = std::find(c.enabled.begin(), c.enabled.end(), field) != c.enabled.end();
      EXPECT_EQ(select->FindPaneByID(field)->IsEnabled(), shouldBe) << c.radio << " " << field;
    }
  }
}

}  // namespace
