// Styled text: the text editor objects on their own, and the two text panes of the
// class library in the text demonstration window (resources/ControlsDemo.skr) driven
// through the event loop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/hitoolbox/MacTextEditor.h"
#include "platform/ppgui/LScrollBar.h"
#include "platform/ppgui/LScrollerView.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/platform/controls/ControlClassTestSupport.h"

namespace controltest {
namespace {

// Asks the editor for the range as plain text in a new handle and copies exactly GetHandleSize
// bytes, so returns and high bytes survive. It then disposes the handle. A call that leaves the
// handle null yields "" after the failed expectation is recorded.
std::string TextOf(TXNObject object, TXNOffset start = kTXNStartOffset, TXNOffset end = kTXNEndOffset) {
  Handle h = nullptr;
  EXPECT_EQ(TXNGetDataEncoded(object, start, end, &h, kTXNTextData), noErr);
  if (h == nullptr) return "";
  std::string text(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  return text;
}

// Builds a bare key-down record with the character in the message. Every other field stays zero,
// so no key code, time or position reaches the editor.
EventRecord KeyEvent(UInt8 ch, EventModifiers modifiers = 0) {
  EventRecord e{};
  e.what = keyDown;
  e.message = ch;
  e.modifiers = modifiers;
  return e;
}

class TextEditorTest : public ResourceTest {
 protected:
  // The window's port is made current before the editor is created. The editor's frame is in
  // window-local top, left, bottom, right order: 100 pixels tall and 200 wide from (20, 20), with
  // a vertical scroll bar inside.
  void SetUp() override {
    ResourceTest::SetUp();
    const Rect bounds{100, 100, 300, 400};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, 0, &bounds, &window), noErr);
    ShowWindow(window);
    SetPortWindowPort(window);
    const Rect frame{20, 20, 120, 220};
    ASSERT_EQ(TXNNewObject(nullptr, window, &frame, kTXNWantVScrollBarMask, kTXNTextEditStyleFrameType, kTXNTextData,
                           kTXNSystemDefaultEncoding, &object, nullptr, nullptr),
              noErr);
  }
  void TearDown() override {
    TXNDeleteObject(object);
    ResourceTest::TearDown();
  }
  // Goes straight to TXNKeyDown without the event loop. Tests that type therefore call TXNFocus
  // first.
  void Key(UInt8 ch, EventModifiers modifiers = 0) {
    const EventRecord e = KeyEvent(ch, modifiers);
    TXNKeyDown(object, &e);
  }

  WindowRef window = nullptr;
  TXNObject object = nullptr;
};

TEST_F(TextEditorTest, TextGoesInAndOutInMacRomanAndUnicode) {
  const std::string text = "Caf\x8E au lait\rsecond line";  // 0x8E: é
  ASSERT_EQ(TXNSetData(object, kTXNTextData, text.data(), text.size(), kTXNStartOffset, kTXNEndOffset), noErr);
  EXPECT_EQ(TextOf(object), text);
  EXPECT_EQ(TXNDataSize(object), text.size());
  TXNOffset start = 0, end = 0;
  TXNGetSelection(object, &start, &end);
  EXPECT_EQ(start, text.size()) << "the caret ends after the new text";

  Handle unicode = nullptr;
  // The first four characters come back as four UTF-16 units, which is eight bytes, with the
  // accented letter at index 3.
  ASSERT_EQ(TXNGetDataEncoded(object, 0, 4, &unicode, kTXNUnicodeTextData), noErr);
  ASSERT_EQ(GetHandleSize(unicode), 8);
  EXPECT_EQ(reinterpret_cast<char16_t*>(*unicode)[3], u'\u00E9');
  DisposeHandle(unicode);

  // Replacing a range, and text given as UTF-16.
  const std::u16string tea = u"Th\u00E9";
  // The size is in bytes: three UTF-16 units take 6 bytes. They replace offsets 0 to 4, so "Caf"
  // and its accented letter become "Th" and the same letter, with the rest unchanged.
  ASSERT_EQ(TXNSetData(object, kTXNUnicodeTextData, tea.data(), tea.size() * 2, 0, 4), noErr);
  EXPECT_EQ(TextOf(object, 0, 3), "Th\x8E");
  EXPECT_EQ(TXNSetData(object, FOUR_CHAR_CODE("PICT"), "x", 1, 0, 0), kTXNUnsupportedDataTypeErr);
  EXPECT_EQ(TXNSetSelection(object, 2, 100000), noErr);
  TXNGetSelection(object, &start, &end);
  EXPECT_EQ(end, TXNDataSize(object)) << "offsets past the end are pinned";
}

TEST_F(TextEditorTest, KeysEditUnlessReadOnly) {
  TXNFocus(object, true);
  // Types "abc", then 0x08 erases the c, 0x0D adds a return, and d follows. That leaves four
  // characters on two lines, with the caret at offset 4.
  for (char ch : std::string("abc")) Key(UInt8(ch));
  Key(0x08);
  Key(0x0D);
  Key('d');
  EXPECT_EQ(TextOf(object), "ab\rd");
  ItemCount lines = 0;
  TXNGetLineCount(object, &lines);
  EXPECT_EQ(lines, 2u);
  // Shift-left twice selects back over the return.
  Key(0x1C, shiftKey);
  Key(0x1C, shiftKey);
  TXNOffset start = 0, end = 0;
  TXNGetSelection(object, &start, &end);
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(end, 4u);
  // The typed character replaces the selected return and d, so offsets 2 to 4 collapse into one
  // character.
  Key('!');
  EXPECT_EQ(TextOf(object), "ab!");
  EXPECT_EQ(TXNSetData(object, kTXNTextData, "xyz", 3, 0, kTXNEndOffset), noErr);

  // Read-only is set through the privileges tag. After that, typing and deleting leave the text
  // alone, while caret moves still work.
  const TXNControlTag tag = kTXNIOPrivilegesTag;
  TXNControlData data;
  data.uValue = kTXNReadOnly;
  ASSERT_EQ(TXNSetTXNObjectControls(object, false, 1, &tag, &data), noErr);
  Key('q');
  Key(0x08);
  EXPECT_EQ(TextOf(object), "xyz");
  Key(0x01);  // home: moving still works
  TXNGetSelection(object, &start, &end);
  EXPECT_EQ(end, 0u);
  // The value is cleared before it is read back, so the check proves it came from the object and
  // not from the earlier set.
  data.uValue = 0;
  ASSERT_EQ(TXNGetTXNObjectControls(object, 1, &tag, &data), noErr);
  EXPECT_EQ(data.uValue, kTXNReadOnly);
}

TEST_F(TextEditorTest, MarginsAndStylesChangeTheLayout) {
  TXNMargins margins{0, 0, 0, 0};
  const TXNControlTag tag = kTXNMarginsTag;
  TXNControlData data;
  data.marginsPtr = &margins;
  // The current margins are read into the struct first, so writing the same struct back changes
  // only the left margin.
  ASSERT_EQ(TXNGetTXNObjectControls(object, 1, &tag, &data), noErr);
  TXNSetData(object, kTXNTextData, "Margin", 6, 0, kTXNEndOffset);
  Point before, after;
  TXNOffsetToPoint(object, 0, &before);
  margins.leftMargin += 3;
  ASSERT_EQ(TXNSetTXNObjectControls(object, false, 1, &tag, &data), noErr);
  TXNOffsetToPoint(object, 0, &after);
  EXPECT_EQ(after.h, before.h + 3);
  TXNOffset at = 0;
  // Mapping the shifted point back gives offset 0, so both conversions account for the margin.
  ASSERT_EQ(TXNPointToOffset(object, after, &at), noErr);
  EXPECT_EQ(at, 0u);

  // A bigger font makes a taller line; an unknown attribute changes nothing.
  Fixed width = 0, small = 0, big = 0;
  TXNGetLineMetrics(object, 0, &width, &small);
  TXNTypeAttributes size{kTXNQDFontSizeAttribute, sizeof(Fixed), {}};
  // Font size is a 16.16 fixed value: 30 shifted left 16 bits is 30.0 points, stored in the
  // attribute's 32-bit data field.
  size.data.dataValue = UInt32(Fixed(30) << 16);
  ASSERT_EQ(TXNSetTypeAttributes(object, 1, &size, 0, kTXNEndOffset), noErr);
  TXNGetLineMetrics(object, 0, &width, &big);
  EXPECT_GT(big, small);
  TXNTypeAttributes bad{FOUR_CHAR_CODE("zzzz"), 4, {}};
  EXPECT_EQ(TXNSetTypeAttributes(object, 1, &bad, 0, kTXNEndOffset), kTXNAttributeTagInvalidForRunErr);
  Fixed still = 0;
  TXNGetLineMetrics(object, 0, &width, &still);
  EXPECT_EQ(still, big);
}

TEST_F(TextEditorTest, DrawsInItsFrameAndScrollsLongText) {
  std::string text;
  // Forty lines overflow a frame only 100 pixels tall, which gives the vertical scroll bar a
  // range.
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\r";
  TXNSetData(object, kTXNTextData, text.data(), text.size(), 0, kTXNEndOffset);
  TXNDraw(object, nullptr);
  Rect view;
  TXNGetViewRect(object, &view);
  EXPECT_LT(view.right, 220) << "the scroll bar takes the right side";
  EXPECT_GT(CountNot(window, view, 0xFFFFFF), 100);
  // Rect{0, 0, 20, 300} is the window strip above the frame's top edge at 20.
  EXPECT_EQ(CountNot(window, Rect{0, 0, 20, 300}, 0xFFFFFF), 0) << "nothing above the frame";
  // The strip from the view's right edge to the frame's right edge at 220 is where the scroll bar
  // draws.
  EXPECT_GT(CountNot(window, Rect{20, view.right, 120, 220}, 0xFFFFFF), 50) << "the scroll bar";

  // dv asks for far more than the text can scroll and comes back as the distance actually
  // scrolled, so it lands strictly between 0 and the request.
  SInt32 dv = 1000000, dh = 0;
  ASSERT_EQ(TXNScroll(object, kTXNScrollUnitsInPixels, kTXNScrollUnitsInPixels, &dv, &dh), noErr);
  EXPECT_GT(dv, 0);
  EXPECT_LT(dv, 1000000) << "scrolled only to the end";
  Point last;
  // text.size() - 2 is the last character before the final return, which lies on the last line.
  TXNOffsetToPoint(object, TXNOffset(text.size() - 2), &last);
  EXPECT_LT(last.v, view.bottom) << "the last line is in view";
  TXNSetSelection(object, 0, 0);
  // Showing a caret at offset 0 scrolls back until the first line's top sits on the view's top
  // edge.
  TXNShowSelection(object, false);
  Point first;
  TXNOffsetToPoint(object, 0, &first);
  EXPECT_EQ(first.v, view.top);
}

// ---- The text panes of the class library ----

class TextPaneTest : public ControlWindowTest {
 protected:
  // Builds the window from resource 9220 and runs the loop until it is active with no update
  // pending, so later pixel checks see finished drawing. Panes 1, 2 and 3 must all exist.
  void SetUp() override {
    ControlWindowTest::SetUp();
    textWindow = LWindow::CreateWindow(9220, app.get());
    ASSERT_NE(textWindow, nullptr);
    ASSERT_TRUE(RunUntil([&] { return textWindow->IsActive() && !QDWindowNeedsUpdate(textWindow->GetMacWindow()); }));
    window = textWindow;
    mlte = Pane<LMLTEPane>(1);
    scroller = Pane<LScrollerView>(2);
    view = Pane<LTextEditView>(3);
    ASSERT_NE(mlte, nullptr);
    ASSERT_NE(scroller, nullptr);
    ASSERT_NE(view, nullptr);
  }
  // The handle is treated as owned by the caller: it is disposed once its bytes are copied.
  std::string ViewText() {
    Handle h = view->GetTextHandle();
    std::string text(*h, size_t(GetHandleSize(h)));
    DisposeHandle(h);
    return text;
  }

  LWindow* textWindow = nullptr;
  LMLTEPane* mlte = nullptr;
  LScrollerView* scroller = nullptr;
  LTextEditView* view = nullptr;
};

TEST_F(TextPaneTest, AReadOnlyTextWithAWiderMarginTakesNoKeys) {
  // What a support window does with its text pane.
  TXNObject object = mlte->GetTextObject();
  const std::string text = "Support text\rwith a second line";
  ASSERT_EQ(TXNSetData(object, kTXNTextData, text.data(), text.size(), kTXNStartOffset, kTXNEndOffset), noErr);
  TXNSetSelection(object, kTXNStartOffset, kTXNStartOffset);
  TXNShowSelection(object, false);
  TXNMargins margins{};
  TXNControlTag tags[] = {kTXNMarginsTag};
  TXNControlData data[1];
  data[0].marginsPtr = &margins;
  ASSERT_EQ(TXNGetTXNObjectControls(object, 1, tags, data), noErr);
  margins.leftMargin += 3;
  const TXNControlTag both[] = {kTXNMarginsTag, kTXNIOPrivilegesTag};
  TXNControlData values[2];
  values[0].marginsPtr = &margins;
  values[1].uValue = kTXNReadOnly;
  // Both controls go in one call, with matching tag and value arrays: the left margin 3 pixels
  // wider, and the pane read-only.
  ASSERT_EQ(TXNSetTXNObjectControls(object, false, 2, both, values), noErr);
  mlte->Refresh();
  Settle();
  Rect frame;
  mlte->CalcPortFrameRect(frame);
  EXPECT_GT(CountNot(textWindow->GetMacWindow(), frame, 0xFFFFFF), 100) << "the text shows";

  // The click makes the text pane the target, yet the typed "zz" leaves its text unchanged.
  Click(At(1, 0.3, 0.2));
  EXPECT_EQ(LCommander::GetTarget(), mlte);
  Type("zz");
  Handle now = mlte->GetTextHandle();
  EXPECT_EQ(std::string(*now, size_t(GetHandleSize(now))), text);
  DisposeHandle(now);
}

// The wheel over a text pane scrolls its text three lines a notch, every notch, and stops
// at the ends.
TEST_F(TextPaneTest, TheWheelScrollsTheTextOfATextPane) {
  TXNObject object = mlte->GetTextObject();
  std::string text;
  // Two hundred lines give far more text than the pane shows, so there is room to scroll down and
  // back.
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\r";
  ASSERT_EQ(TXNSetData(object, kTXNTextData, text.data(), text.size(), kTXNStartOffset, kTXNEndOffset), noErr);
  TXNSetSelection(object, kTXNStartOffset, kTXNStartOffset);
  TXNShowSelection(object, false);
  Settle();
  Rect view;
  TXNGetViewRect(object, &view);
  auto firstLineTop = [&] {
    Point first;
    TXNOffsetToPoint(object, 0, &first);
    return int(first.v);
  };
  const int top = firstLineTop();
  const Point over = At(1, 0.5, 0.5);
  HIToolboxTesting::PostWheel(textWindow->GetMacWindow(), over, -1);
  Settle();
  // once is how far one downward notch moved the first line up, in pixels. The second notch must
  // move it exactly as far again.
  const int once = top - firstLineTop();
  EXPECT_GT(once, 0) << "one notch down";
  HIToolboxTesting::PostWheel(textWindow->GetMacWindow(), over, -1);
  Settle();
  EXPECT_EQ(top - firstLineTop(), 2 * once) << "the next notch too";
  // Ten notches up ask for more than the two notches scrolled, and the first line must stop where
  // it began.
  HIToolboxTesting::PostWheel(textWindow->GetMacWindow(), over, 10);
  Settle();
  EXPECT_EQ(firstLineTop(), top) << "back at the start, no further";
}

TEST_F(TextPaneTest, TheTextViewGrowsAsItIsTypedIntoAndTheScrollerFollows) {
  EXPECT_EQ(ViewText().substr(0, 11), "Styled text") << "from the 'TEXT' resource";
  SDimension32 image;
  view->GetImageSize(image);
  const SInt32 startHeight = image.height;
  EXPECT_GT(startHeight, 40);
  LScrollBar* bar = scroller->GetVScrollbar();
  ASSERT_NE(bar, nullptr);
  // A maximum of 0 means the starting text fits, so there is nothing to scroll.
  EXPECT_EQ(bar->GetMaxValue(), 0) << "everything shows";

  // Click at the end, then type a few more lines.
  Click(At(3, 0.9, 0.9));
  ASSERT_EQ(LCommander::GetTarget(), view);
  // Select All followed by End leaves the caret after the last character, wherever the click
  // landed.
  ASSERT_TRUE(view->ProcessCommand(cmd_SelectAll));
  HIToolboxTesting::PostKeyCode(textWindow->GetMacWindow(), 0x77, 0x04);  // End
  Settle();
  for (int i = 0; i < 8; ++i) {
    // Each pass adds a return and "more", eight lines in all, which must grow the image by over
    // 100 pixels.
    HIToolboxTesting::PostKeyCode(textWindow->GetMacWindow(), 0x24, 0x0D);  // Return
    Type("more");
  }
  EXPECT_EQ(ViewText().substr(ViewText().size() - 5), "\rmore");
  view->GetImageSize(image);
  EXPECT_GT(image.height, startHeight + 100);
  EXPECT_GT(bar->GetMaxValue(), 0) << "the scroller's bar follows the image";
  SPoint32 position;
  view->GetScrollPosition(position);
  EXPECT_GT(position.v, 0) << "scrolled to keep the caret in sight";
  // The bar's value must equal the view's vertical scroll position.
  EXPECT_EQ(bar->GetValue(), position.v);

  // Styles by text traits over a range.
  view->SetTextTraitsRange(0, 6, 9200);
  EXPECT_EQ(view->GetTextTraitsID(), 9220);
  view->SetSelectionRange(2, 5);
  SInt32 start = 0, end = 0;
  view->GetSelectionRange(start, end);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 5);
  // Inserting two bytes replaces "yle", the selection from 2 to 5 in "Styled", giving "StXYd".
  view->Insert("XY", 2);
  EXPECT_EQ(ViewText().substr(0, 5), "StXYd");
}

}  // namespace
}  // namespace controltest
