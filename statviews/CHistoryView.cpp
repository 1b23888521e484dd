/*
 * Keeps the history window's graph options in one record and pushes them to the graph view and its
 * border pane. The options start from the struct's defaults and are replaced at construction by a
 * stored record read through the preferences source. After that they change through the window's
 * controls (ListenToMessage) or the options dialog. Every change ends in ApplySettings, which sets
 * the graph, the border's colours, title and label flags, and the controls themselves. SetContext
 * needs FinishCreateSelf to have found both panes first.
 */
#include "statviews/CHistoryView.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include <log4cpp/Category.hh>

#include "foundation/ULog4Cpp.h"
#include "foundation/Win32.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LGAColorSwatchControl.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/StDialogHandler.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "stats/CStatContext.h"
#include "stats/IStatPrefsStore.h"
#include "statviews/CHistoryBorderPane.h"
#include "statviews/CHistoryGraphView.h"
#include "statviews/CStatListCommands.h"
#include "statviews/UStatGraphPrinting.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"

namespace {

// getInstance returns the same named category on every call, so all the views share one logger.
log4cpp::Category& HistoryViewLog() { return log4cpp::Category::getInstance("CHistoryView"); }

// Shared by every CHistoryView and read in each constructor, so it must be set before views are
// built from their stream for stored defaults to apply.
CHistoryView::PrefsSource sPrefsSource = nullptr;

constexpr MessageT msg_Options = FOUR_CHAR_CODE("gOpt");
constexpr MessageT msg_ValueType = FOUR_CHAR_CODE("gTyp");
constexpr MessageT msg_GraphInterval = FOUR_CHAR_CODE("gInt");
constexpr MessageT msg_Bars = FOUR_CHAR_CODE("gBar");
constexpr MessageT msg_Area = FOUR_CHAR_CODE("gAre");
constexpr MessageT msg_Line = FOUR_CHAR_CODE("gLin");
constexpr MessageT msg_GraphPause = FOUR_CHAR_CODE("gPas");
constexpr MessageT msg_Apply = FOUR_CHAR_CODE("Aply");
constexpr MessageT msg_Default = FOUR_CHAR_CODE("Dflt");

// Most significant byte first, independent of host byte order: 0x00FF0000 becomes 00 FF 00 00.
// GetU32 below is the inverse.
void PutU32(UInt8* out, UInt32 v) {
  out[0] = UInt8(v >> 24);
  out[1] = UInt8(v >> 16);
  out[2] = UInt8(v >> 8);
  out[3] = UInt8(v);
}

UInt32 GetU32(const UInt8* in) { return (UInt32(in[0]) << 24) | (UInt32(in[1]) << 16) | (UInt32(in[2]) << 8) | in[3]; }

// Starts zeroed, then converted into the RGBColor form the swatch controls take.
RGBColor ColorOf(UInt32 inColorRef) {
  RGBColor color{};
  ColorRefToRGB(inColorRef, &color);
  return color;
}

}  // namespace

// ---- options record ----

std::array<UInt8, CHistoryView::SGraphOptions::kStoredSize> CHistoryView::SGraphOptions::Encode() const {
  // Layout: the five colours at offsets 0, 4, 8, 12 and 16, then style, value type, duration and
  // the borders flag at 20 to 23, which fills kStoredSize.
  std::array<UInt8, kStoredSize> bytes{};
  PutU32(&bytes[0], backgroundColor);
  PutU32(&bytes[4], interiorColor);
  PutU32(&bytes[8], valueColor);
  PutU32(&bytes[12], textColor);
  PutU32(&bytes[16], titleColor);
  bytes[20] = graphStyle;
  bytes[21] = valueType;
  bytes[22] = duration;
  bytes[23] = drawBorders;
  return bytes;
}

bool CHistoryView::SGraphOptions::Decode(const UInt8* inBytes, size_t inSize) {
  // A longer record is accepted; bytes past the 24th are ignored.
  if (inBytes == nullptr || inSize < kStoredSize) return false;
  // Supplies the fallback for each out-of-range byte. A stored style of 7 gives style 1, and a
  // duration equal to kHistoryStatsDurations gives 0. Colours are taken as stored, with no check.
  const SGraphOptions defaults;
  backgroundColor = GetU32(inBytes);
  interiorColor = GetU32(inBytes + 4);
  valueColor = GetU32(inBytes + 8);
  textColor = GetU32(inBytes + 12);
  titleColor = GetU32(inBytes + 16);
  graphStyle = inBytes[20] >= 1 && inBytes[20] <= 3 ? inBytes[20] : defaults.graphStyle;
  valueType = inBytes[21] >= 1 && inBytes[21] <= 3 ? inBytes[21] : defaults.valueType;
  duration = inBytes[22] < kHistoryStatsDurations ? inBytes[22] : defaults.duration;
  // Any nonzero byte becomes 1, the same value the dialog writes.
  drawBorders = inBytes[23] != 0 ? 1 : 0;
  return true;
}

void CHistoryView::SetPrefsSource(PrefsSource inSource) { sPrefsSource = inSource; }

// ---- construction ----

CHistoryView::CHistoryView(LStream* inStream) : LView(inStream) {
  // With no source, or a source that returns null, the member defaults stand.
  IStatPrefsStore* store = sPrefsSource != nullptr ? sPrefsSource() : nullptr;
  if (store == nullptr) return;
  Handle stored = nullptr;
  // A read that throws is treated like a missing record.
  try {
    store->ReadPreferences(kPrefsType, kPrefsID, stored);
  } catch (...) {
    stored = nullptr;
  }
  if (stored == nullptr) return;
  // A short or damaged record leaves the defaults.
  if (!mOptions.Decode(reinterpret_cast<const UInt8*>(*stored), size_t(GetHandleSize(stored)))) {
    HistoryViewLog().warn("stored graph options are shorter than 24 bytes; the defaults apply");
  }
  // Disposed here after decoding, whether or not the decode succeeded.
  DisposeHandle(stored);
}

CHistoryView::~CHistoryView() = default;

void CHistoryView::FinishCreateSelf() {
  // Connects the controls listed in RidL 1408 to this listener, so their value messages reach
  // ListenToMessage.
  UReanimator::LinkListenerToBroadcasters(this, this, kControlsRidL);
  // dynamic_cast gives null when the pane is missing or of another class. SetContext checks both
  // pointers.
  mGraphView = dynamic_cast<CHistoryGraphView*>(FindPaneByID(kGraphPane));
  mBorderPane = dynamic_cast<CHistoryBorderPane*>(FindPaneByID(kBorderPane));
  if (LCommander* super = GetSuperCommander()) super->SetLatentSub(this);
}

void CHistoryView::ShowSelf() { SwitchTarget(this); }

// Each missing pane is signalled separately before returning. The border gets 10 vertical and 2
// horizontal label steps before the options are applied.
void CHistoryView::SetContext(CStatContext* inContext, IQuibSetup*) {
  if (mGraphView == nullptr) SignalText_("!(mGraphView != 0)");
  if (mBorderPane == nullptr) SignalText_("!(mBorderPane != 0)");
  if (mGraphView == nullptr || mBorderPane == nullptr) return;
  if (inContext == nullptr) {
    SignalText_("!(inContext != 0)");
    return;
  }
  // As a listener of the context, this view receives msg_StatsReset, which clears the graph.
  inContext->AddListener(this);
  mGraphView->SetContext(inContext);
  mBorderPane->SetVTicks(10);
  mBorderPane->SetHTicks(2);
  ApplySettings();
}

// ---- messages and commands ----

void CHistoryView::ListenToMessage(MessageT inMessage, void* ioParam) {
  // Controls pass a pointer to their SInt32 value. A null parameter reads as 0, which the style
  // and pause cases treat as off.
  const SInt32 v = ioParam != nullptr ? *static_cast<const SInt32*>(ioParam) : 0;
  switch (inMessage) {
    case msg_Options:
      DoGraphOptions();
      break;
    case msg_ValueType:
      // Popup items 1 to 3 are the value-type codes themselves. Re-selecting the current item
      // applies nothing.
      if (v != mOptions.valueType && v >= 1 && v <= 3) {
        mOptions.valueType = UInt8(v);
        ApplySettings();
      }
      break;
    case msg_GraphInterval:
      // The popup is 1-based while the stored duration is 0-based: item 1 is duration 0, and the
      // last item is kHistoryStatsDurations.
      if (v - 1 != mOptions.duration && v >= 1 && v <= kHistoryStatsDurations) {
        mOptions.duration = UInt8(v - 1);
        ApplySettings();
      }
      break;
    case msg_Bars:
    case msg_Area:
    case msg_Line:
      // Only a style message with a nonzero value changes the style. Choosing item 2 from item 1
      // therefore applies style 2 once.
      if (v != 0) {
        mOptions.graphStyle = inMessage == msg_Bars ? 1 : inMessage == msg_Area ? 2 : 3;
        ApplySettings();
      }
      break;
    case msg_GraphPause:
      if (mGraphView != nullptr) {
        if (v != 0) {
          mGraphView->Pause();
        } else {
          mGraphView->Unpause();
        }
      }
      break;
    case msg_StatsReset:
      if (mGraphView != nullptr) mGraphView->Reset();
      break;
    default:
      break;
  }
}

void CHistoryView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                     UInt16& outMark, Str255 outName) {
  if (inCommand == cmd_Print) {
    // Print is enabled only when the graph has at least one column.
    outEnabled = mGraphView != nullptr && mGraphView->GetCount() > 0;
    return;
  }
  if (inCommand == StatListCommands::cmd_SaveStatistics) {
    outEnabled = true;
    // The menu keeps its own text when the string list lacks the item.
    Str255 text;
    GetIndString(text, 1103, 11);
    // A Pascal string: copies the length byte plus text[0] characters.
    if (text[0] != 0) std::memcpy(outName, text, size_t(text[0]) + 1);
    return;
  }
  LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

Boolean CHistoryView::ObeyCommand(CommandT inCommand, void* ioParam) {
  if (inCommand == cmd_Print) {
    DoPrint();
    return true;
  }
  if (inCommand == StatListCommands::cmd_SaveStatistics) {
    Str255 text;
    // The command answers with an alert built from string 2 of list 130 and reports itself
    // handled.
    GetIndString(text, 130, 2);
    UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
    return true;
  }
  return LCommander::ObeyCommand(inCommand, ioParam);
}

void CHistoryView::DoPrint() {
  // The three guards cover this view, the graph and the border for the whole print and end in
  // reverse order after PrintPane returns. The graph is printed as part of the border pane that
  // holds it.
  CPrintable::StPrinting self(this);
  CPrintable::StPrinting graph(mGraphView);
  CPrintable::StPrinting border(mBorderPane);
  UStatGraphPrinting::PrintPane(mBorderPane);
}

// ---- applying the options ----

void CHistoryView::ApplySettings() {
  if (mGraphView != nullptr) {
    mGraphView->SetDrawBorders(mOptions.drawBorders != 0);
    mGraphView->SetInteriorColor(mOptions.interiorColor);
    mGraphView->SetValueColor(mOptions.valueColor);
    mGraphView->SetGraphValueType(mOptions.valueType);
    mGraphView->SetGraphStyle(mOptions.graphStyle);
    mGraphView->SetDuration(mOptions.duration);
    mGraphView->Refresh();
  }
  if (mBorderPane != nullptr) {
    mBorderPane->SetBackgroundColor(mOptions.backgroundColor);
    mBorderPane->SetTextColor(mOptions.textColor);
    mBorderPane->SetTitleColor(mOptions.titleColor);
    mBorderPane->Refresh();
  }
  if (mGraphView != nullptr && mBorderPane != nullptr) {
    Str255 title;
    // The title index is the value type, so string list 1408 needs entries 1 to 3.
    GetIndString(title, kTitleStrings, mOptions.valueType);
    mBorderPane->SetTitle(title);
    // Utilization (type 1) labels the axis in percent with decimals; the other types clear both
    // flags.
    if (mOptions.valueType == 1) {
      mBorderPane->SetFlag(CHistoryBorderPane::kFlagPercent | CHistoryBorderPane::kFlagDecimals);
    } else {
      mBorderPane->ClearFlag(CHistoryBorderPane::kFlagPercent | CHistoryBorderPane::kFlagDecimals);
    }
    mBorderPane->Refresh();
  }
  // Setting the controls must not send their messages back here.
  StopListening();
  SetValueForPaneID(kValueTypePane, mOptions.valueType);
  SetValueForPaneID(kDurationPane, mOptions.duration + 1);
  // Styles 1 to 3 map onto panes 812 to 814; for example, style 2 sets kAreaPane. Only the chosen
  // button is set to 1.
  if (mOptions.graphStyle >= 1 && mOptions.graphStyle <= 3) SetValueForPaneID(kBarsPane + mOptions.graphStyle - 1, 1);
  StartListening();
}

void CHistoryView::DoGraphOptions() {
  // The dialog comes from resource 6101 under the top commander and belongs to the handler for
  // this method's scope.
  StDialogHandler handler(kOptionsDialog, LCommander::GetTopCommander());
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) return;
  UKitchenSink::DuckTheDock(handler);
  // The snapshot lets Cancel undo what Apply or Default already applied. Preferences that Default
  // already wrote stay written.
  const SGraphOptions saved = mOptions;
  dialog->SetValueForPaneID(kBordersCheckbox, mOptions.drawBorders);
  if (mOptions.graphStyle >= 1 && mOptions.graphStyle <= 3) {
    // The radio IDs follow the checkbox: 610201 + style gives 610202 to 610204.
    dialog->SetValueForPaneID(kBordersCheckbox + mOptions.graphStyle, 1);
  }
  const std::pair<PaneIDT, UInt32> swatches[] = {{kInteriorSwatch, mOptions.interiorColor},
                                                  {kValueSwatch, mOptions.valueColor},
                                                  {kTextSwatch, mOptions.textColor},
                                                  {kTitleSwatch, mOptions.titleColor}};
  for (const auto& [id, color] : swatches) {
    if (auto* swatch = dynamic_cast<LGAColorSwatchControl*>(dialog->FindPaneByID(id))) {
      swatch->SetSwatchColor(ColorOf(color));
    }
  }
  dialog->Show();
  // Loops until OK or Cancel. Apply and Default take the settings and keep the dialog open.
  while (true) {
    const MessageT message = handler.DoDialog();
    if (message == msg_OK || message == msg_Apply || message == msg_Default) {
      TakeDialogSettings(*dialog, message);
      if (message == msg_OK) break;
    } else if (message == msg_Cancel) {
      mOptions = saved;
      ApplySettings();
      break;
    }
  }
}

void CHistoryView::TakeDialogSettings(LView& inDialog, MessageT inMessage) {
  mOptions.drawBorders = inDialog.GetValueForPaneID(kBordersCheckbox) != 0 ? 1 : 0;
  // If no radio is on, the style keeps its current value.
  if (inDialog.GetValueForPaneID(kBarsRadio) != 0) {
    mOptions.graphStyle = 1;
  } else if (inDialog.GetValueForPaneID(kAreaRadio) != 0) {
    mOptions.graphStyle = 2;
  } else if (inDialog.GetValueForPaneID(kLineRadio) != 0) {
    mOptions.graphStyle = 3;
  }
  // Pointers into mOptions let the loop write each colour back; a missing swatch leaves its colour
  // unchanged. The background colour has no swatch here and is never edited by the dialog.
  const std::pair<PaneIDT, UInt32*> swatches[] = {{kInteriorSwatch, &mOptions.interiorColor},
                                                   {kValueSwatch, &mOptions.valueColor},
                                                   {kTextSwatch, &mOptions.textColor},
                                                   {kTitleSwatch, &mOptions.titleColor}};
  for (const auto& [id, color] : swatches) {
    if (auto* swatch = dynamic_cast<LGAColorSwatchControl*>(inDialog.FindPaneByID(id))) {
      RGBColor rgb;
      swatch->GetSwatchColor(rgb);
      *color = RGBToColorRef(rgb);
    }
  }
  ApplySettings();
  // Stored after applying, so the saved record matches what is shown.
  if (inMessage == msg_Default) StoreDefaults();
}

void CHistoryView::StoreDefaults() {
  IStatPrefsStore* store = sPrefsSource != nullptr ? sPrefsSource() : nullptr;
  const auto bytes = mOptions.Encode();
  Handle data = NewHandle(Size(bytes.size()));
  try {
    // A missing store, a failed allocation and a write that throws all end in the same logged
    // error.
    if (store == nullptr || data == nullptr) throw std::runtime_error("no preferences store");
    std::memcpy(*data, bytes.data(), bytes.size());
    store->WritePreferences(kPrefsType, kPrefsID, data);
  } catch (...) {
    HistoryViewLog().error("Unable to save to prefs file");
  }
  // Disposed on every path, including after a failed write.
  if (data != nullptr) DisposeHandle(data);
}
