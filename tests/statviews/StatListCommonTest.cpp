// What the node, protocol and conversation lists do alike, case by case across the three:
// which of the shared commands each offers, when, and under which menu text; and when
// the periodic refresh copies new figures into the rows.
#include <functional>
#include <string>

#include "platform/ppgui/LWindow.h"
#include "stats/CConversationStats.h"
#include "stats/CNodeStats.h"
#include "stats/CProtocolStats.h"
#include "stats/StatClock.h"
#include "statviews/CConversationStatList.h"
#include "statviews/CNodeStatList.h"
#include "statviews/CProtocolStatList.h"
#include "statviews/CStatListCommands.h"
#include "statviews/StatListHooks.h"
#include "tests/statviews/StatListsTestSupport.h"

using namespace statlisttest;

namespace {

// One list of a statistics window, whatever its type.
struct SOpenList {
  CTableView* table = nullptr;
  LPeriodical* periodical = nullptr;
  std::function<UInt64()> lastTotal;
  std::function<UInt64()> recordedBytes;
  std::function<void()> refresh;
};

// A frame of its own Ethernet type between two hardware addresses: a new protocol, new
// nodes and a new conversation.
SFrame Typed(UInt16 inType, UInt8 inFrom, UInt8 inTo) {
  return {frames::EthernetII(inType, Bytes(60, 0x44), Mac(inTo), Mac(inFrom)), Mac(inFrom), Mac(inTo), {}, {}};
}

class CommonLists : public StatListsTest {
 protected:
  enum EKind { kNodes, kProtocols, kConversations };

  void SetUp() override {
    StatListsTest::SetUp();
    Replay(Traffic());
    saved = StatListHooks::Hooks();
    StatListHooks::Hooks().addName = [](CNameTable&, const CMediaSpec&, SInt16) {};
    StatListHooks::Hooks().protocolInfo = [](long, unsigned short*) {};
  }
  void TearDown() override {
    StatListHooks::Hooks() = saved;
    StatClockTesting::SetTicks({});
    StatListsTest::TearDown();
  }

  // The list in its window under the hub, which selects packets.
  SOpenList Open(EKind inKind) {
    SOpenList open;
    if (inKind == kNodes) {
      CNodeStatList* list = OpenView<CNodeStatView>(6200, 200, hub.get())->GetList();
      open = {list, list, [list] { return list->GetLastTotal(); },
              [this] { return context->GetNodeStats()->GetTotalBytes(); }, [list] { list->AddUpdateAndSort(); }};
    } else if (inKind == kProtocols) {
      CProtocolStatList* list = OpenView<CProtocolStatView>(6300, 300, hub.get())->GetList();
      open = {list, list, [list] { return list->GetLastTotal(); },
              [this] { return context->GetProtocolStats()->GetTotalBytes(); }, [list] { list->AddUpdateAndSort(); }};
    } else {
      CConversationStatList* list = OpenView<CConversationStatView>(6400, 400, hub.get())->GetList();
      open = {list, list, [list] { return list->GetLastTotal(); },
              [this] { return context->GetConversationStats()->GetTotalBytes(); },
              [list] { list->Update(); }};
    }
    return open;
  }

  SStatListHooks saved;
};

struct SStatus {
  bool enabled = false;
  std::string text;
};

SStatus StatusOf(CTableView& inList, CommandT inCommand) {
  Boolean enabled = false, usesMark = false;
  UInt16 mark = 0;
  Str255 text = {0};
  inList.FindCommandStatus(inCommand, enabled, usesMark, mark, text);
  return {bool(enabled), std::string(reinterpret_cast<const char*>(text + 1), text[0])};
}

TEST_F(CommonLists, EachListOffersItsCommandsOnASelectionWithItsTexts) {
  using namespace StatListCommands;
  struct Case {
    CommandT command;
    bool offered[3];  // nodes, protocols, conversations
    bool needsSelection;
    SInt16 textList;  // STR# of the menu text (0: the text stays)
    SInt16 textItem[3];
  };
  const Case cases[] = {
      {cmd_MakeFilter, {true, true, true}, true, 0, {}},
      {cmd_SelectRelated, {true, true, true}, true, 0, {}},
      {cmd_AddName, {true, true, true}, true, 0, {}},
      {cmd_ResolveNames, {true, false, true}, true, 0, {}},
      {cmd_ProtocolInfo, {false, true, true}, true, 0, {}},
      {cmd_Details, {true, true, false}, true, 2001, {43, 44, 0}},
      {cmd_SaveStatistics, {true, true, true}, false, 1103, {6, 7, 8}},
      {cmd_ShowNames, {true, false, true}, false, 0, {}},
      {cmd_NameDisplay, {true, false, true}, false, 0, {}},
      {cmd_ProtocolColumn, {false, false, true}, false, 0, {}},
      {cmd_Print, {true, true, true}, false, 0, {}},
  };
  for (EKind kind : {kNodes, kProtocols, kConversations}) {
    SOpenList open = Open(kind);
    CTableView& list = *open.table;
    SCOPED_TRACE(testing::Message() << "list " << int(kind));
    open.refresh();
    ASSERT_GT(list.GetCount(), 1);
    for (bool selected : {false, true}) {
      if (selected) list.SelectCell(1);
      for (const Case& c : cases) {
        const std::string code{char(c.command >> 24), char(c.command >> 16), char(c.command >> 8), char(c.command)};
        SCOPED_TRACE(code + (selected ? " with" : " without") + " a selection");
        const SStatus status = StatusOf(list, c.command);
        EXPECT_EQ(status.enabled, c.offered[kind] && (selected || !c.needsSelection));
        if (c.offered[kind] && c.textList != 0) {
          EXPECT_EQ(status.text, ListText(c.textList, c.textItem[kind]));
          EXPECT_FALSE(status.text.empty());
        }
      }
    }
    // Without the hooks the commands that call them are off.
    StatListHooks::Hooks() = {};
    EXPECT_FALSE(StatusOf(list, cmd_AddName).enabled);
    EXPECT_FALSE(StatusOf(list, cmd_ProtocolInfo).enabled);
    StatListHooks::Hooks().addName = [](CNameTable&, const CMediaSpec&, SInt16) {};
    StatListHooks::Hooks().protocolInfo = [](long, unsigned short*) {};
  }
}

TEST_F(CommonLists, TheRefreshCopiesNewFiguresOnlyIntoAShownListAndOnlyAtItsTurn) {
  UInt32 ticks = 1000;
  StatClockTesting::SetTicks([&ticks] { return ticks; });
  const EventRecord idle{};
  UInt16 type = 0x88C0;
  for (EKind kind : {kNodes, kProtocols, kConversations}) {
    SCOPED_TRACE(testing::Message() << "list " << int(kind));
    SOpenList open = Open(kind);
    CTableView& list = *open.table;
    ticks += 100000;
    open.periodical->SpendTime(idle);
    ASSERT_EQ(open.lastTotal(), open.recordedBytes());
    const SInt32 rows = list.GetCount();

    // Hidden: new traffic stays out of the rows, however late it is.
    list.Hide();
    Replay({Typed(type, UInt8(type), 1)});
    ticks += 100000;
    open.periodical->SpendTime(idle);
    EXPECT_NE(open.lastTotal(), open.recordedBytes());
    EXPECT_EQ(list.GetCount(), rows);
    // Shown again: the rows are brought up to date at once.
    list.Show();
    EXPECT_EQ(open.lastTotal(), open.recordedBytes());
    const SInt32 shownRows = list.GetCount();
    EXPECT_GT(shownRows, rows);

    // Shown: the new figures wait for the next turn, then come in with their rows.
    Replay({Typed(UInt16(type + 1), UInt8(type + 1), 2)});
    open.periodical->SpendTime(idle);
    EXPECT_NE(open.lastTotal(), open.recordedBytes()) << "the turn is not due";
    ticks += 100000;
    open.periodical->SpendTime(idle);
    EXPECT_EQ(open.lastTotal(), open.recordedBytes());
    EXPECT_GT(list.GetCount(), shownRows);
    type = UInt16(type + 2);
  }
}

}  // namespace
