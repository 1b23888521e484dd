/*
 * Lays out a filter's condition tree as a grid of fixed-size boxes in image coordinates, draws
 * them with their connecting lines and start and end markers, and turns clicks into selection and
 * edit broadcasts. RebuildNodeTree walks the tree depth first through BuildNodeTree and fills
 * mBoxes in preorder with each box's parent index and image position. It also grows the image to
 * fit. Drawing, hit testing and selection then read only mBoxes, so the tree must be rebuilt after
 * any change to its shape, while a change that keeps the shape needs only a Refresh. The selection
 * is an index into mBoxes and is carried across a rebuild by node pointer. The box size is shared
 * with later views through a static default.
 */
#include "filters/ui/CAdvancedFilterView.h"

#include <algorithm>
#include <cstring>

#include "filters/CFilter.h"
#include "filters/CFilterNode.h"
#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/Appearance.h"
#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/LStream.h"
#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UEnvironment.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/quickdraw/Icons.h"
#include "platform/quickdraw/Quickdraw.h"
#include "platform/resources/Resources.h"
#include "ui/UKitchenSink.h"

namespace {

// The root box starts to the right of the start icon (x 10 to 26) and its arrow, which DrawSelf
// draws up to the root's left edge.
constexpr long kRootLeft = 46;
constexpr long kRootTop = 10;
constexpr long kGap = 10;
// The classic QuickDraw ForeColor codes for red, used for inverted nodes, and for black.
constexpr SInt16 kRed = 205;
constexpr SInt16 kBlack = 33;

// Maps a node type to its item in STR# kLabelStrings. Item 1 is the prefix DrawNode puts before
// the kind of an inverted node, and any unknown type gets item 10.
SInt16 LabelItem(UInt8 inType) {
  switch (inType) {
    case CFilterNode::kNodeType_Value: return 2;
    case CFilterNode::kNodeType_Address: return 3;
    case CFilterNode::kNodeType_Port: return 4;
    case CFilterNode::kNodeType_Protocol: return 5;
    case CFilterNode::kNodeType_Error: return 6;
    case CFilterNode::kNodeType_String: return 7;
    case CFilterNode::kNodeType_Length: return 8;
    case CFilterNode::kNodeType_Plugin: return 9;
    default: return 10;
  }
}

// Centres horizontally only; the caller chooses the baseline. Example: a rect from 20 to 120 and
// text 40 wide start the pen at 20 + (100 - 40) / 2 = 50. Text wider than the rect starts left of
// it.
void DrawCentred(const unsigned char* inText, const Rect& inRect, SInt16 inBaseline) {
  const SInt16 width = StringWidth(inText);
  MoveTo(SInt16(inRect.left + (inRect.right - inRect.left - width) / 2), inBaseline);
  DrawString(inText);
}

}  // namespace

// SetBoxSize writes this, so a view made later opens with the size chosen last; 1 means large
// boxes.
UInt8 CAdvancedFilterView::sDefaultSize = 1;

CAdvancedFilterView::CAdvancedFilterView(LStream* inStream) : LView(inStream) {
  *inStream >> mTextTraitsID;
  // Any default other than 1 gives small boxes.
  SetSize(sDefaultSize == 1 ? 1 : 2);
  // Checked once here; ApplyForeAndBackColors reads the flag on every redraw.
  mThemeBackground = UEnvironment::HasFeature(env_HasAppearance);
}

CAdvancedFilterView::~CAdvancedFilterView() = default;

void CAdvancedFilterView::SetSize(UInt8 inSize) {
  mBoxWidth = inSize == 1 ? 100 : 60;
  mBoxHeight = inSize == 1 ? 30 : 20;
}

void CAdvancedFilterView::SetContext(CFilter* inFilter) {
  mFilter = inFilter;
  RebuildNodeTree(true);
}

void CAdvancedFilterView::RebuildNodeTree(bool inRefresh) {
  // The selected node is remembered by pointer before the boxes are cleared; BuildNodeTree sets
  // mSelection again when it meets that node, and a node no longer in the tree leaves nothing
  // selected. The extents restart at zero so the image can shrink as well as grow.
  mReselectNode = GetSelectedFilterNode();
  mSelection = -1;
  mImageBottom = 0;
  mImageRight = 0;
  mBoxes.clear();
  if (mFilter != nullptr && mFilter->GetRootNode() != nullptr) {
    SPoint32 point{kRootLeft, kRootTop};
    BuildNodeTree(mFilter->GetRootNode(), point, -1);
  }
  AdjustImageSize(false);
  if (inRefresh) Refresh();
}

// ioPoint is shared by reference across the whole walk, so after an AND subtree it holds the
// lowest row that subtree used. Trace with large boxes: root A at (46, 10); its and-node B at (46
// + 100 + 10, 10) = (156, 10); B's or-node C at (156, 50); then A's or-node D goes to (46, 50 +
// 40) = (46, 90), below C rather than on top of it. A null node adds no box and returns -1.
long CAdvancedFilterView::BuildNodeTree(CFilterNode* inNode, SPoint32& ioPoint, long inParentIndex) {
  if (inNode == nullptr) return -1;
  const SPoint32 start = ioPoint;
  const long index = long(mBoxes.size());
  mBoxes.push_back(SNodeBox{inNode, inParentIndex, start.h, start.v});
  if (inNode == mReselectNode) mSelection = index;
  mImageBottom = std::max(mImageBottom, long(ioPoint.v) + mBoxHeight);
  mImageRight = std::max(mImageRight, long(ioPoint.h) + mBoxWidth);
  if (inNode->GetAndNode() != nullptr) {
    ioPoint.h = SInt32(start.h + mBoxWidth + kGap);
    BuildNodeTree(inNode->GetAndNode(), ioPoint, index);
  }
  if (inNode->GetOrNode() != nullptr) {
    // Below every row the AND branch used.
    ioPoint.h = start.h;
    ioPoint.v = SInt32(ioPoint.v + mBoxHeight + kGap);
    BuildNodeTree(inNode->GetOrNode(), ioPoint, index);
  }
  return index;
}

void CAdvancedFilterView::SetBoxSize(UInt8 inSize) {
  if (inSize != 1 && inSize != 2) {
    SignalText_("CAdvancedFilterView::SetBoxSize - invalid size!");
    return;
  }
  SetSize(inSize);
  sDefaultSize = inSize;
  RebuildNodeTree(true);
}

// Derived from the height because SetSize is the only writer of the box size and gives 20 only to
// small boxes.
UInt8 CAdvancedFilterView::GetBoxSize() const { return mBoxHeight == 20 ? 2 : 1; }

CFilterNode* CAdvancedFilterView::GetSelectedFilterNode() const {
  if (mSelection < 0 || mSelection >= long(mBoxes.size())) return nullptr;
  return mBoxes[size_t(mSelection)].node;
}

// The return value comes from the box's image rect, but outRect is filled even for a box outside
// the frame, so a caller that draws only visible boxes must test the result. An index out of range
// leaves outRect untouched.
bool CAdvancedFilterView::NodeIndexToLocalRect(long inIndex, Rect& outRect) {
  if (inIndex < 0 || inIndex >= long(mBoxes.size())) return false;
  FocusDraw();
  const SNodeBox& box = mBoxes[size_t(inIndex)];
  const bool visible = ImageRectIntersectsFrame(SInt32(box.h), SInt32(box.v), SInt32(box.h + mBoxWidth),
                                                SInt32(box.v + mBoxHeight));
  Point topLeft;
  ImageToLocalPoint(SPoint32{SInt32(box.h), SInt32(box.v)}, topLeft);
  outRect.left = topLeft.h;
  outRect.top = topLeft.v;
  outRect.right = SInt16(topLeft.h + mBoxWidth);
  outRect.bottom = SInt16(topLeft.v + mBoxHeight);
  return visible;
}

long CAdvancedFilterView::GetNodeHitBy(SPoint32 inPoint) const {
  for (size_t i = 0; i < mBoxes.size(); ++i) {
    const SNodeBox& box = mBoxes[i];
    // Boxes lie kGap apart, so even with inclusive edges at most one box matches a point.
    if (box.h <= inPoint.h && inPoint.h <= box.h + mBoxWidth && box.v <= inPoint.v && inPoint.v <= box.v + mBoxHeight) {
      return long(i);
    }
  }
  return -1;
}

// Returning false hands every click to DefaultClickNode; an override can claim a click by
// returning true.
bool CAdvancedFilterView::ClickNode(long, const SMouseDownEvent&) { return false; }

void CAdvancedFilterView::AdjustImageSize(bool inRefresh) {
  // DrawSelf puts the end arrow's tip at image.height - 16 and its 16-pixel icon below it, so the
  // 22-pixel bottom margin holds both: tip at mImageBottom + 6, icon down to mImageBottom + 22.
  // The end line sits 10 pixels inside the right margin.
  ResizeImageTo(SInt32(mImageRight + 20), SInt32(mImageBottom + 22), inRefresh);
}

SInt16 CAdvancedFilterView::FirstRowMiddle() const {
  Point local;
  // In image coordinates the first row's middle is kRootTop plus half a box: 10 + 15 = 25 for
  // large boxes, 10 + 10 = 20 for small.
  ImageToLocalPoint(SPoint32{0, SInt32(mBoxHeight / 2 + kRootTop)}, local);
  return local.v;
}

void CAdvancedFilterView::ApplyForeAndBackColors() const {
  UTextTraits::SetPortTextTraits(mTextTraitsID);
  if (mThemeBackground) {
    Rect frame;
    CalcLocalFrameRect(frame);
    SInt16 depth = 32;
    bool colour = true;
    // The theme brush is set for the depth and colour capability of the device that shows the
    // frame.
    UKitchenSink::GetDeviceInfo(frame, depth, colour);
    SetThemeBackground(kThemeBrushListViewBackground, depth, colour);
  } else {
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(&white);
  }
}

void CAdvancedFilterView::DrawSelf() {
  StColorPenState::Normalize();
  StTextState::Normalize();
  ApplyForeAndBackColors();
  Rect frame;
  CalcLocalFrameRect(frame);
  EraseRect(&frame);

  // DrawNode calls NodeIndexToLocalRect for the parent, which refocuses, so FocusDraw is called
  // again after the loop before the markers are drawn.
  for (size_t i = 0; i < mBoxes.size(); ++i) {
    Rect r;
    NodeIndexToLocalRect(long(i), r);
    DrawNode(long(i), r, long(i) == mSelection);
  }
  FocusDraw();

  const SInt16 y = FirstRowMiddle();
  // A 16-pixel start icon at x 10 to 26, centred on the first row.
  Rect icon{SInt16(y - 8), 10, SInt16(y + 8), 26};
  PlotIconID(&icon, kAlignNone, kTransformNone, kStartIconID);
  if (mBoxes.empty()) return;
  ForeColor(kBlack);
  Rect root;
  NodeIndexToLocalRect(0, root);
  FocusDraw();
  // A line from the icon to the root's left edge, with a small arrowhead whose tip is at x 36.
  MoveTo(26, y);
  LineTo(root.left, y);
  MoveTo(36, y);
  LineTo(33, SInt16(y - 3));
  MoveTo(36, y);
  LineTo(33, SInt16(y + 3));

  SDimension32 image;
  GetImageSize(image);
  Point end;
  // The end point sits 10 pixels inside the image's right edge and 16 above its bottom; each row's
  // line from DrawNode ends on this x.
  ImageToLocalPoint(SPoint32{image.width - 10, image.height - 16}, end);
  MoveTo(end.h, y);
  LineTo(end.h, end.v);
  MoveTo(end.h, end.v);
  LineTo(SInt16(end.h - 3), SInt16(end.v - 3));
  MoveTo(end.h, end.v);
  LineTo(SInt16(end.h + 3), SInt16(end.v - 3));
  Rect endIcon{end.v, SInt16(end.h - 8), SInt16(end.v + 16), SInt16(end.h + 8)};
  PlotIconID(&endIcon, kAlignNone, kTransformNone, kEndIconID);
}

void CAdvancedFilterView::DrawNode(long inIndex, const Rect& inLocalRect, bool inSelected) {
  StColorPenState::Normalize();
  StTextState::Normalize();
  ApplyForeAndBackColors();
  const Rect& r = inLocalRect;
  EraseRect(&r);
  // The selected box is inverted before framing and text so that both are drawn over the
  // highlight.
  if (inSelected) UKitchenSink::InvertSelected(r, IsActive());
  ForeColor(kBlack);
  FrameRect(&r);
  if (inIndex < 0 || inIndex >= long(mBoxes.size())) return;
  const SNodeBox& box = mBoxes[size_t(inIndex)];
  CFilterNode* node = box.node;
  if (node == nullptr) return;

  Str255 label;
  label[0] = 0;
  // Only large boxes have room for the inverted prefix; small boxes show inversion by the red
  // colour alone.
  if (mBoxHeight == 30 && node->GetInverted()) GetIndString(label, kLabelStrings, 1);
  Str255 kind;
  GetIndString(kind, kLabelStrings, LabelItem(node->GetType()));
  // The kind is cut so the joined Pascal string stays within 255 characters.
  const UInt8 room = UInt8(std::min<int>(kind[0], 255 - label[0]));
  std::memcpy(label + 1 + label[0], kind + 1, room);
  label[0] = UInt8(label[0] + room);

  if (node->GetInverted()) ForeColor(kRed);
  const SInt16 width = SInt16(r.right - r.left);
  if (mBoxHeight == 30) {
    DrawCentred(label, r, SInt16(r.top + 12));
    char text[256] = "";
    node->GetShortDescriptor(text);
    Str255 descriptor;
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    descriptor[0] = UInt8(n);
    std::memcpy(descriptor + 1, text, n);
    TruncString(SInt16(width - 4), descriptor, truncMiddle);
    DrawCentred(descriptor, r, SInt16(r.top + 24));
  } else {
    const SInt16 height = SInt16(r.bottom - r.top);
    // Small boxes get one line of text. Example: height 20 gives a baseline at bottom - (11 / 2) -
    // 2 = bottom - 7.
    DrawCentred(label, r, SInt16(r.bottom - (height - 9) / 2 - 2));
  }
  ForeColor(kBlack);

  // A parent above this box means an or-link, drawn as a bracket 5 pixels left of both boxes at
  // their half height. A parent to the left means an and-link, drawn as a straight line between
  // their middles.
  if (box.parentIndex != -1) {
    Rect p;
    NodeIndexToLocalRect(box.parentIndex, p);
    FocusDraw();
    if (p.top < r.top) {
      const SInt16 half = SInt16((p.bottom - p.top) / 2);
      MoveTo(r.left, SInt16(r.top + half));
      LineTo(SInt16(r.left - 5), SInt16(r.top + half));
      LineTo(SInt16(r.left - 5), SInt16(p.top + half));
      LineTo(r.left, SInt16(p.top + half));
    } else if (p.right < r.left) {
      const SInt16 m = SInt16(p.top + (p.bottom - p.top) / 2);
      MoveTo(p.right, m);
      LineTo(r.left, m);
    }
  }
  // A box with no and-node ends its row, so a line runs from its right side to the end line,
  // unless the box already reaches past the frame's right edge.
  if (node->GetAndNode() == nullptr) {
    Rect frame;
    CalcLocalFrameRect(frame);
    if (r.right < frame.right) {
      SDimension32 image;
      GetImageSize(image);
      Point edge;
      ImageToLocalPoint(SPoint32{image.width, 0}, edge);
      const SInt16 middle = SInt16(r.top + (r.bottom - r.top) / 2);
      MoveTo(r.right, middle);
      LineTo(SInt16(edge.h - 10), middle);
    }
  }
}

void CAdvancedFilterView::ClickSelf(const SMouseDownEvent& inMouseDown) {
  FocusDraw();
  // Taking the target on any click, hit or miss, routes later commands to this view.
  SwitchTarget(this);
  SPoint32 image;
  LocalToImagePoint(inMouseDown.whereLocal, image);
  const long index = GetNodeHitBy(image);
  if (index < 0) {
    SelectNode(-1);
    return;
  }
  // A click on empty space clears the selection; a click on a box goes to ClickNode first.
  if (!ClickNode(index, inMouseDown)) DefaultClickNode(index, inMouseDown);
}

void CAdvancedFilterView::DefaultClickNode(long inIndex, const SMouseDownEvent&) {
  if (GetClickCount() > 1) {
    // A third click must not count as another double click.
    SetLastPaneClicked(nullptr);
    if (inIndex >= 0 && inIndex < long(mBoxes.size())) BroadcastMessage(kMsg_EditFilterNode, mBoxes[size_t(inIndex)].node);
    return;
  }
  long index = inIndex;
  // While the button is held, the selection follows the box under the mouse, and dragging off
  // every box selects nothing (-1).
  do {
    SelectNode(index);
    Point mouse;
    GetMouse(&mouse);
    SPoint32 image;
    LocalToImagePoint(mouse, image);
    index = GetNodeHitBy(image);
  } while (StillDown());
}

void CAdvancedFilterView::SelectNode(long inIndex) {
  // Reselecting the current index does nothing and sends no broadcast. Only the old and new boxes
  // are redrawn, and each only if it is visible. Listeners then get kMsg_FilterNodeSelected with
  // the node, or nullptr when nothing is selected.
  if (inIndex == mSelection) return;
  Rect r;
  const long old = mSelection;
  mSelection = inIndex;
  if (NodeIndexToLocalRect(old, r)) DrawNode(old, r, false);
  if (NodeIndexToLocalRect(mSelection, r)) DrawNode(mSelection, r, true);
  BroadcastMessage(kMsg_FilterNodeSelected, GetSelectedFilterNode());
}
