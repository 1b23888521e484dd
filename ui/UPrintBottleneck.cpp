/*
 * Every print request shows a one-button alert instead of printing: DoPrint and
 * PrintDecodedPacketVector both load the print-list string and show it through UAlertUtils. The
 * other functions lay out views for printouts. They create a scrollable occupant view, trim a
 * placeholder to whole rows, and stack word-wrapped text views whose heights are whole pages. For
 * the stacking, the caller passes the same running start offset to each call, and each call moves
 * it past the text view it adds.
 */
#include "ui/UPrintBottleneck.h"

#include <log4cpp/Category.hh>

#include "foundation/ULog4Cpp.h"
#include "platform/ppgui/LPlaceHolder.h"
#include "platform/ppgui/LTextEditView.h"
#include "platform/ppgui/LView.h"
#include "platform/resources/Resources.h"
#include "ui/UAlertUtils.h"

namespace {
log4cpp::Category* gPrintBottleneckLog = &log4cpp::Category::getInstance("UPrintBottleneck");

constexpr ResIDT kAlertOneButton = 10000;
constexpr ResIDT kAlertIcon = 128;
constexpr ResIDT kPageTextTraits = 140;

void ShowNotAvailable() {
  Str255 text;
  GetIndString(text, UPrintBottleneck::kPrintStrings, UPrintBottleneck::kPrintingNotAvailable);
  UAlertUtils::ShowAlert(kAlertOneButton, 0, text, kAlertIcon, -1);
}

}  // namespace

// The three panes and the short are ignored; the call only logs at debug and shows the alert.
void UPrintBottleneck::DoPrint(LPane*, LPane*, LPane*, short) {
  gPrintBottleneckLog->debug("DoPrint");
  ShowNotAvailable();
}

void UPrintBottleneck::PrintDecodedPacketVector(const std::vector<CPacket>&) { ShowNotAvailable(); }

LView* UPrintBottleneck::CreatePlaceholderOccupantView(LView* inSuperView) {
  SPaneInfo pane{};
  pane.paneID = FOUR_CHAR_CODE("MSTR");
  pane.width = 500;
  pane.height = 500;
  pane.visible = true;
  pane.enabled = true;
  // The view is bound on all four sides, so it follows its super view's size. RemovePartialRows
  // treats the vertical scroll unit of 12 as the row height.
  pane.bindings = SBooleanRect{true, true, true, true};
  pane.superView = inSuperView;
  SViewInfo view{};
  view.imageSize = SDimension32{500, 500};
  view.scrollPos = SPoint32{0, 0};
  view.scrollUnit = SPoint32{1, 12};
  view.reconcileOverhang = true;
  return new LView(pane, view);
}

void UPrintBottleneck::RemovePartialRows(const LPane* inPane, LPlaceHolder* inHolder) {
  const auto* view = dynamic_cast<const LView*>(inPane);
  if (view == nullptr || inHolder == nullptr) {
    return;
  }
  SPoint32 unit;
  view->GetScrollUnit(unit);
  SDimension16 frame;
  inHolder->GetFrameSize(frame);
  // This guard must come before the modulo, since a unit of 0 would divide by zero. Example: a
  // frame 100 high with unit 12 leaves 4, so the holder shrinks to 96, which is eight whole rows.
  if (unit.v <= 0) {
    return;
  }
  const SInt32 partial = frame.height % unit.v;
  if (partial > 0) {
    inHolder->ResizeFrameBy(0, SInt16(-partial), false);
  }
}

void UPrintBottleneck::AddTextViewOnPageBoundary(LView* inContainer, std::string inText,
                                                 const SDimension16& inMasterFrameSize, long& ioNextStart) {
  ThrowIfNull_(inContainer);
  SDimension32 container;
  inContainer->GetImageSize(container);
  SPaneInfo pane{};
  pane.paneID = FOUR_CHAR_CODE("TEXT");
  pane.width = SInt16(container.width);
  pane.height = inMasterFrameSize.height;
  pane.visible = true;
  pane.enabled = true;
  pane.bindings = SBooleanRect{true, false, true, false};
  pane.left = 0;
  pane.top = SInt32(ioNextStart);
  pane.superView = inContainer;
  SViewInfo view{};
  view.imageSize = SDimension32{container.width, inMasterFrameSize.height};
  view.scrollUnit = SPoint32{1, 12};
  view.reconcileOverhang = true;
  auto* text = new LTextEditView(pane, view, textAttr_WordWrap, kPageTextTraits);
  text->SetTextTraitsID(kPageTextTraits);
  text->SetTextPtr(inText.data(), SInt32(inText.size()));

  SDimension32 textImage;
  // The image size is read after the text is set, so it is the word-wrapped height.
  text->GetImageSize(textImage);
  const SInt32 page = inMasterFrameSize.height;
  // Pages round up. A page of 700 and text 1500 high give 3 pages and a height of 2100, and the
  // next start moves on by 2101, leaving one pixel between views. A page height of 0 or less gives
  // height 0.
  SInt32 pages = page > 0 ? textImage.height / page : 0;
  if (page > 0 && textImage.height % page != 0) {
    ++pages;
  }
  const SInt32 height = pages * page;
  // The container's image is made to end at this view, so a start below the previous one would
  // shrink the container and cut off earlier views.
  inContainer->ResizeImageTo(container.width, SInt32(ioNextStart) + height, false);
  text->ResizeFrameTo(SInt16(textImage.width), SInt16(height), false);
  ioNextStart += height + 1;
}
