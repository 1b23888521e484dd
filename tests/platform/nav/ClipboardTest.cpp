/*
 * Exercises the clipboard layers, from the scrap calls up to the edit commands of fields and
 * panes, and checks each one against the host clipboard that other programs see. The scrap tests
 * put and read flavours directly and compare them with host::GetClipboard, or they feed
 * host::SetClipboard and read the result back through the scrap. LClipboard tests work one level
 * higher. The EditCommandTest fixture builds fields in a fresh window and drives cut, copy, paste
 * and clear through ObeyCommand. All the tests share the one current scrap and host clipboard, so
 * they clear or set it before relying on what it holds.
 */
#include "platform/ppgui/LClipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/hitoolbox/Scrap.h"
#include "platform/host/HostClipboard.h"
#include "platform/ppgui/LEditText.h"
#include "platform/ppgui/LMLTEPane.h"
#include "platform/ppgui/LTextEditView.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/toolbox/MacMemory.h"

namespace {

std::string ScrapText(ScrapFlavorType type = kScrapFlavorTypeText) {
  ScrapRef scrap = nullptr;
  EXPECT_EQ(GetCurrentScrap(&scrap), noErr);
  Size size = 0;
  if (GetScrapFlavorSize(scrap, type, &size) != noErr) return "<none>";
  std::string bytes(size_t(size), '\0');
  EXPECT_EQ(GetScrapFlavorData(scrap, type, &size, bytes.data()), noErr);
  // Cuts the buffer to the size GetScrapFlavorData wrote back, in case fewer bytes arrived than
  // the size query promised.
  bytes.resize(size_t(size));
  return bytes;
}

// Adds one flavour to the current scrap; a failed ASSERT returns only from this helper, not from
// the calling test.
void PutFlavor(ScrapFlavorType type, const std::string& bytes, ScrapFlavorFlags flags = kScrapFlavorMaskNone) {
  ScrapRef scrap = nullptr;
  ASSERT_EQ(GetCurrentScrap(&scrap), noErr);
  ASSERT_EQ(PutScrapFlavor(scrap, type, flags, Size(bytes.size()), bytes.data()), noErr);
}

TEST(ScrapTest, TextTravelsAsUnicodeAndComesBackAsMacRoman) {
  ASSERT_EQ(ClearCurrentScrap(), noErr);
  // Mac Roman bytes with a return must reach the host as the UTF-8 text below, with the return
  // turned into a newline.
  PutFlavor(kScrapFlavorTypeText, "Caf\x8E na\x95ve\rGr\x9F\xA7" "e \xD2quoted\xD3");
  const host::ClipboardContents host = host::GetClipboard();
  ASSERT_TRUE(host.hasText);
  EXPECT_EQ(host.text, "Caf\u00E9 na\u00EFve\nGr\u00FC\u00DFe \u201Cquoted\u201D");

  // Text another program put there: line ends become returns, what Mac Roman lacks '?'.
  host::SetClipboard(host::ClipboardContents{true, "\u00C5ngstr\u00F6m \u2013 \u6F22\r\nline", {}});
  EXPECT_EQ(ScrapText(), "\x81ngstr\x9Am \xD0 ?\rline");
}

TEST(ScrapTest, OwnFlavoursRoundTripThroughTheHostUnderTheirMimeType) {
  // Flavour codes map to a MIME type under a fixed prefix; the trailing space of 'snd ' is
  // percent-encoded as %20 so the type stays one token.
  EXPECT_EQ(ScrapFlavorMimeType(FOUR_CHAR_CODE("SVnm")), "application/x-skelvar-SVnm");
  EXPECT_EQ(ScrapFlavorMimeType(FOUR_CHAR_CODE("snd ")), "application/x-skelvar-snd%20");

  // The length constructor keeps the embedded zero bytes, which must pass through byte for byte.
  const std::string names("\x00\x01name\x00\xFF", 8);
  ASSERT_EQ(ClearCurrentScrap(), noErr);
  PutFlavor(FOUR_CHAR_CODE("SVnm"), names);
  PutFlavor(FOUR_CHAR_CODE("snd "), "tone");
  // A sender-only flavour stays readable inside this process but must not reach the host.
  PutFlavor(FOUR_CHAR_CODE("priv"), "mine", kScrapFlavorMaskSenderOnly);
  const host::ClipboardContents host = host::GetClipboard();
  ASSERT_EQ(host.blocks.count("application/x-skelvar-SVnm"), 1u);
  EXPECT_EQ(std::string(host.blocks.at("application/x-skelvar-SVnm").begin(),
                        host.blocks.at("application/x-skelvar-SVnm").end()),
            names);
  EXPECT_EQ(host.blocks.count("application/x-skelvar-priv"), 0u) << "sender-only flavours stay in the process";
  EXPECT_EQ(ScrapText(FOUR_CHAR_CODE("priv")), "mine");

  // What another instance of the program put on the clipboard.
  host::ClipboardContents other;
  // Blocks under the MIME prefix become flavours again, with %20 decoded back to a space.
  other.blocks["application/x-skelvar-Fltr"] = {1, 2, 3};
  other.blocks["application/x-skelvar-snd%20"] = {'b', 'e', 'l', 'l'};
  host::SetClipboard(other);
  EXPECT_EQ(ScrapText(FOUR_CHAR_CODE("Fltr")), std::string("\x01\x02\x03"));
  EXPECT_EQ(ScrapText(FOUR_CHAR_CODE("snd ")), "bell");
  // Setting the host clipboard replaced the scrap, and the sender-only flavour was never on the
  // host, so it is gone.
  EXPECT_EQ(ScrapText(FOUR_CHAR_CODE("priv")), "<none>");
  ScrapRef scrap = nullptr;
  GetCurrentScrap(&scrap);
  UInt32 count = 0;
  ASSERT_EQ(GetScrapFlavorCount(scrap, &count), noErr);
  // Exactly the two blocks from the other instance count as flavours.
  EXPECT_EQ(count, 2u);
}

TEST(ScrapTest, StaleRefsDuplicatesAndMissingFlavoursAreErrors) {
  ScrapRef old = nullptr;
  ASSERT_EQ(GetCurrentScrap(&old), noErr);
  ASSERT_EQ(ClearCurrentScrap(), noErr);
  Size size = 0;
  // A ref taken before ClearCurrentScrap is stale afterwards and is refused; a fresh ref must be
  // fetched.
  EXPECT_EQ(PutScrapFlavor(old, kScrapFlavorTypeText, 0, 1, "x"), badScrapRefErr);
  ScrapRef scrap = nullptr;
  ASSERT_EQ(GetCurrentScrap(&scrap), noErr);
  EXPECT_EQ(GetScrapFlavorSize(scrap, kScrapFlavorTypeText, &size), noTypeErr);
  EXPECT_EQ(PutScrapFlavor(scrap, kScrapFlavorTypeText, 0, 1, "x"), noErr);
  // A flavour can be put only once per scrap; a second put of the same type fails instead of
  // replacing it.
  EXPECT_EQ(PutScrapFlavor(scrap, kScrapFlavorTypeText, 0, 1, "y"), duplicateScrapFlavorErr);
  // A nonzero size with no data is a parameter error.
  EXPECT_EQ(PutScrapFlavor(scrap, FOUR_CHAR_CODE("null"), 0, 4, nullptr), paramErr);
  Size room = 0;
  // With zero room and a null buffer, the read succeeds and reports zero bytes.
  EXPECT_EQ(GetScrapFlavorData(scrap, kScrapFlavorTypeText, &room, nullptr), noErr);
  EXPECT_EQ(room, 0);
}

TEST(ClipboardTest, SetDataResetsOrJoinsAndGetDataFillsAHandle) {
  LClipboard clipboard;
  // Constructing an LClipboard makes it the instance GetClipboard returns.
  ASSERT_EQ(LClipboard::GetClipboard(), &clipboard);
  // The last argument chooses between dropping all other types (true) and adding or replacing one
  // type (false).
  clipboard.SetData(FOUR_CHAR_CODE("TEXT"), "first", 5, true);
  clipboard.SetData(FOUR_CHAR_CODE("SVnm"), "\x01\x02", 2, false);
  clipboard.SetData(FOUR_CHAR_CODE("TEXT"), "second", 6, false);  // replaces, keeps 'SVnm'
  // A null handle asks only for the size.
  EXPECT_EQ(clipboard.GetData(FOUR_CHAR_CODE("SVnm"), nullptr), 2);
  // An empty handle is grown by GetData to fit the data, and the byte count is returned.
  Handle text = NewHandle(0);
  ASSERT_EQ(clipboard.GetData(FOUR_CHAR_CODE("TEXT"), text), 6);
  EXPECT_EQ(std::string(*text, 6), "second");
  // TEXT set through LClipboard reaches the host as its text.
  EXPECT_EQ(host::GetClipboard().text, "second");

  // The handle overload with reset set to true leaves only TEXT.
  clipboard.SetData(FOUR_CHAR_CODE("TEXT"), text, true);
  EXPECT_EQ(clipboard.GetData(FOUR_CHAR_CODE("SVnm"), nullptr), 0) << "a reset drops the other types";
  DisposeHandle(text);
}

// Gives each test a fresh window, which the tests pass as the superview of the fields and panes
// they create with new; the tests never delete those panes themselves.
class EditCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Rect is top, left, bottom, right, which gives a window 300 high and 400 wide.
    const Rect bounds{80, 80, 380, 480};
    // A Pascal string: the first byte is the length, 4 for the four letters.
    const unsigned char title[] = "\x04" "Edit";
    mWindow = new LWindow(nullptr, bounds, title, 0, 0, nullptr);
  }
  void TearDown() override { delete mWindow; }

  // Pane info for a pane 300 wide with the given height, at left 10 and the given top inside the
  // window, visible and enabled.
  SPaneInfo Pane(PaneIDT id, SInt32 top, SInt16 height) const {
    return SPaneInfo{id, 300, height, true, true, {}, 10, top, 0, mWindow};
  }

  // Asks the commander whether a command is enabled and discards the mark and name outputs.
  static bool Enabled(LCommander& commander, CommandT command) {
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name;
    commander.FindCommandStatus(command, enabled, usesMark, mark, name);
    return enabled;
  }

  // Turns the field's Pascal-string descriptor into a std::string by using its length byte.
  static std::string Text(const LEditText& field) {
    Str255 text;
    field.GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }

  LWindow* mWindow = nullptr;
};

TEST_F(EditCommandTest, EditFieldCutsCopiesAndPastesThroughTheClipboard) {
  // A 12-byte Pascal string of Mac Roman text that holds one accented byte.
  auto* field = new LEditText(Pane(1, 10, 22), mWindow, reinterpret_cast<const unsigned char*>("\x0C" "Caf\x8E au lait"));
  // Limited to 5 characters and to integer keys, the two rules the paste checks below rely on.
  auto* limited = new LEditText(Pane(2, 40, 22), mWindow, reinterpret_cast<const unsigned char*>("\x02" "12"), 0,
                                msg_Nothing, 5, 0, LEditText::keyFilter_Integer);
  // Selects the first four characters, the accented word.
  field->SetSelection(0, 4);
  ASSERT_TRUE(Enabled(*field, cmd_Copy));
  ASSERT_TRUE(field->ObeyCommand(cmd_Cut, nullptr));
  EXPECT_EQ(Text(*field), " au lait");
  EXPECT_EQ(host::GetClipboard().text, "Caf\u00E9") << "the accent reaches the host as Unicode";

  // Offset 8 is past the end of the eight characters left, so the paste appends.
  field->SetSelection(8, 8);
  ASSERT_TRUE(field->ObeyCommand(cmd_Paste, nullptr));
  EXPECT_EQ(Text(*field), " au laitCaf\x8E");

  // Only the first line is pasted; the key filter and the length limit hold.
  host::SetClipboard(host::ClipboardContents{true, "34567\nsecond", {}});
  limited->SetSelection(2, 2);
  ASSERT_TRUE(limited->ObeyCommand(cmd_Paste, nullptr));
  // The paste inserts at offset 2 of "12" and the limit is 5, so only "345" of the first line
  // fits.
  EXPECT_EQ(Text(*limited), "12345");
  host::SetClipboard(host::ClipboardContents{true, "4x", {}});
  // Replacing all five characters with "4x" would need the filter to accept 'x', so the whole
  // paste is dropped rather than part of it.
  limited->SetSelection(0, 5);
  limited->ObeyCommand(cmd_Paste, nullptr);
  EXPECT_EQ(Text(*limited), "12345") << "a paste the filter refuses changes nothing";

  limited->SetSelection(1, 3);
  // Clearing offsets 1 to 3 removes "23".
  ASSERT_TRUE(limited->ObeyCommand(cmd_Clear, nullptr));
  EXPECT_EQ(Text(*limited), "145");
  EXPECT_EQ(host::GetClipboard().text, "4x") << "clear leaves the clipboard alone";

  // Text set by the program may already pass the limit: a paste then adds nothing.
  Str255 full;
  // 250 characters, well past the limit of 5, set directly through SetDescriptor.
  full[0] = 250;
  std::memset(full + 1, '7', 250);
  limited->SetDescriptor(full);
  host::SetClipboard(host::ClipboardContents{true, "1234567890", {}});
  limited->SetSelection(250, 250);
  limited->ObeyCommand(cmd_Paste, nullptr);
  EXPECT_EQ(Text(*limited), std::string(250, '7'));
}

TEST_F(EditCommandTest, ReadOnlyAndPasswordFieldsKeepTheirText) {
  auto* readOnly = new LEditText(Pane(1, 10, 22), mWindow, reinterpret_cast<const unsigned char*>("\x05" "fixed"), 0,
                                 msg_Nothing, 255, LEditText::editAttr_ReadOnly);
  auto* password = new LEditText(Pane(2, 40, 22), mWindow, reinterpret_cast<const unsigned char*>("\x06" "secret"),
                                 0, msg_Nothing, 255, LEditText::editAttr_Password);
  host::SetClipboard(host::ClipboardContents{true, "pasted", {}});
  readOnly->SelectAll();
  password->SelectAll();
  // Each case pairs a field and a command with whether the command should be enabled.
  const struct {
    LEditText* field;
    CommandT command;
    bool enabled;
  } cases[] = {{readOnly, cmd_Copy, true},   {readOnly, cmd_Cut, false},  {readOnly, cmd_Paste, false},
               {readOnly, cmd_Clear, false}, {password, cmd_Copy, false}, {password, cmd_Cut, false},
               {password, cmd_Paste, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(Enabled(*c.field, c.command), c.enabled) << "command " << c.command;
    // Disabled commands are still sent, so the checks below show that they change nothing.
    if (!c.enabled) c.field->ObeyCommand(c.command, nullptr);
  }
  EXPECT_EQ(Text(*readOnly), "fixed");
  EXPECT_EQ(host::GetClipboard().text, "pasted") << "no password went to the clipboard";
}

TEST_F(EditCommandTest, TextPanesMoveTextThroughTheClipboard) {
  auto* view = new LTextEditView(Pane(1, 10, 100), SViewInfo{{300, 100}, {0, 0}, {1, 1}, false},
                                 textAttr_Editable | textAttr_Selectable | textAttr_WordWrap, 0);
  auto* pane = new LMLTEPane(Pane(2, 120, 100), 0, 0);
  // Mac Roman text with a return; the copied parts must reach the host as UTF-8 with a newline.
  const std::string text = "line one\rna\x95ve";
  view->SetTextPtr(text.data(), SInt32(text.size()));
  // Offsets 9 to 14 cover the second line, after the eight characters of "line one" and the
  // return.
  view->SetSelectionRange(9, 14);
  ASSERT_TRUE(view->ObeyCommand(cmd_Copy, nullptr));
  EXPECT_EQ(host::GetClipboard().text, "na\u00EFve");
  view->SelectAll();
  ASSERT_TRUE(view->ObeyCommand(cmd_Cut, nullptr));
  EXPECT_EQ(host::GetClipboard().text, "line one\nna\u00EFve");
  EXPECT_FALSE(Enabled(*view, cmd_Copy)) << "nothing left to copy";

  // The MLTE pane converts the host text back to Mac Roman with returns, so its handle equals the
  // original bytes.
  ASSERT_TRUE(pane->ObeyCommand(cmd_Paste, nullptr));
  Handle h = pane->GetTextHandle();
  EXPECT_EQ(std::string(*h, size_t(GetHandleSize(h))), text);
  // GetTextHandle gives a handle that the test disposes.
  DisposeHandle(h);

  // Marking the MLTE object read-only keeps copy enabled but disables cut and paste.
  const TXNControlTag tag = kTXNIOPrivilegesTag;
  const TXNControlData readOnly{kTXNReadOnly};
  TXNSetTXNObjectControls(pane->GetTextObject(), false, 1, &tag, &readOnly);
  TXNSelectAll(pane->GetTextObject());
  EXPECT_TRUE(Enabled(*pane, cmd_Copy));
  EXPECT_FALSE(Enabled(*pane, cmd_Cut));
  EXPECT_FALSE(Enabled(*pane, cmd_Paste));
}

}  // namespace
