/*
 * Builds and runs the alert about temporary files that earlier saves left behind. Show first sorts
 * the looks so that rows which may be forgotten come first. It then takes its answer from a test
 * script, from the current alert script, or from a real dialog. In the dialog, SetSummary sizes
 * the text above the list, a CLeftSavesList pane draws up to kMostRows rows and toggles a tick per
 * row in a shared vector of flags, and CLeftSavesHandler turns Quit into its own answer. Ticks
 * become the returned list of temporary files only on a kGoOn answer.
 */
#include "app/CLeftSavesAlert.h"

#include <algorithm>
#include <array>

#include "foundation/StringUtils.h"
#include "platform/powerplant/PPMessages.h"
#include "platform/ppgui/LCaption.h"
#include "platform/ppgui/LPane.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/StDialogHandler.h"
#include "platform/ppgui/UTextDrawing.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/quickdraw/CGContext.h"
#include "platform/quickdraw/Quickdraw.h"
#include "platform/toolbox/TextUtils.h"
#include "ui/UAlertUtils.h"
#include "ui/UAlertUtilsTesting.h"

namespace {

// Pane IDs in layout kAlertID: the summary caption, and the empty pane whose frame the list takes.
constexpr PaneIDT kSummaryPaneID = 3;
constexpr PaneIDT kListPlaceID = 5;
// Each list row, the header included, is 20 pixels tall; the first 22 pixels of a row hold the
// tick box.
constexpr SInt16 kRowHeight = 20;
constexpr SInt16 kBoxWidth = 22;

// A function-local static: one script for the whole program, empty until a test sets one, and
// cleared only by setting an empty one.
CLeftSavesAlert::Script& ScriptForTesting() {
  static CLeftSavesAlert::Script script;
  return script;
}

// Draws one line of text in a cell given in port coordinates, shortened in its middle to
// its width: names as they are on the disk, whatever their characters.
void DrawListText(CGContextRef inContext, SInt32 inPortHeight, const std::string& inUTF8,
                  const Rect& inCell) {
  const auto width = [&](const std::string& text) {
    const std::u16string units = UTF8ToUTF16(text);
    return CGContextMeasureUnicodeText(inContext, reinterpret_cast<const UniChar*>(units.data()),
                                       units.size());
  };
  // Shortened asks this lambda about each candidate, so the text is converted to UTF-16 and
  // measured once per candidate.
  const std::string shown = CLeftSavesAlert::Shortened(
      inUTF8, [&](const std::string& text) { return width(text) <= inCell.right - inCell.left; });
  const std::u16string units = UTF8ToUTF16(shown);
  // The context counts y from the bottom of the port, so the baseline, 12 pixels under the cell's
  // top, is flipped against the port height: a cell top of 40 in a 300-pixel port draws at y 248.
  CGContextShowUnicodeTextAtPoint(inContext, inCell.left, CGFloat(inPortHeight - (inCell.top + 12)),
                                  reinterpret_cast<const UniChar*>(units.data()), units.size());
}

// The rows of the alert: the temporary file's path, the file it was meant for, the state,
// and a box to tick, on rows whose folder is away, to forget it.
class CLeftSavesList : public LPane {
 public:
  // Keeps references, not copies, to the rows and the tick flags: both must outlive the pane, and
  // the ticks set here are what Show reads afterward.
  CLeftSavesList(const SPaneInfo& inInfo, const std::vector<SLeftTemporaryLook>& inLooks, size_t inMore,
                 std::vector<bool>& ioForget)
      : LPane(inInfo), mLooks(inLooks), mMore(inMore), mForget(ioForget) {}

 protected:
  void DrawSelf() override {
    Rect frame;
    Rect port;
    // A pane with no frame in the port draws nothing.
    if (!CalcLocalFrameRect(frame) || !CalcPortFrameRect(port)) return;
    EraseRect(&frame);
    Rect bounds;
    GetPortBounds(GetMacPort(), &bounds);
    CGContextRef context = nullptr;
    // Text is drawn through Core Graphics; if the context cannot be begun, the pane stays erased.
    if (QDBeginCGContext(GetMacPort(), &context) != noErr || context == nullptr) return;
    CGContextSetQDFont(context, 0, 10, 0);
    CGContextSetRGBFillColor(context, 0, 0, 0, 1);
    const SInt32 portHeight = bounds.bottom - bounds.top;
    const SInt16 width = SInt16(frame.right - frame.left);
    const SInt16 pathLeft = SInt16(port.left + kBoxWidth);
    // Columns are shares of the width: in a 400-pixel pane the path starts 22 pixels in, the
    // meant-for name at 176 and the state at 264 from the port's left.
    const SInt16 fileLeft = SInt16(port.left + width * 44 / 100);
    const SInt16 stateLeft = SInt16(port.left + width * 66 / 100);
    const auto cell = [&](size_t inRow, SInt16 inLeft, SInt16 inRight) {
      // Row 0 is the header; a cell spans from 3 pixels under its row's top to the row's bottom,
      // and stops 6 pixels short of the next column.
      const SInt16 top = SInt16(port.top + kRowHeight * SInt16(inRow));
      return Rect{SInt16(top + 3), inLeft, SInt16(top + kRowHeight), SInt16(inRight - 6)};
    };
    const auto text = [&](const std::string& inText, const Rect& inCell) {
      DrawListText(context, portHeight, inText, inCell);
    };
    text("Temporary file", cell(0, pathLeft, fileLeft));
    text("Meant for", cell(0, fileLeft, stateLeft));
    text("Found", cell(0, stateLeft, port.right));
    // The rule under the header, on the header row's last pixel line.
    MoveTo(frame.left, SInt16(frame.top + kRowHeight - 1));
    LineTo(SInt16(frame.right - 1), SInt16(frame.top + kRowHeight - 1));
    for (size_t i = 0; i < mLooks.size(); ++i) {
      const SLeftTemporaryLook& look = mLooks[i];
      if (CLeftSavesAlert::MayForget(look)) {
        // Look i is on row i + 1, under the header; its box is 12 pixels square, 4 pixels in from
        // the row's top and the pane's left.
        const SInt16 top = SInt16(frame.top + kRowHeight * SInt16(i + 1));
        Rect box{SInt16(top + 4), SInt16(frame.left + 4), SInt16(top + 16), SInt16(frame.left + 16)};
        FrameRect(&box);
        if (mForget[i]) {
          // The tick is two strokes: down to the box's lower middle, then up to its top right.
          MoveTo(SInt16(box.left + 2), SInt16(box.top + 6));
          LineTo(SInt16(box.left + 5), SInt16(box.bottom - 3));
          LineTo(SInt16(box.right - 3), SInt16(box.top + 2));
        }
      }
      const std::array<std::string, 3> row = CLeftSavesAlert::RowTexts(look);
      text(row[0], cell(i + 1, pathLeft, fileLeft));
      text(row[1], cell(i + 1, fileLeft, stateLeft));
      text(row[2], cell(i + 1, stateLeft, port.right));
    }
    // The note about rows not shown goes on the row after the last shown one, spanning from the
    // path column to the right edge.
    if (mMore > 0) {
      text("\u2026 and " + std::to_string(mMore) + " more: the log names them all.",
           cell(mLooks.size() + 1, pathLeft, port.right));
    }
    QDEndCGContext(GetMacPort(), &context);
  }

  void ClickSelf(const SMouseDownEvent& inMouseDown) override {
    Rect frame;
    if (!CalcLocalFrameRect(frame)) return;
    // A click 45 pixels under the frame's top gives 45 / 20 - 1 = 1, the second look; a click in
    // the header row gives -1 and is ignored.
    const SInt32 index = (inMouseDown.whereLocal.v - frame.top) / kRowHeight - 1;
    if (index < 0 || size_t(index) >= mLooks.size() || !CLeftSavesAlert::MayForget(mLooks[size_t(index)]))
      return;
    // Only rows that may be forgotten toggle; the refresh redraws the box with its new state.
    mForget[size_t(index)] = !mForget[size_t(index)];
    Refresh();
  }

 private:
  const std::vector<SLeftTemporaryLook>& mLooks;
  size_t mMore;
  std::vector<bool>& mForget;
};

// Quit ends the alert with its own answer; the caller passes Quit on.
class CLeftSavesHandler : public StDialogHandler {
 public:
  using StDialogHandler::StDialogHandler;
  // Quit does not reach the application here; it only sets the flag that ends Show's loop.
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override {
    if (inCommand != cmd_Quit) return StDialogHandler::ObeyCommand(inCommand, ioParam);
    mQuit = true;
    return true;
  }
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override {
    // Quit stays enabled while the alert is up, so the menu item can end it.
    if (inCommand == cmd_Quit) {
      outEnabled = true;
      return;
    }
    StDialogHandler::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  }
  bool QuitChosen() const { return mQuit; }

 private:
  bool mQuit = false;
};

// Puts the text above the list, whole: its pane grows to the height of the wrapped text and
// the list moves down by as much, the window growing with them.
void SetSummary(LWindow& inWindow, const std::string& inText) {
  // Without the caption, the layout is left as it is.
  auto* caption = dynamic_cast<LCaption*>(inWindow.FindPaneByID(kSummaryPaneID));
  if (caption == nullptr) return;
  caption->SetTextUTF8(inText);
  Rect frame;
  if (!caption->FocusDraw() || !caption->CalcLocalFrameRect(frame)) return;
  UTextTraits::SetPortTextTraits(caption->GetTextTraitsID());
  // The height of the wrapped text at the caption's width, measured in the caption's own text
  // traits.
  const SInt32 height = UTextDrawing::MeasureUnicodeHeight(UTF8ToUTF16(inText), SInt16(frame.right - frame.left));
  // The text can only grow the layout: a 52-pixel text in a 32-pixel caption grows everything by
  // 20, a shorter text changes nothing, and growth is capped at 4000.
  const SInt16 grow = SInt16(std::clamp<SInt32>(height - (frame.bottom - frame.top), 0, 4000));
  if (grow == 0) return;
  Rect bounds;
  inWindow.GetGlobalBounds(bounds);
  // Only the bottom moves: the window keeps its top and grows downward.
  bounds.bottom = SInt16(bounds.bottom + grow);
  // The list, bound on every side, grows by as much; it keeps its height below the text.
  inWindow.DoSetBounds(bounds);
  caption->ResizeFrameBy(0, grow, true);
  if (LPane* place = inWindow.FindPaneByID(kListPlaceID)) {
    place->MoveBy(0, grow, true);
    place->ResizeFrameBy(0, SInt16(-grow), true);
  }
}

}  // namespace

bool CLeftSavesAlert::MayForget(const SLeftTemporaryLook& inLook) {
  return inLook.state == SLeftTemporaryLook::EState::kAway;
}

std::string CLeftSavesAlert::StateText(const SLeftTemporaryLook& inLook) {
  switch (inLook.state) {
    case SLeftTemporaryLook::EState::kThere:
      // A file that is still there: the user is told what to do with it by hand.
      return "there: rename it to \u2026.pkt or delete it";
    case SLeftTemporaryLook::EState::kAway:
      return inLook.reason;
    case SLeftTemporaryLook::EState::kUnanswered:
      return inLook.reason.empty() ? "its disk does not answer" : inLook.reason;
    case SLeftTemporaryLook::EState::kNamedAside:
      // The record put aside is beside the record, in the preferences folder.
      return "named by \u201C" + NameForDisplay(inLook.reason.substr(inLook.reason.rfind('/') + 1)) + "\u201D";
  }
  return std::string();
}

std::array<std::string, 3> CLeftSavesAlert::RowTexts(const SLeftTemporaryLook& inLook) {
  const std::string& file = inLook.entry.file;
  // The part after the last '/', or the whole path when it has none, since npos + 1 wraps to 0:
  // "/x/y.pkt" shows "y.pkt".
  return {NameForDisplay(inLook.entry.temporary), NameForDisplay(file.substr(file.rfind('/') + 1)),
          StateText(inLook)};
}

std::string CLeftSavesAlert::Summary(const std::vector<SLeftTemporaryLook>& inLooks) {
  // Each extra sentence of advice is added only when some look calls for it.
  const bool away = std::any_of(inLooks.begin(), inLooks.end(), MayForget);
  const bool aside = std::any_of(inLooks.begin(), inLooks.end(), [](const SLeftTemporaryLook& inLook) {
    return inLook.state == SLeftTemporaryLook::EState::kNamedAside;
  });
  // One look is named in words, and 3 looks become "3 temporary files".
  return "Saves at an earlier exit left " +
         (inLooks.size() == 1 ? std::string("a temporary file")
                              : std::to_string(inLooks.size()) + " temporary files") +
         " holding the new packets meant for a file beside it. Skelvar keeps each until it is gone and tells "
         "of it at "
         "every start." +
         (away ? " Tick one whose folder is gone for good to forget it." : std::string()) +
         (aside ? " A record put aside keeps its own." : std::string());
}

std::string CLeftSavesAlert::Shortened(const std::string& inName,
                                       const std::function<bool(const std::string&)>& inFits) {
  if (inFits(inName)) return inName;
  // Counts characters, not bytes: NextCharacterStart steps over each character's whole encoding.
  size_t characters = 0;
  for (size_t i = 0; i < inName.size(); i = NextCharacterStart(inName, i)) ++characters;
  // The most characters that fit; the ellipsis alone when none do.
  for (size_t cap = characters; cap > 2;) {
    // Candidates lose one character at a time: a 30-character name that does not fit tries 29, 28
    // and so on down to 2, keeping the first one that fits.
    std::string candidate = ShortenMiddle(inName, --cap);
    if (inFits(candidate)) return candidate;
  }
  // Reached when no candidate fit, not even at 2 characters.
  return ShortenMiddle(inName, 1);
}

void CLeftSavesAlert::SetScriptForTesting(Script inScript) { ScriptForTesting() = std::move(inScript); }

CLeftSavesAlert::EAnswer CLeftSavesAlert::Show(const std::vector<SLeftTemporaryLook>& inLooks,
                                               std::vector<std::string>& outForget) {
  // Cleared first, so every return, the early ones included, leaves only this call's choices.
  outForget.clear();
  if (inLooks.empty()) return EAnswer::kGoOn;
  // Those the user may forget first: a long list keeps them in sight.
  std::vector<SLeftTemporaryLook> looks = inLooks;
  // stable_partition keeps the order within each group, so rows keep their order except that the
  // forgettable ones move up.
  std::stable_partition(looks.begin(), looks.end(), MayForget);
  // One flag per look, in the partitioned order; the list, the script and the final loop all index
  // it the same way.
  std::vector<bool> forget(looks.size(), false);
  EAnswer answer = EAnswer::kGoOn;
  if (const Script& script = ScriptForTesting()) {
    answer = script(looks, forget);
  } else if (StAlertScript* alerts = StAlertScript::Current()) {
    const std::string text = Summary(looks);
    // A scripted alert only answers; no row is ticked on this path, so nothing is forgotten.
    answer = alerts->AnswerText(kAlertID, &text) == MessageT(cmd_Quit) ? EAnswer::kQuit : EAnswer::kGoOn;
  } else {
    // With 15 looks, 12 rows are shown and the list tells of 3 more; the summary still counts all
    // 15.
    const size_t shown = std::min(looks.size(), kMostRows);
    // Declared before the handler, so the rows outlive it and the pane that refers to them.
    const std::vector<SLeftTemporaryLook> rows(looks.begin(), looks.begin() + ptrdiff_t(shown));
    CLeftSavesHandler handler(kAlertID, LCommander::GetTopCommander());
    LWindow* window = handler.GetDialog();
    // No dialog could be made: the alert is skipped and every row is kept.
    if (window == nullptr) return EAnswer::kGoOn;
    SetSummary(*window, Summary(looks));
    // The list takes the place the layout keeps for it.
    if (LPane* place = window->FindPaneByID(kListPlaceID)) {
      Rect frame;
      place->CalcPortFrameRect(frame);
      SPaneInfo info{};
      info.paneID = 0;
      info.width = SInt16(frame.right - frame.left);
      info.height = SInt16(frame.bottom - frame.top);
      info.visible = true;
      info.enabled = true;
      info.left = frame.left;
      info.top = frame.top;
      info.superView = window;
      // Not kept here: the pane is reached only as a subpane of the window given as its superview.
      new CLeftSavesList(info, rows, looks.size() - shown, forget);
    }
    window->Show();
    // DoDialog gives msg_Nothing until a button ends the alert; Quit ends it through the handler's
    // flag instead.
    MessageT message = msg_Nothing;
    while (message == msg_Nothing && !handler.QuitChosen()) message = handler.DoDialog();
    answer = handler.QuitChosen() ? EAnswer::kQuit : EAnswer::kGoOn;
    // Closed without OK: the default, everything kept.
    if (message != UAlertUtils::kAlertFirstChoice) forget.assign(forget.size(), false);
  }
  // Quit answers the alert with its default: everything is kept.
  if (answer == EAnswer::kGoOn) {
    for (size_t i = 0; i < looks.size(); ++i) {
      // MayForget is checked again, so only rows that have a box can be forgotten, whatever a
      // script set.
      if (forget[i] && MayForget(looks[i])) outForget.push_back(looks[i].entry.temporary);
    }
  }
  return answer;
}
