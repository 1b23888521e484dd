// The control classes in the controls demonstration window: built from its layout, then
// driven by clicks and keys that go through the event queue, the dispatcher, the window
// and the panes to the Control Manager, and back out as value messages to a listener.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/hitoolbox/Appearance.h"
#include "platform/ppgui/LBevelButton.h"
#include "platform/ppgui/LCheckBox.h"
#include "platform/ppgui/LClock.h"
#include "platform/ppgui/LControlImp.h"
#include "platform/ppgui/LDisclosureTriangle.h"
#include "platform/ppgui/LEditText.h"
#include "platform/ppgui/LGAColorSwatchControl.h"
#include "platform/ppgui/LGroupBox.h"
#include "platform/ppgui/LIconControl.h"
#include "platform/ppgui/LLittleArrows.h"
#include "platform/ppgui/LMultiPanelView.h"
#include "platform/ppgui/LPlacard.h"
#include "platform/ppgui/LPopupButton.h"
#include "platform/ppgui/LProgressBar.h"
#include "platform/ppgui/LPushButton.h"
#include "platform/ppgui/LRadioButton.h"
#include "platform/ppgui/LScrollBar.h"
#include "platform/ppgui/LScrollerView.h"
#include "platform/ppgui/LSeparatorLine.h"
#include "platform/ppgui/LStaticText.h"
#include "platform/ppgui/LTabsControl.h"
#include "platform/ppgui/PPCommands.h"
#include "tests/platform/controls/ControlClassTestSupport.h"

namespace controltest {
namespace {


// Fixture for the demonstration window. It finds the multi-panel view 22 and builds every panel,
// links `log` to the window's controls, then settles the queue. Tests therefore start from a
// drawn, idle window in which panes on the hidden panel can already be found.
class ControlClassTest : public ControlWindowTest {
 protected:
  void SetUp() override {
    ControlWindowTest::SetUp();
    mpv = Pane<LMultiPanelView>(22);
    ASSERT_NE(mpv, nullptr);
    // The layout test finds panes 28–30 of the second panel without switching tabs, so all panels
    // must exist before any test runs.
    mpv->CreateAllPanels();
    // Done after CreateAllPanels so the second panel's controls are linked too; the tabs test
    // expects `log` to hear 'SBut' and 'SPop' from them.
    UViewReanimator::LinkListenerToControls(&log, window, 9200);
    // Handles the events that building and linking queued, so a test's first click is not mixed
    // with them.
    Settle();
  }

  // The value a value message carried: the listener copies it while the message is
  // delivered, since the parameter points at a value that lives only that long.
  struct ValueLog : LListener {
    // Message and copied value pairs, in the order they were broadcast.
    std::vector<std::pair<MessageT, SInt32>> heard;
    void ListenToMessage(MessageT inMessage, void* ioParam) override {
      // Skipping it keeps `heard` to the value messages the tests compare against.
      if (inMessage == msg_ControlClicked) return;  // its parameter is the radio button
      // Read during the call. A null parameter is logged as -1, which no expected list contains.
      heard.emplace_back(inMessage, ioParam != nullptr ? *static_cast<SInt32*>(ioParam) : -1);
    }
  };

  // Hears every linked control from SetUp on. Tests call Clear before the step they check, since
  // building and earlier clicks leave entries in it.
  MessageLog log;
  // Set and asserted non-null in SetUp, so tests use it without checking.
  LMultiPanelView* mpv = nullptr;
};

// Each listed pane must be of its PowerPlant class, checked by dynamic_cast. Its underlying
// ControlRef must also report the matching Control Manager kind. The standard classes 28–30 share
// the push, check box and pop-up kinds.
TEST_F(ControlClassTest, TheLayoutBuildsOneControlOfEachKind) {
  // One expectation: `isClass` is computed when the table is built, from the pane's dynamic type.
  struct Case {
    PaneIDT id;
    bool isClass;
    OSType kind;
  } cases[] = {
      {1, Pane<LPushButton>(1) != nullptr, kControlKindPushButton},
      {2, Pane<LCheckBox>(2) != nullptr, kControlKindCheckBox},
      {3, Pane<LRadioButton>(3) != nullptr, kControlKindRadioButton},
      {5, Pane<LPopupButton>(5) != nullptr, kControlKindPopupButton},
      {6, Pane<LBevelButton>(6) != nullptr, kControlKindBevelButton},
      {8, Pane<LEditText>(8) != nullptr, kControlKindEditText},
      {12, Pane<LLittleArrows>(12) != nullptr, kControlKindLittleArrows},
      {13, Pane<LClock>(13) != nullptr, kControlKindClock},
      {15, Pane<LDisclosureTriangle>(15) != nullptr, kControlKindDisclosureTriangle},
      {16, Pane<LPlacard>(16) != nullptr, kControlKindPlacard},
      {17, Pane<LProgressBar>(17) != nullptr, kControlKindProgressBar},
      {19, Pane<LSeparatorLine>(19) != nullptr, kControlKindSeparator},
      {25, Pane<LScrollBar>(25) != nullptr, kControlKindScrollBar},
      {26, Pane<LIconControl>(26) != nullptr, kControlKindIcon},
      {27, Pane<LGAColorSwatchControl>(27) != nullptr, kControlKindColorSwatch},
      {28, Pane<LStdButton>(28) != nullptr, kControlKindPushButton},
      {29, Pane<LStdCheckBox>(29) != nullptr, kControlKindCheckBox},
      {30, Pane<LStdPopupMenu>(30) != nullptr, kControlKindPopupButton},
  };
  // EXPECT on the class lets the loop go on. The ASSERT stops it, since GetMacControl needs a
  // control pane.
  for (const Case& c : cases) {
    EXPECT_TRUE(c.isClass) << c.id;
    auto* pane = Pane<LControlPane>(c.id);
    ASSERT_NE(pane, nullptr) << c.id;
    ControlKind kind{};
    ASSERT_EQ(GetControlKind(pane->GetMacControl(), &kind), noErr) << c.id;
    EXPECT_EQ(kind.kind, c.kind) << c.id;
  }
  // Tabs are checked through their own class's GetMacControl rather than the table.
  auto* tabs = Pane<LTabsControl>(21);
  ASSERT_NE(tabs, nullptr);
  ControlKind kind{};
  GetControlKind(tabs->GetMacControl(), &kind);
  EXPECT_EQ(kind.kind, kControlKindTabs);
  // These panes only need to exist with the right class; no kind is asked of them.
  EXPECT_NE(Pane<LStaticText>(11), nullptr);
  EXPECT_NE(Pane<LGroupBox>(40), nullptr);
  EXPECT_NE(Pane<LScrollerView>(23), nullptr);

  // The values the layout gives.
  EXPECT_EQ(Pane<LPopupButton>(5)->GetValue(), 2);
  EXPECT_EQ(Pane<LPopupButton>(5)->GetMaxValue(), 3) << "the range of a pop-up is its menu";
  EXPECT_EQ(Pane<LRadioButton>(3)->GetValue(), 1);
  EXPECT_EQ(Pane<LProgressBar>(17)->GetValue(), 40);
  EXPECT_EQ(Pane<LLittleArrows>(12)->GetValue(), 5);
  // The number field's value is its text read as a number.
  EXPECT_EQ(Pane<LEditText>(9)->GetValue(), 42);
  Str255 text;
  EXPECT_EQ(Text(Pane<LEditText>(8)->GetDescriptor(text)), "Edit me");
  EXPECT_EQ(Text(Pane<LPushButton>(1)->GetDescriptor(text)), "OK");
  EXPECT_TRUE(Pane<LPushButton>(1)->IsDefaultButton());
  EXPECT_EQ(tabs->GetValue(), 1);
  // Panel index 1 goes with tab value 1: both are 1-based.
  EXPECT_EQ(mpv->GetCurrentIndex(), 1);
  EXPECT_EQ(Pane<LBevelButton>(6)->GetCurrentMenuItem(), 1);

  // Every control drew in its frame: its pixels are not all the window's background.
  RGBColor back;
  // The brush the window's theme attachment paints the content with, as a 16-bit-per-channel
  // colour.
  GetThemeBrushAsColor(kThemeBrushDocumentWindowBackground, 32, true, &back);
  // Keeps the high byte of each 16-bit channel and packs them as 0xRRGGBB, the form the pixel
  // helpers return. For example, {0xEEEE, 0xEEEE, 0xEEEE} gives 0xEEEEEE.
  const UInt32 background = (UInt32(back.red >> 8) << 16) | (UInt32(back.green >> 8) << 8) | (back.blue >> 8);
  // (590, 450) is a horizontal, vertical window point that lies outside every control.
  EXPECT_EQ(WindowPixel(590, 450), background) << "the window theme attachment's brush";
  // Panes 28–30 are left out because their panel is hidden.
  for (PaneIDT id : {1, 2, 3, 5, 6, 7, 8, 12, 13, 15, 16, 17, 18, 19, 21, 25, 26, 27, 40}) {
    Rect frame;
    ASSERT_TRUE(window->FindPaneByID(id)->CalcPortFrameRect(frame)) << id;
    // More than 10 pixels differing from the background counts as drawn.
    EXPECT_GT(CountNot(window->GetMacWindow(), frame, background), 10) << id;
  }
}

TEST_F(ControlClassTest, ClicksBroadcastValueMessagesThroughTheEventLoop) {
  ValueLog values;
  // Radios 3 and 4 share a group, so one click on 4 yields a message from each.
  for (PaneIDT id : {1, 2, 3, 4, 5, 7, 12, 15}) Pane<LControl>(id)->AddListener(&values);

  Click(At(1));
  ASSERT_TRUE(log.Heard('Push'));
  Click(At(2, 0.05));
  // The group turns 4 on and 3 off. As `expected` shows, 'Rad2' with 1 is heard before 'Rad1' with
  // 0.
  Click(At(4, 0.1));
  Click(At(7));
  // A quarter of the way down the little arrows is the up arrow: 5 becomes 6.
  Click(At(12, 0.5, 0.25));
  Click(At(15, 0.05));
  // The push button's value stays 0; the toggling bevel and the triangle go from 0 to 1.
  const std::vector<std::pair<MessageT, SInt32>> expected{
      {'Push', 0}, {'Chek', 1}, {'Rad2', 1}, {'Rad1', 0}, {'Togl', 1}, {'Arro', 6}, {'Disc', 1}};
  EXPECT_EQ(values.heard, expected);
  EXPECT_EQ(Pane<LRadioButton>(3)->GetValue(), 0) << "the radio group turned the other one off";

  // Released away from the button: nothing.
  values.heard.clear();
  // Mouse down on the button, up away from it (Point is vertical, horizontal). No click is
  // completed, so no message is sent.
  HIToolboxTesting::PostMouseDown(window->GetMacWindow(), At(1));
  HIToolboxTesting::PostMouseUp(window->GetMacWindow(), Point{440, 590});
  Settle();
  EXPECT_TRUE(values.heard.empty());
  // A disabled control takes no clicks.
  Pane<LCheckBox>(2)->Disable();
  Click(At(2, 0.05));
  EXPECT_TRUE(values.heard.empty());
  // Still 1 from the click earlier in this test; the disabled box ignored the new one.
  EXPECT_EQ(Pane<LCheckBox>(2)->GetValue(), 1);
}

TEST_F(ControlClassTest, MenusOfPopupAndBevelButtonsChooseTheirItems) {
  ValueLog values;
  Pane<LPopupButton>(5)->AddListener(&values);
  // Sets the answer of the next pop-up menu shown: the click below opens the menu and item 3 is
  // taken.
  ControlsTesting::ChoosePopUpItem(3);
  Click(At(5, 0.7));
  // One message, carrying the new value 3.
  ASSERT_EQ(values.heard.size(), 1u);
  EXPECT_EQ(values.heard[0], (std::pair<MessageT, SInt32>{'Popu', 3}));
  Str255 item;
  ASSERT_TRUE(Pane<LPopupButton>(5)->GetMenuItemText(3, item));
  EXPECT_EQ(Text(item), "Large");
  ControlsTesting::ChoosePopUpItem(3);
  Click(At(5, 0.7));
  // Choosing the current item leaves the value unchanged, so nothing is broadcast.
  EXPECT_EQ(values.heard.size(), 1u) << "the same item again changes nothing";

  auto* bevel = Pane<LBevelButton>(6);
  log.Clear();
  ControlsTesting::ChoosePopUpItem(2);
  Click(At(6));
  // The bevel button is linked to `log` by the fixture, not to `values`.
  EXPECT_TRUE(log.Heard('Bevl'));
  EXPECT_EQ(bevel->GetCurrentMenuItem(), 2);
  CharParameter mark = 0;
  GetItemMark(bevel->GetMacMenuH(), 2, &mark);
  EXPECT_EQ(mark, checkMark);
  // 0 dismisses the menu, so nothing is chosen and 'Bevl' is not sent.
  ControlsTesting::ChoosePopUpItem(0);
  log.Clear();
  Click(At(6));
  EXPECT_FALSE(log.Heard('Bevl')) << "dismissed";

  // Items added in code: the range follows once the menu recomputes it.
  auto* popup = Pane<LPopupButton>(5);
  // The menu now has Tiny first and Huge last, five items in all. The control's maximum stays 3
  // until SetMenuMinMax.
  popup->AppendMenu(PStr("Huge"));
  popup->InsertMenuItem(PStr("Tiny"), 0);
  EXPECT_EQ(popup->GetMaxValue(), 3);
  popup->SetMenuMinMax();
  EXPECT_EQ(popup->GetMaxValue(), 5);
  // Value 5 is the last item, Huge.
  popup->SetValue(5);
  EXPECT_TRUE(popup->GetMenuItemText(popup->GetCurrentMenuItem(), item));
  EXPECT_EQ(Text(item), "Huge");
  // Removing Tiny leaves four items. SetMenuMinMax lowers the maximum to 4, which pulls value 5
  // down to 4.
  popup->DeleteMenuItem(1);
  popup->SetMenuMinMax();
  EXPECT_EQ(popup->GetValue(), 4) << "pinned to the new maximum";
}

TEST_F(ControlClassTest, KeysGoToTheTargetFieldAndTabMovesBetweenFields) {
  auto* field = Pane<LEditText>(8);
  auto* number = Pane<LEditText>(9);
  auto* password = Pane<LEditText>(10);
  // 98% across puts the caret after the existing text, so '!' is appended.
  Click(At(8, 0.98));
  // The click made the field the commander target that keys go to.
  ASSERT_EQ(LCommander::GetTarget(), field);
  log.Clear();
  Type("!");
  Str255 text;
  EXPECT_EQ(Text(field->GetDescriptor(text)), "Edit me!");
  ASSERT_TRUE(log.Heard('Edit'));
  EXPECT_EQ(log.lastParam, field) << "a text field sends itself";

  // Tab is the tab group's: the next field takes the keys, its text selected; its filter
  // takes digits only.
  Type("\t");
  ASSERT_EQ(LCommander::GetTarget(), number);
  // 'x' is refused by the digit filter. '7' replaces the selected "42" that Tab left, giving 7;
  // '5' then makes 75.
  Type("x7");
  EXPECT_EQ(number->GetValue(), 7);
  Type("5");
  EXPECT_EQ(number->GetValue(), 75);
  Type("\t");
  EXPECT_EQ(LCommander::GetTarget(), password);
  Type("pw");
  // The field draws bullets, but its descriptor is the typed text.
  EXPECT_EQ(Text(password->GetDescriptor(text)), "pw") << "the clear text";
  // Key code 0x30 is the Tab key, sent here with Shift.
  HIToolboxTesting::PostKeyCode(window->GetMacWindow(), 0x30, '\t', shiftKey);
  Settle();
  EXPECT_EQ(LCommander::GetTarget(), number) << "Shift-Tab goes back";

  // Select All through the command chain, then typing replaces the text.
  ASSERT_TRUE(LCommander::GetTarget()->ProcessCommand(cmd_SelectAll));
  Type("9");
  EXPECT_EQ(number->GetValue(), 9);
  // The caret blinks while the field is the target.
  Rect frame;
  number->CalcPortFrameRect(frame);
  // Inset so the field's border stays out of the comparison, leaving only the area where the caret
  // shows.
  InsetRect(&frame, 3, 3);
  std::vector<std::vector<UInt32>> looks;
  // Turns the loop up to 60 times and keeps each image that differs from the last. Stops at the
  // second image.
  for (int i = 0; i < 60 && looks.size() < 2; ++i) {
    app->ProcessNextEvent();
    const std::vector<UInt32> now = Pixels(window->GetMacWindow(), frame);
    if (looks.empty() || looks.back() != now) looks.push_back(now);
  }
  // A second, different image means the caret changed state while nothing else happened.
  EXPECT_EQ(looks.size(), 2u) << "the caret went on or off";
}

TEST_F(ControlClassTest, TheScrollerScrollsItsViewWithArrowsPagesAndThumb) {
  auto* scroller = Pane<LScrollerView>(23);
  LView* view = scroller->GetScrollingView();
  ASSERT_EQ(view, Pane<LView>(24));
  LScrollBar* bar = scroller->GetVScrollbar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetMaxValue(), 51) << "(600 - 94) / 10, rounded up";
  // Reads the scrolling view's current scroll position.
  auto position = [&] {
    SPoint32 p;
    view->GetScrollPosition(p);
    return p;
  };

  Rect barFrame;
  bar->CalcPortFrameRect(barFrame);
  // The bar's middle column, used for every click on it.
  const SInt16 h = SInt16((barFrame.left + barFrame.right) / 2);
  // Three pixels above the bottom is the down arrow: one 10-pixel unit, so v becomes 10 and the
  // value 1.
  Click(Point{SInt16(barFrame.bottom - 3), h});
  EXPECT_EQ(position().v, 10) << "one unit down";
  EXPECT_EQ(bar->GetValue(), 1);

  // A page: the frame less one unit (94 / 10 - 1 units).
  Click(Point{SInt16(barFrame.bottom - 30), h});
  EXPECT_EQ(position().v, 90);
  EXPECT_EQ(bar->GetValue(), 9);

  // The thumb dragged to the end scrolls to the end, live.
  SInt16 thumb = 0;
  // Scans down the middle column, converting each point to the bar's local coordinates, for the
  // first point in the thumb.
  for (SInt16 v = barFrame.top; v < barFrame.bottom; ++v) {
    Point local{v, h};
    bar->PortToLocalPoint(local);
    if (bar->FindHotSpot(local) == kControlIndicatorPart) {
      thumb = v;
      break;
    }
  }
  ASSERT_GT(thumb, 0);
  HIToolboxTesting::PostMouseDown(window->GetMacWindow(), Point{thumb, h});
  // The drag runs 500 pixels past the thumb, so the value pins at 51. The view stops at 506, its
  // image height less its frame, not at 510.
  HIToolboxTesting::PostMouseMove(window->GetMacWindow(), Point{SInt16(thumb + 500), h}, true);
  HIToolboxTesting::PostMouseUp(window->GetMacWindow(), Point{SInt16(thumb + 500), h});
  Settle();
  EXPECT_EQ(position().v, 506);
  EXPECT_EQ(bar->GetValue(), 51);

  // Scrolling the view in code moves the bar.
  view->ScrollPinnedImageTo(0, 0, true);
  EXPECT_EQ(bar->GetValue(), 0);
  ASSERT_NE(scroller->GetHScrollbar(), nullptr);
  // The horizontal range is the image width less the frame width: 206.
  EXPECT_EQ(scroller->GetHScrollbar()->GetMaxValue(), 400 - 194);
}

TEST_F(ControlClassTest, TabsSwitchTheirPanelsAndThePanelsControlsWork) {
  ValueLog values;
  Pane<LTabsControl>(21)->AddListener(&values);
  LView* general = mpv->GetPanel(1);
  LView* classic = mpv->GetPanel(2);
  ASSERT_NE(general, nullptr);
  ASSERT_NE(classic, nullptr);
  EXPECT_TRUE(general->IsVisible());
  EXPECT_FALSE(classic->IsVisible());

  // The second tab lies right of the first one's title.
  Rect tabs;
  Pane<LTabsControl>(21)->CalcPortFrameRect(tabs);
  Point second{0, 0};
  // Scans along a row 8 pixels below the top of the tabs for the first column inside tab 2.
  // Clicking 4 pixels further in keeps the point off the tab's edge.
  for (SInt16 x = tabs.left; x < tabs.right; ++x) {
    Point local{SInt16(tabs.top + 8), x};
    // Hit-testing goes through the tabs' control subpane, in its local coordinates.
    Pane<LTabsControl>(21)->GetControlSubPane()->PortToLocalPoint(local);
    if (Pane<LTabsControl>(21)->GetControlSubPane()->FindHotSpot(local) == 2) {
      second = Point{SInt16(tabs.top + 8), SInt16(x + 4)};
      break;
    }
  }
  ASSERT_GT(second.h, 0);
  Click(second);
  // Only the tab value message is heard, carrying the new tab 2.
  EXPECT_EQ(values.heard, (std::vector<std::pair<MessageT, SInt32>>{{'Tabs', 2}}));
  EXPECT_EQ(mpv->GetCurrentIndex(), 2);
  EXPECT_FALSE(general->IsVisible());
  EXPECT_TRUE(classic->IsVisible());

  // The classic controls of the second panel.
  log.Clear();
  // The standard button on the now visible panel broadcasts through the link made in SetUp.
  Click(At(28));
  EXPECT_TRUE(log.Heard('SBut'));
  Click(At(29, 0.1));
  EXPECT_EQ(Pane<LStdCheckBox>(29)->GetValue(), 1);
  ControlsTesting::ChoosePopUpItem(2);
  Click(At(30, 0.5));
  EXPECT_EQ(Pane<LStdPopupMenu>(30)->GetValue(), 2);
  EXPECT_TRUE(log.Heard('SPop'));
}

TEST_F(ControlClassTest, ClockSwatchAndScrollBarReportTheirChanges) {
  auto* clock = Pane<LClock>(13);
  LongDateRec date{};
  date.ld.year = 2020;
  date.ld.month = 5;
  date.ld.day = 6;
  date.ld.hour = 10;
  date.ld.minute = 20;
  date.ld.second = 30;
  clock->SetLongDate(date);
  // 15% across falls in the hour field; the up arrow below then changes hour 10 to 11.
  Click(At(13, 0.15));
  ASSERT_EQ(LCommander::GetTarget(), clock);
  log.Clear();
  // Key code 0x7E with char 0x1E is the up arrow.
  HIToolboxTesting::PostKeyCode(window->GetMacWindow(), 0x7E, 0x1E);
  Settle();
  LongDateRec out{};
  clock->GetLongDate(out);
  EXPECT_EQ(out.ld.hour, 11);
  EXPECT_TRUE(log.Heard('Time'));
  // The clock broadcasts itself as the parameter.
  EXPECT_EQ(log.lastParam, clock);

  auto* swatch = Pane<LGAColorSwatchControl>(27);
  log.Clear();
  // Sets the answer of the next colour chooser that the click below opens.
  ControlsTesting::ChooseColor(RGBColor{0xCCCC, 0x3333, 0x0000});
  Click(At(27));
  RGBColor color{};
  swatch->GetSwatchColor(color);
  EXPECT_EQ(color.red, 0xCCCC);
  EXPECT_EQ(color.green, 0x3333);
  EXPECT_TRUE(log.Heard('Colr'));

  // A lone scroll bar tells of its arrows; its listener decides what they do.
  struct ScrollLog : LListener {
    std::vector<SInt16> parts;
    void ListenToMessage(MessageT inMessage, void* ioParam) override {
      // Records only the hot spot of scroll-action messages.
      if (inMessage == msg_ScrollAction) parts.push_back(static_cast<SScrollMessage*>(ioParam)->hotSpot);
    }
  } scrolls;
  Pane<LScrollBar>(25)->AddListener(&scrolls);
  // 97% down the lone bar is its down arrow.
  Click(At(25, 0.5, 0.97));
  EXPECT_EQ(scrolls.parts, std::vector<SInt16>{kControlDownButtonPart});
}

// A contextual menu with two commands, for a commander that records what it is told.
class Receiver : public LCommander {
 public:
  using LCommander::LCommander;
  std::vector<CommandT> commands;
  // Records every command and reports it handled.
  Boolean ObeyCommand(CommandT inCommand, void*) override {
    commands.push_back(inCommand);
    return true;
  }
};

class TwoCommandMenu : public LCMAttachment {
 public:
  using LCMAttachment::LCMAttachment;
  // How many times the menu was filled. The test checks that a plain click does not fill it.
  int populated = 0;

 protected:
  // Puts a divider before and after the two commands. The test expects both dividers gone from the
  // menu shown.
  void PopulateMenu(MenuRef inMenu) override {
    ++populated;
    AddCommand(inMenu, 0, PStr("-"), 32000);
    AddCommand(inMenu, 'Frst', PStr("First"), 32000);
    AddCommand(inMenu, 'Scnd', PStr("Second"), 32000);
    AddCommand(inMenu, 0, PStr("-"), 32000);
  }
};

TEST_F(ControlClassTest, AContextualClickShowsTheMenuAndSendsTheChosenCommand) {
  // The receiver's supercommander is the application.
  Receiver receiver(app.get());
  auto* menu = new TwoCommandMenu(&receiver);
  Pane<LView>(24)->AddAttachment(menu);
  // With the end dividers removed, item 2 is "Second".
  ControlsTesting::ChoosePopUpItem(2);
  // A Control-click asks for the contextual menu.
  Click(At(24), controlKey);
  EXPECT_EQ(menu->populated, 1);
  EXPECT_EQ(ControlsTesting::LastPopUpItemTexts(), (std::vector<std::string>{"First", "Second"}))
      << "the dividers at the ends went";
  EXPECT_EQ(receiver.commands, std::vector<CommandT>{'Scnd'});
  // A plain click is the view's.
  Click(At(24));
  EXPECT_EQ(menu->populated, 1);
}

TEST_F(ControlClassTest, ControlsMadeInCodeWorkLikeThoseOfALayout) {
  LView* panel = mpv->GetPanel(1);
  // Zeroed so that fields not set below are 0.
  SPaneInfo info{};
  info.paneID = 500;
  info.width = 22;
  info.height = 16;
  info.visible = true;
  info.enabled = true;
  info.left = 240;
  info.top = 30;
  info.superView = panel;
  // The check box sends 15001 as its value message, which `log` is checked for below.
  auto* check = new LStdCheckBox(info, 15001, 0, PStr(""));
  check->AddListener(&log);
  // Only the pane ID, width, left and top change; the other fields carry over from the check box.
  info.paneID = 501;
  info.width = 92;
  info.left = 180;
  info.top = 4;
  auto* popup = new LPopupButton(info, 'Sevr', 0, 9201, 0, 400, 0, PStr(""), 2);
  Settle();
  // The layout in code gives value 2 and range 3, as in the layout file.
  EXPECT_EQ(popup->GetValue(), 2);
  EXPECT_EQ(popup->GetMaxValue(), 3);
  log.Clear();
  Click(At(500));
  EXPECT_EQ(check->GetValue(), 1);
  EXPECT_TRUE(log.Heard(15001));
  // Deleting the pane takes it out of its panel, so the window no longer finds ID 500.
  delete check;
  Settle();
  EXPECT_EQ(window->FindPaneByID(500), nullptr);
}

// Layouts whose control data is damaged or cut short are refused, and nothing is read
// past the data.
class DamagedLayoutTest : public ControlWindowTest {
 protected:
  // One window layout per body, with IDs from 9300 upward, each wrapping a single damaged pane in
  // a small window. Two more layouts, 9315 and 9316, make a multi-panel view whose panel holds
  // itself.
  std::string Source() const override {
    std::string source;
    const char* bodies[] = {
        "control 'push' { extra { s16 0 } }",
        "control 'chbx' { extra { s16 0; u8 200 } }",
        "control 'popb' { extra { s16 0; pstring \"a\"; s16 9201 } }",
        "control 'bbut' { extra { s16 0; pstring \"b\"; u16 9; s16 0; s16 0; s16 0; u8 0; s16 0 } }",
        "control 'bbut' { extra { s16 0; pstring \"b\"; u16 0; s16 77; s16 0; s16 0; u8 0; s16 0 } }",
        "control 'etxt' { extra { s16 0; pstring \"\"; s16 10; u8 0; u8 9 } }",
        "control 'clck' { extra { s16 0; u16 7 } }",
        "control 'ictl' { extra { s16 0; s16 0; u8 0 } }",
        "control 'tabs' { extra { s16 0; u8 0; u16 3; pstring \"one\"; u8 1 } }",
        "control 'sctl' { extra { s16 99; s16 0; pstring \"\"; s32 0; s16 0 } }",
        "view 'mpvw' { extra { u16 4; s16 1 } }",
        "view 'sclv' { extra { s16 0; s16 0; s16 0; s16 0; s16 -4; s32 0; u8 0 } }",
        "attachment 'rdgp' { extra { u16 100; s32 1 } }",
        "attachment 'wtha' { extra { s16 1 } }",
        "control 'pbar' { }",
    };
    // The 15 bodies take IDs 9300–9314.
    int id = 9300;
    for (const char* body : bodies) {
      source += "resource 'PPob' (" + std::to_string(id++) + ") { window 'wind' { bounds 10, 10, 200, 100; " + body +
                " } }\n";
    }
    // A panel whose layout holds a multi-panel view showing that same panel.
    source += "resource 'PPob' (9315) { window 'wind' { bounds 10, 10, 200, 100; "
              "view 'mpvw' { frame 0, 0, 100, 50; extra { u16 1; s16 9316; u16 1; s32 0; u8 0 } } } }\n";
    // Layout 9316 is a view holding a multi-panel view whose only panel is 9316 again, so building
    // it would never end.
    source += "resource 'PPob' (9316) { view 'view' { frame 0, 0, 100, 50; "
              "view 'mpvw' { frame 0, 0, 100, 50; extra { u16 1; s16 9316; u16 1; s32 0; u8 0 } } } }\n";
    return source;
  }
};

TEST_F(DamagedLayoutTest, DamagedControlDataMakesNoWindow) {
  // Covers 9300–9315. Layout 9316 is not a window; it is reached only through 9315.
  for (ResIDT id = 9300; id <= 9315; ++id) {
    EXPECT_EQ(LWindow::CreateWindow(id, app.get()), nullptr) << id;
  }
  // The front window is still the demonstration window, so no failed build left a window behind.
  EXPECT_EQ(LWindow::FetchWindowObject(GetWindowList()), window) << "only the demonstration window exists";
}

}  // namespace
}  // namespace controltest
