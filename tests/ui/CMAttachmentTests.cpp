// The contextual menu of a list: the attachment builds its menu from the template with
// the commands the list enables (marks and texts as the list gives them), lets the
// list select the clicked row first, and sends the chosen command to the list.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/hitoolbox/ControlsTesting.h"
#include "platform/hitoolbox/PopUpMenus.h"
#include "tests/ui/ListViewTestSupport.h"
#include "ui/CCMClient.h"

namespace listtest {
namespace {

// Two items in template 9390 share 'Off ', so disabling that one command removes both of them.
constexpr CommandT cmd_Mark = FOUR_CHAR_CODE("Mark");
constexpr CommandT cmd_Off = FOUR_CHAR_CODE("Off ");

class CMAttachmentTest : public ListViewTest {
 protected:
  // The template has a divider at each end; once both 'Off ' items are gone nothing sits between
  // them, so the built menu keeps neither.
  std::string ExtraSource() const override {
    return R"(
      resource 'MENU' (9390) {
        menu { title "t"; separator; item "Off one" cmd 'Off '; item "Mark" cmd 'Mark';
               item "Off two" cmd 'Off '; separator }
      })";
  }

  // A Str255 is a Pascal string: the first byte holds the length and the text follows, so each
  // item is text + 1 with text[0] bytes.
  std::vector<std::string> Items(MenuRef inMenu) {
    std::vector<std::string> items;
    for (UInt16 i = 1; i <= CountMenuItems(inMenu); ++i) {
      Str255 text;
      GetMenuItemText(inMenu, i, text);
      items.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    return items;
  }
};

// A commander that disables 'Off ', marks 'Mark' and renames it.
class Target : public LCommander, public CCMClient {
 public:
  // These count how often the attachment passes its select hooks on to the client.
  int pre = 0, post = 0;
  // Any other command leaves the outputs as the caller set them. The new name's length byte is
  // written first, as a Pascal string needs.
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override {
    if (inCommand == cmd_Off) {
      outEnabled = false;
    } else if (inCommand == cmd_Mark) {
      outEnabled = true;
      outUsesMark = true;
      outMark = '*';
      outName[0] = 6;
      std::memcpy(outName + 1, "Marked", 6);
    }
  }
  void PreCMSelect(const EventRecord&) override { ++pre; }
  void PostCMSelect(const EventRecord&) override { ++post; }
};

// Exposes the attachment's hooks.
class Attachment : public CCMAttachment {
 public:
  using CCMAttachment::CCMAttachment;
  using CCMAttachment::PopulateMenu;
  using CCMAttachment::PostCMSelect;
  using CCMAttachment::PreCMSelect;
};

// Only Mark survives, renamed and marked as the target says, and CommandOfItem still gives its
// template command, so an item's command does not depend on its text.
TEST_F(CMAttachmentTest, TheMenuKeepsEnabledItemsWithTheTargetsMarksAndTexts) {
  Target target;
  Attachment attachment(&target, msg_AnyMessage);
  attachment.SetTemplateMenuID(9390);
  MenuRef menu = NewMenu(1, reinterpret_cast<ConstStringPtr>("\0"));
  attachment.PopulateMenu(menu);
  EXPECT_EQ(Items(menu), (std::vector<std::string>{"Marked"})) << "disabled items and stray dividers go";
  CharParameter mark = 0;
  GetItemMark(menu, 1, &mark);
  EXPECT_EQ(mark, '*');
  EXPECT_EQ(LCMAttachment::CommandOfItem(menu, 1), cmd_Mark);
  DisposeMenu(menu);

  EventRecord event{};
  // Each hook call reaches the target exactly once.
  attachment.PreCMSelect(event);
  attachment.PostCMSelect(event);
  EXPECT_EQ(target.pre, 1);
  EXPECT_EQ(target.post, 1);
}

// With no target switched in, no command status is asked for, so all three items of the template
// show; the dividers are gone all the same.
TEST_F(CMAttachmentTest, WithoutATargetEveryItemShows) {
  LCommander::SwitchTarget(nullptr);
  Attachment attachment;
  attachment.SetTemplateMenuID(9390);
  MenuRef menu = NewMenu(1, reinterpret_cast<ConstStringPtr>("\0"));
  attachment.PopulateMenu(menu);
  EXPECT_EQ(Items(menu), (std::vector<std::string>{"Off one", "Mark", "Off two"}));
  DisposeMenu(menu);

  Attachment none;  // no template: the class library's menu, which is empty
  MenuRef empty = NewMenu(2, reinterpret_cast<ConstStringPtr>("\0"));
  none.PopulateMenu(empty);
  EXPECT_EQ(CountMenuItems(empty), 0u);
  DisposeMenu(empty);
}

// Rows 1 and 2 are selected first. The control-click on row 5 has to replace that selection, and
// the scripted choice then runs Select None (the divider counts as item 2), so a count of 0 shows
// both steps happened in that order.
TEST_F(CMAttachmentTest, AControlClickOnTheListSelectsTheRowAndRunsTheChosenCommand) {
  list->SelectCellRange(1, 2);
  ControlsTesting::ClearScripts();
  ControlsTesting::ChoosePopUpItem(3);  // Select All, -, Select None, Invert Selection
  const int shown = ControlsTesting::PopUpMenusShown();
  const Point p = RowPoint(*list, 5);
  HIToolboxTesting::PostClick(window->GetMacWindow(), p, controlKey);
  // Waits until one more pop-up menu has been shown; Settle then gives the chosen command time to
  // run.
  RunUntil([&] { return ControlsTesting::PopUpMenusShown() > shown; });
  Settle();
  ASSERT_EQ(ControlsTesting::PopUpMenusShown(), shown + 1);
  EXPECT_EQ(ControlsTesting::LastPopUpItemTexts(),
            (std::vector<std::string>{"Select All", "-", "Select None", "Invert Selection"}));
  EXPECT_EQ(list->GetSelectedCellCount(), 0) << "row 5 was selected alone, then Select None ran";
  EXPECT_TRUE(list->tracked.empty()) << "the click went no further than the menu";
}

}  // namespace
}  // namespace listtest
