/*
 * Wraps a Data Browser list view that is used only for its header. MakeMacControl creates the
 * browser, stores the header in a map under an integer key kept as the control's reference value,
 * and installs the shared notification callback. NotificationCallback finds the header by that key
 * and turns browser notifications into 'Thed' and 'Sort' broadcasts. AlignControlRect moves and
 * widens the control to follow the table's horizontal scroll. StClipToFrame keeps every draw,
 * click, show and activation inside the pane's frame, and mSortProperty and mSortOrder hold the
 * last known sort so only changes are broadcast.
 */
#include "ui/CTableHeader.h"

#include <map>
#include <numeric>
#include <stdexcept>

#include "foundation/CCFMutableString.h"
#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/UDebugging.h"
#include "ui/UKitchenSink.h"

namespace {
log4cpp::Category* gTableHeaderLog = &log4cpp::Category::getInstance("CTableHeader");

// Live headers by the key their control carries as reference value.
std::map<SInt32, CTableHeader*>& Headers() {
  // A function-local static, so the map exists before the first header registers, whatever order
  // statics are initialised in.
  static std::map<SInt32, CTableHeader*> headers;
  return headers;
}
// Keys start at 1 because a key of 0 marks a header that is not registered.
SInt32 gNextKey = 1;

// The process's one callback set: only the notifications are the header's.
const DataBrowserCallbacks& Callbacks() {
  // Built once on the first call; every header's browser gets this same struct.
  static const DataBrowserCallbacks callbacks = [] {
    DataBrowserCallbacks c;
    // Init sets the struct's version and leaves the other callbacks unset before the notification
    // callback is filled in.
    InitDataBrowserCallbacks(&c);
    c.u.v1.itemNotificationCallback = NewDataBrowserItemNotificationUPP(&CTableHeader::NotificationCallback);
    return c;
  }();
  return callbacks;
}

void ThrowIfError(OSStatus inStatus, const char* inFunction, long inLine) {
  // Any status other than noErr becomes an exception that carries the status, the function and the
  // line.
  if (inStatus != noErr) ULog4Cpp::Throw(inStatus, inFunction, "CTableHeader", inLine);
}
}  // namespace

CTableHeader::CTableHeader(LStream* inStream) : CControlPane(inStream) {}

CTableHeader::CTableHeader(const SPaneInfo& inPaneInfo) : CControlPane(inPaneInfo) {}

CTableHeader::~CTableHeader() {
  // Removing the entry means a later notification for this control finds no header rather than a
  // destroyed one.
  if (mReferenceKey != 0) Headers().erase(mReferenceKey);
}

ControlRef CTableHeader::MakeMacControl() {
  gTableHeaderLog->debug("CTableHeader::MakeMacControl()");
  WindowRef window = GetMacWindow();
  Rect bounds;
  if (!CalcLocalFrameRect(bounds)) throw std::runtime_error("cannot calculate frame for data browser control");
  // Short frames are raised to 18 pixels before the control is created.
  HackDataBrowserBounds(bounds);
  ControlRef control = nullptr;
  ThrowIfError(CreateDataBrowserControl(window, &bounds, kDataBrowserListView, &control), __func__, __LINE__);
  if (control == nullptr) ULog4Cpp::ThrowNull("control", __func__, "CTableHeader", __LINE__);
  // From here on, any failure disposes the control before rethrowing, so a half-set-up browser is
  // never returned.
  try {
    HideControl(control);
    ThrowIfError(SetDataBrowserHasScrollBars(control, false, false), __func__, __LINE__);
    // A header keeps its key if its control is made again.
    if (mReferenceKey == 0) {
      mReferenceKey = gNextKey++;
      Headers()[mReferenceKey] = this;
    }
    SetControlReference(control, mReferenceKey);
    // Turns off the frame and focus ring the browser would draw around itself.
    const Boolean frame = false;
    ThrowIfError(SetControlData(control, kControlEntireControl, kControlDataBrowserIncludesFrameAndFocusTag,
                                sizeof frame, &frame),
                 __func__, __LINE__);
    // The browser's own sort state is the starting point: only a change is a 'Sort'.
    DataBrowserPropertyID property = 0;
    DataBrowserSortOrder order = 0;
    // Reads the browser's initial sort state into the members, so the first notification compares
    // against real values.
    ThrowIfError(GetDataBrowserSortProperty(control, &property), __func__, __LINE__);
    ThrowIfError(GetDataBrowserSortOrder(control, &order), __func__, __LINE__);
    mSortProperty = property;
    mSortOrder = order;
    // Installed last, after the key is set, so any notification can already find this header.
    ThrowIfError(SetDataBrowserCallbacks(control, &Callbacks()), __func__, __LINE__);
  } catch (...) {
    DisposeControl(control);
    throw;
  }
  return control;
}

void CTableHeader::HackDataBrowserBounds(Rect& ioRect) {
  // Example: top 100 and bottom 110 become bottom 118; a rect already 18 or more pixels high is
  // left unchanged.
  if (ioRect.bottom < ioRect.top + 18) ioRect.bottom = SInt16(ioRect.top + 18);
}

void CTableHeader::AlignControlRect() {
  ControlRef control = GetMacControl();
  if (control == nullptr) return;
  Rect bounds;
  // A pane without a port frame has its control parked at the far top-left of coordinate space,
  // still at the pane's size.
  if (!CalcPortFrameRect(bounds)) {
    SDimension16 size;
    GetFrameSize(size);
    bounds = Rect{-32768, -32768, SInt16(-32768 + size.height), SInt16(-32768 + size.width)};
  }
  // Example: frame left 0 and right 300 with mImageLeft 100 give left -100 and right 400. The
  // scrolled-out columns sit left of the frame, and the right edge keeps up with the visible
  // columns.
  bounds.left = SInt16(bounds.left - mImageLeft);
  bounds.right = SInt16(bounds.right + mImageLeft);
  UInt32 columns = 0;
  // With more than one column the right edge is pushed 5000 pixels further, capped at 32767 so the
  // SInt16 cannot wrap. Example: 400 becomes 5400.
  GetDataBrowserTableViewColumnCount(control, &columns);
  // The columns right of the frame stay part of the control while the table scrolls.
  if (columns > 1) bounds.right = SInt16(std::min(bounds.right + 5000, 32767));
  HackDataBrowserBounds(bounds);
  SetControlBounds(control, &bounds);
}

// Focuses the header and limits the port's clip to its frame for the scope.
class CTableHeader::StClipToFrame {
 public:
  // Focusing first makes the port and clip the header's, so the clip saved here is the one the
  // destructor restores.
  explicit StClipToFrame(CTableHeader& inHeader) {
    inHeader.FocusDraw();
    Rect frame;
    // A pane without a port frame gets an empty clip, so nothing draws in the scope.
    if (!inHeader.CalcPortFrameRect(frame)) frame = Rect{0, 0, 0, 0};
    GetClip(mSaved);
    RgnHandle limit = NewRgn();
    RectRgn(limit, &frame);
    // Intersecting with the saved clip keeps any clipping that is already in force.
    SectRgn(limit, mSaved, limit);
    SetClip(limit);
    DisposeRgn(limit);
  }
  ~StClipToFrame() {
    SetClip(mSaved);
    DisposeRgn(mSaved);
  }
  StClipToFrame(const StClipToFrame&) = delete;
  StClipToFrame& operator=(const StClipToFrame&) = delete;

 private:
  // Allocated before the constructor body runs, because GetClip copies into an existing region.
  RgnHandle mSaved = NewRgn();
};

void CTableHeader::DrawSelf() {
  StClipToFrame clip(*this);
  CControlPane::DrawSelf();
}

void CTableHeader::ClickSelf(const SMouseDownEvent& inMouseDown) {
  gTableHeaderLog->debug("CTableHeader::ClickSelf()");
  StClipToFrame clip(*this);
  if (ControlRef control = GetMacControl()) {
    // The browser tracks the click itself, and the clip keeps its pressed-header feedback inside
    // the frame.
    HandleControlClick(control, inMouseDown.wherePort, inMouseDown.macEvent.modifiers, nullptr);
  }
}

void CTableHeader::ShowSelf() {
  StClipToFrame clip(*this);
  CControlPane::ShowSelf();
}

void CTableHeader::ActivateSelf() {
  StClipToFrame clip(*this);
  CControlPane::ActivateSelf();
}

void CTableHeader::DeactivateSelf() {
  StClipToFrame clip(*this);
  CControlPane::DeactivateSelf();
}

void CTableHeader::Refresh() {
  Rect exposed;
  if (!CalcPortExposedRect(exposed)) return;
  // Invalidates one extra pixel row below the exposed part.
  exposed.bottom = SInt16(exposed.bottom + 1);
  InvalPortRect(exposed);
}

void CTableHeader::AddColumn(UInt32 inPropertyID, const std::string& inTitle, UInt16 inWidth,
                             SInt16 inJustification, UInt16 inMinWidth, UInt16 inMaxWidth, UInt16 inTitleOffset,
                             UInt32 inPropertyFlags) {
  gTableHeaderLog->debug("CTableHeader::AddColumn() property=%u title=%s width=%u", unsigned(inPropertyID), inTitle.c_str(),
              unsigned(inWidth));
  ControlRef control = GetMacControl();
  if (control == nullptr) ULog4Cpp::ThrowNull("control", __func__, "CTableHeader", __LINE__);
  // Example: a minimum width of 0 becomes 10, and widths above 32767 come down to 32767.
  SInt32 minWidth = inMinWidth;
  SInt32 maxWidth = inMaxWidth;
  UKitchenSink::Pin(10, minWidth, 32767);
  UKitchenSink::Pin(10, maxWidth, 32767);

  // The title must stay alive until AddDataBrowserListViewColumn has read titleString below.
  CCFMutableString title(inTitle);
  DataBrowserListViewColumnDesc desc{};
  desc.propertyDesc.propertyID = inPropertyID;
  desc.propertyDesc.propertyType = kDataBrowserTextType;
  desc.propertyDesc.propertyFlags = inPropertyFlags;
  desc.headerBtnDesc.version = 0;
  desc.headerBtnDesc.minimumWidth = UInt16(minWidth);
  desc.headerBtnDesc.maximumWidth = UInt16(maxWidth);
  desc.headerBtnDesc.titleOffset = SInt16(inTitleOffset);
  desc.headerBtnDesc.titleString = title;
  desc.headerBtnDesc.initialOrder = 0;
  // Only the justification in the font style is applied; the other style fields keep the zeros
  // from the value initialisation above.
  desc.headerBtnDesc.btnFontStyle.flags = kControlUseJustMask;
  desc.headerBtnDesc.btnFontStyle.just = inJustification;
  desc.headerBtnDesc.btnContentInfo.contentType = kControlContentTextOnly;
  ThrowIfError(AddDataBrowserListViewColumn(control, &desc, kDataBrowserListViewAppendColumn), __func__, __LINE__);
  // The width is set by property ID after appending, because the column description carries no
  // width.
  ThrowIfError(SetDataBrowserTableViewNamedColumnWidth(control, inPropertyID, inWidth), __func__, __LINE__);
  // Realigns because a second column turns on the wide right edge.
  AlignControlRect();
}

void CTableHeader::RemoveColumn(UInt32 inPropertyID) {
  gTableHeaderLog->debug("CTableHeader::RemoveColumn() property=%u", unsigned(inPropertyID));
  ControlRef control = GetMacControl();
  if (control == nullptr) ULog4Cpp::ThrowNull("control", __func__, "CTableHeader", __LINE__);
  ThrowIfError(RemoveDataBrowserTableViewColumn(control, inPropertyID), __func__, __LINE__);
  AlignControlRect();
}

void CTableHeader::GetSortOrder(UInt32& outProperty, UInt16& outOrder) const {
  // With no control yet, both outputs stay 0.
  outProperty = 0;
  outOrder = 0;
  ControlRef control = GetMacControl();
  if (control == nullptr) return;
  DataBrowserSortOrder order = 0;
  DataBrowserPropertyID property = 0;
  ThrowIfError(GetDataBrowserSortOrder(control, &order), __func__, __LINE__);
  ThrowIfError(GetDataBrowserSortProperty(control, &property), __func__, __LINE__);
  outProperty = property;
  outOrder = order;
}

void CTableHeader::SetSortOrder(UInt32 inProperty, UInt16 inOrder) {
  gTableHeaderLog->debug("CTableHeader::SetSortOrder() property=%u order=%u", unsigned(inProperty), unsigned(inOrder));
  ControlRef control = GetMacControl();
  if (control == nullptr) ULog4Cpp::ThrowNull("control", __func__, "CTableHeader", __LINE__);
  ThrowIfError(SetDataBrowserSortOrder(control, inOrder), __func__, __LINE__);
  ThrowIfError(SetDataBrowserSortProperty(control, inProperty), __func__, __LINE__);
  // Recording the state here means the next notification does not report this change as a 'Sort'.
  mSortProperty = inProperty;
  mSortOrder = inOrder;
}

std::vector<CTableHeader::ColumnInfo> CTableHeader::CreateColumnInfoVector() const {
  std::vector<ColumnInfo> columns;
  ControlRef control = GetMacControl();
  if (control == nullptr) return columns;
  UInt32 count = 0;
  ThrowIfError(GetDataBrowserTableViewColumnCount(control, &count), __func__, __LINE__);
  columns.reserve(count);
  // Index is the display position, while the width is looked up by property ID.
  for (UInt32 index = 0; index < count; ++index) {
    DataBrowserTableViewColumnID property = 0;
    UInt16 width = 0;
    ThrowIfError(GetDataBrowserTableViewColumnProperty(control, index, &property), __func__, __LINE__);
    ThrowIfError(GetDataBrowserTableViewNamedColumnWidth(control, property, &width), __func__, __LINE__);
    columns.emplace_back(property, width);
  }
  return columns;
}

UInt32 CTableHeader::GetTableImageWidth() const {
  UInt32 width = 0;
  // Sums all column widths; example: columns of 100 and 150 give 250. Returns 0 with no control.
  for (const ColumnInfo& column : CreateColumnInfoVector()) width += column.mWidth;
  return width;
}

void CTableHeader::ScrollImageTo(SInt32 inLeft, SInt32, bool inRefresh) {
  // mImageLeft feeds AlignControlRect, which shifts the control left by that amount.
  mImageLeft = inLeft;
  AlignControlRect();
  if (inRefresh) {
    FocusDraw();
    DrawSelf();
  }
}

void CTableHeader::NotificationCallback(ControlRef inBrowser, DataBrowserItemID, DataBrowserItemNotification inMessage) {
  try {
    // The reference value is the key set in MakeMacControl; an unknown key or a null entry drops
    // the notification.
    const auto found = Headers().find(GetControlReference(inBrowser));
    if (found == Headers().end() || found->second == nullptr) return;
    CTableHeader& header = *found->second;
    // A user state change is broadcast every time, and the sort check below runs for every
    // message, whatever its kind.
    if (inMessage == kDataBrowserUserStateChanged) header.BroadcastMessage(msg_ColumnsChanged, &header);
    UInt32 property = 0;
    UInt16 order = 0;
    header.GetSortOrder(property, order);
    // Compares against the last known state, so a sort set through SetSortOrder or already
    // reported broadcasts nothing.
    if (property != header.mSortProperty || order != header.mSortOrder) {
      header.mSortProperty = property;
      header.mSortOrder = order;
      header.BroadcastMessage(msg_SortChanged, &header);
    }
  }
  // Exceptions end here and are logged at error level instead of leaving the toolbox callback.
  SquelchExceptions_(*gTableHeaderLog, log4cpp::Priority::ERROR, "CTableHeader::NotificationCallback")
}
