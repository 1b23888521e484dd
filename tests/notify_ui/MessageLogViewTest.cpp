// The message log window: rows that follow their log, what a row shows, copying,
// printing, clearing and automatic scrolling, and messages the log cannot serve.
#include "notify/ui/CMessageLogView.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "foundation/TimeStamp.h"
#include "notify/CFileMessageLog.h"
#include "notify/CMessageLog.h"
#include "packets/BigEndian.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LFile.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/Timing.h"
#include "plugins/IPluginPrefsStore.h"
#include "tests/notify/NotifyTestSupport.h"
#include "tests/notify_ui/SettingsDialogsTestSupport.h"
#include "ui/UAlertUtilsTesting.h"

namespace settingstest {
namespace {

// Key-value items only, as the message log view reads them.
class KeyValuePrefs : public IPluginPrefsStore {
 public:
  // The resource-based read and write are no-ops; only the key-value map is served.
  void ReadPreferences(ResType, SInt16, Handle&) override {}
  void WritePreferences(ResType, SInt16, Handle) override {}
  // The returned data points into the map's stored vector, and it stays valid until that key is
  // set again.
  bool GetValueByKey(const char* key, UInt32& size, const void*& data) const override {
    auto it = items.find(key);
    if (it == items.end()) return false;
    size = UInt32(it->second.size());
    data = it->second.data();
    return true;
  }
  // Setting a key replaces its bytes entirely rather than appending to them.
  void SetValueByKey(const char* key, UInt32 size, const void* data) override {
    items[key].assign(static_cast<const UInt8*>(data), static_cast<const UInt8*>(data) + size);
  }
  // Numbers are stored as four big-endian bytes; for example, 10 becomes 00 00 00 0A.
  void SetNumber(const char* key, SInt32 value) {
    UInt8 bytes[4];
    BigEndian::Store32(bytes, UInt32(value));
    SetValueByKey(key, 4, bytes);
  }
  std::map<std::string, std::vector<UInt8>> items;
};

// A log that cannot serve its messages, as a damaged file log may not.
class UnreadableLog : public CMessageLog {
 public:
  // The broadcast of msg_LogAdded lets a listening view update its row count, although GetMessage
  // returns no data for any index.
  void LogMessage(const char*, const char*, UInt8) override {
    ++count;
    BroadcastMessage(msg_LogAdded, nullptr);
  }
  const void* GetMessage(long, long& length) const override {
    length = 0;
    return nullptr;
  }
  long GetMessageCount() const override { return count; }
  void ClearAll() override { count = 0; }
  long count = 0;
};

// SetUp installs prefs as the global preferences store; TearDown forgets the view, closes the
// windows and destroys the application before the base teardown, and only then unregisters prefs.
class MessageLogViewTest : public SettingsWindowsTest {
 protected:
  void SetUp() override {
    SettingsWindowsTest::SetUp();
    IPluginPrefsStore::SetPrefsFile(&prefs);
  }
  void TearDown() override {
    view = nullptr;
    uitest::CloseAllWindows();
    app.reset();
    SettingsWindowsTest::TearDown();
    IPluginPrefsStore::SetPrefsFile(nullptr);
  }
  // The message log window over log.
  CMessageLogView& Open(CMessageLog* inLog) {
    if (app == nullptr) app = std::make_unique<LApplication>();
    LWindow* window = LWindow::CreateWindow(5100, app.get());
    EXPECT_NE(window, nullptr);
    view = dynamic_cast<CMessageLogView*>(window->FindPaneByID(601));
    EXPECT_NE(view, nullptr);
    view->SetMessageLog(inLog);
    window->Show();
    return *view;
  }
  // Rows are numbered from 1, as the tests below use them; the row object is released once its
  // string has been read.
  static std::string RowText(CMessageLogView& inView, long inRow, UInt32 inProperty) {
    std::unique_ptr<IRow> row(inView.CreateRow(inRow));
    return row->GetString(inProperty);
  }
  // Only the enabled result matters; the mark and the name are ignored.
  bool Enabled(CommandT inCommand) {
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    view->FindCommandStatus(inCommand, enabled, usesMark, mark, name);
    return enabled;
  }

  // Posts a click 5 pixels below the top and 40 pixels right of the left edge of the view's port
  // frame, which lands inside its first row.
  void Click(CMessageLogView& inView) {
    Rect frame;
    inView.CalcPortFrameRect(frame);
    HIToolboxTesting::PostClick(inView.GetMacWindow(), Point{SInt16(frame.top + 5), SInt16(frame.left + 40)});
  }

  std::unique_ptr<LApplication> app;
  KeyValuePrefs prefs;
  CMessageLogView* view = nullptr;
};

// The view's count follows the log as each message arrives, going from 1 to 3 without any explicit
// refresh.
TEST_F(MessageLogViewTest, RowsFollowTheLogAndShowSeverityIconDateTimeAndShortText) {
  CMemoryMessageLog log(32767);
  log.LogMessage("first", "details", 0);
  CMessageLogView& v = Open(&log);
  ASSERT_EQ(v.GetCount(), 1);
  log.LogMessage("disk full", nullptr, 2);
  log.LogMessage("link down", "eth0", 3);
  ASSERT_EQ(v.GetCount(), 3);

  long length = 0;
  // The log counts messages from 0 while the view's rows count from 1, so log index 1 is row 2.
  const auto* block = static_cast<const UInt8*>(log.GetMessage(1, length));
  const UInt64 stamp = SLogMessageBlock::Decode(block).fTimestamp;
  Str255 date, time;
  CTimeStamp::TimeStampToDateString(stamp, date);
  CTimeStamp::TimeStampToTimeString(stamp, 2, time);
  std::unique_ptr<IRow> row(v.CreateRow(2));
  EXPECT_EQ(row->GetUInt64(FOUR_CHAR_CODE("icon")), 1012u);
  EXPECT_EQ(row->GetString(FOUR_CHAR_CODE("date")), ppguitest::Text(date));
  EXPECT_EQ(row->GetString(FOUR_CHAR_CODE("time")), ppguitest::Text(time));
  EXPECT_EQ(row->GetString(FOUR_CHAR_CODE("mess")), "disk full");
  EXPECT_EQ(RowText(v, 3, FOUR_CHAR_CODE("mess")), "link down");
  // Asking for column 5 of the default column info throws std::range_error.
  EXPECT_THROW(v.GetColumnDefaultInfo(5), std::range_error);
}

// A 200-byte memory log cannot hold twelve messages, so the oldest are dropped; the view's count
// tracks the log's, and the newest message stays in the last row.
TEST_F(MessageLogViewTest, RowsDroppedByTheMemoryLogLeaveFromTheTop) {
  CMemoryMessageLog log(200);
  CMessageLogView& v = Open(&log);
  for (int i = 0; i < 12; ++i) log.LogMessage(("message " + std::to_string(i)).c_str(), "", 1);
  ASSERT_LT(log.GetMessageCount(), 12) << "the ring is meant to overflow";
  EXPECT_EQ(v.GetCount(), log.GetMessageCount());
  EXPECT_EQ(RowText(v, v.GetCount(), FOUR_CHAR_CODE("mess")), "message 11");
}

// Copy is disabled with nothing selected. Selecting rows 1 and 3 copies their severity name, date,
// time and short text, with the long text left out.
TEST_F(MessageLogViewTest, CopyGivesTabSeparatedRowsJoinedByCarriageReturns) {
  LClipboard clipboard;
  CMemoryMessageLog log(32767);
  log.LogMessage("one", "long text is not copied", 0);
  log.LogMessage("two", nullptr, 3);
  log.LogMessage("three", nullptr, 2);
  CMessageLogView& v = Open(&log);
  EXPECT_FALSE(Enabled(cmd_Copy));
  v.SelectCell(1);
  v.SelectCell(3);
  ASSERT_TRUE(Enabled(cmd_Copy));
  ASSERT_TRUE(v.ObeyCommand(cmd_Copy, nullptr));

  Handle text = NewHandle(0);
  const SInt32 size = clipboard.GetData(FOUR_CHAR_CODE("TEXT"), text);
  ASSERT_GT(size, 0);
  const std::string copied(*text, size_t(size));
  DisposeHandle(text);
  auto line = [&](long inRow, SInt16 inSeverityItem) {
    return ListText(2001, inSeverityItem) + "\t" + RowText(v, inRow, FOUR_CHAR_CODE("date")) + "\t" +
           RowText(v, inRow, FOUR_CHAR_CODE("time")) + "\t" + RowText(v, inRow, FOUR_CHAR_CODE("mess"));
  };
  // The severity name comes from list 2001, item 10 for severity 0 and item 12 for severity 2.
  // Rows are joined by a carriage return with none trailing.
  EXPECT_EQ(copied, line(1, 10) + "\r" + line(3, 12));
}

// On an empty log, Print and Clear All are disabled while Auto Scroll stays enabled; one logged
// message enables the first two.
TEST_F(MessageLogViewTest, PrintClearAndAutoScrollCommands) {
  StAlertScript alerts;
  CMemoryMessageLog log(32767);
  CMessageLogView& v = Open(&log);
  EXPECT_FALSE(Enabled(cmd_Print));
  EXPECT_FALSE(Enabled(CMessageLogView::cmd_ClearAll));
  EXPECT_TRUE(Enabled(CMessageLogView::cmd_AutoScroll));
  log.LogMessage("something", nullptr, 1);
  EXPECT_TRUE(Enabled(cmd_Print));
  EXPECT_TRUE(Enabled(CMessageLogView::cmd_ClearAll));

  // Printing shows exactly one alert, whose text is item 3 of list 130.
  v.ObeyCommand(cmd_Print, nullptr);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].message, ListText(130, 3));

  // Clear All empties the log itself, and the view's count follows it to 0.
  v.ObeyCommand(CMessageLogView::cmd_ClearAll, nullptr);
  EXPECT_EQ(log.GetMessageCount(), 0);
  EXPECT_EQ(v.GetCount(), 0);

  const bool before = v.IsAutoScroll();
  v.ObeyCommand(CMessageLogView::cmd_AutoScroll, nullptr);
  EXPECT_NE(v.IsAutoScroll(), before);
}

// fit is the number of rows the frame shows, so logging fit + 5 lines always overflows it.
TEST_F(MessageLogViewTest, NewMessagesScrollIntoViewOnlyWhileAutoScrollIsOn) {
  CMemoryMessageLog log(32767);
  CMessageLogView& v = Open(&log);
  SDimension16 frame;
  v.GetFrameSize(frame);
  const long fit = frame.height / v.GetRowHeight();
  auto logMore = [&] {
    for (long i = 0; i < fit + 5; ++i) log.LogMessage("line", nullptr, 0);
  };
  SPoint32 position;
  ASSERT_FALSE(v.IsAutoScroll());
  logMore();
  v.GetScrollPosition(position);
  // With auto-scroll off, the view stays at the top.
  EXPECT_EQ(position.v, 0);
  v.ObeyCommand(CMessageLogView::cmd_AutoScroll, nullptr);
  logMore();
  v.GetScrollPosition(position);
  // With auto-scroll on, the bottom of the visible area lines up with the bottom of the last row.
  EXPECT_EQ(position.v + frame.height, v.GetCount() * v.GetRowHeight()) << "the newest row is the last one shown";
}

// Without the preferences, auto-scroll starts off and the resume count is -1, and a click ends
// auto-scrolling once it has been turned on. RunUntil pumps events until the click has been
// handled.
TEST_F(MessageLogViewTest, AClickPausesOrEndsAutoScrollingAsThePreferencesSay) {
  // Without the preferences: off, and a click turns it off again.
  CMemoryMessageLog log(32767);
  {
    CMessageLogView& v = Open(&log);
    EXPECT_FALSE(v.IsAutoScroll());
    EXPECT_EQ(v.GetResumeSecondCount(), -1);
    v.ObeyCommand(CMessageLogView::cmd_AutoScroll, nullptr);
    ASSERT_TRUE(v.IsAutoScroll());
    Click(v);
    uitest::RunUntil(*app, [&] { return !v.IsAutoScroll(); });
    EXPECT_FALSE(v.IsAutoScroll());
  }
}

// Both preference values are read as big-endian numbers: 1 enables resuming and 10 is the pause in
// seconds.
TEST_F(MessageLogViewTest, WithResumePreferencesAClickPausesForTheirSeconds) {
  prefs.SetNumber("message log/resume auto-scroll", 1);
  prefs.SetNumber("message log/resume auto-scroll time", 10);
  CMemoryMessageLog log(32767);
  CMessageLogView& v = Open(&log);
  EXPECT_TRUE(v.IsAutoScroll());
  EXPECT_EQ(v.GetResumeSecondCount(), 10);
  const UInt32 before = TickCount();
  Click(v);
  // A click pauses auto-scrolling instead of ending it, setting a resume time 10 s × 60 ticks =
  // 600 ticks after the click.
  uitest::RunUntil(*app, [&] { return v.GetResumeTime() != 0; });
  EXPECT_TRUE(v.IsAutoScroll());
  EXPECT_GE(v.GetResumeTime(), before + 600);
  EXPECT_LE(v.GetResumeTime(), TickCount() + 600);
}

// A file log whose message and details are each 100,000 characters still shows a non-empty row
// holding a leading part of the message.
TEST_F(MessageLogViewTest, AMessageOfAnyLengthShowsAndAnUnreadableOneDoesNotBreakTheList) {
  notifytest::TempFolder folder;
  const std::string path = folder.Path("messages.log");
  FSSpec spec;
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
  LFile file(spec);
  CFileMessageLog fileLog(file);
  const std::string huge(100000, 'x');
  fileLog.LogMessage(huge.c_str(), huge.c_str(), 3);
  CMessageLogView& v = Open(&fileLog);
  ASSERT_EQ(v.GetCount(), 1);
  std::string shown;
  ASSERT_NO_THROW(shown = RowText(v, 1, FOUR_CHAR_CODE("mess")));
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(huge.compare(0, shown.size(), shown), 0);

  // For a log that serves no data, creating a row and drawing must still work, and the row's icon
  // is 1010.
  UnreadableLog broken;
  broken.LogMessage("lost", nullptr, 0);
  v.SetMessageLog(&broken);
  ASSERT_EQ(v.GetCount(), 1);
  std::unique_ptr<IRow> row;
  ASSERT_NO_THROW(row = v.CreateRow(1));
  EXPECT_EQ(row->GetUInt64(FOUR_CHAR_CODE("icon")), 1010u);
  EXPECT_NO_THROW(v.Draw(nullptr));
  // broken is destroyed at the end of this scope while the view lives on until TearDown, so the
  // log is detached first.
  v.SetMessageLog(nullptr);
}

}  // namespace
}  // namespace settingstest
