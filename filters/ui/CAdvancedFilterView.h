// The condition tree of one filter drawn as boxes: a node's and-node to its right on the
// same row, its or-node below it in the same column, a start marker pointing into the
// root and a line from the last box of every row down to an end marker. The view selects
// and opens nodes ("SelC", "edFl"); the filter dialog makes every change of the tree.
#pragma once

#include <vector>

#include "platform/powerplant/LBroadcaster.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LView.h"

class CFilter;
class CFilterNode;

constexpr MessageT kMsg_FilterNodeSelected = 'SelC';
constexpr MessageT kMsg_EditFilterNode = 'edFl';

struct SNodeBox {
  CFilterNode* node;
  long parentIndex;  // -1 for the root
  long h;
  long v;
};

class CAdvancedFilterView : public LView, public LBroadcaster, public LCommander {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("AFVw");
  static constexpr ResIDT kLabelStrings = 7100;
  static constexpr ResIDT kStartIconID = 6001;
  static constexpr ResIDT kEndIconID = 6003;

  // The view records, then s16 text traits ID.
  explicit CAdvancedFilterView(LStream* inStream);
  ~CAdvancedFilterView() override;

  virtual void SetContext(CFilter* inFilter);
  virtual void RebuildNodeTree(bool inRefresh);
  // 1: large boxes (100 × 30), 2: small (60 × 20); later views start with the same size.
  virtual void SetBoxSize(UInt8 inSize);
  virtual UInt8 GetBoxSize() const;
  virtual CFilterNode* GetSelectedFilterNode() const;
  virtual void DrawNode(long inIndex, const Rect& inLocalRect, bool inSelected);
  virtual void SelectNode(long inIndex);
  // True when the box meets the frame; out is the box in local coordinates.
  virtual bool NodeIndexToLocalRect(long inIndex, Rect& outRect);
  virtual bool ClickNode(long inIndex, const SMouseDownEvent& inMouseDown);
  // Edges inclusive; -1 when no box contains the image point.
  virtual long GetNodeHitBy(SPoint32 inPoint) const;
  virtual void AdjustImageSize(bool inRefresh);

  void DefaultClickNode(long inIndex, const SMouseDownEvent& inMouseDown);
  const std::vector<SNodeBox>& GetBoxes() const { return mBoxes; }
  long GetSelection() const { return mSelection; }
  SInt16 GetBoxWidth() const { return mBoxWidth; }
  SInt16 GetBoxHeight() const { return mBoxHeight; }
  static UInt8 GetDefaultSize() { return sDefaultSize; }
  static void SetDefaultSize(UInt8 inSize) { sDefaultSize = inSize; }

  void ApplyForeAndBackColors() const override;

 protected:
  void DrawSelf() override;
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  virtual long BuildNodeTree(CFilterNode* inNode, SPoint32& ioPoint, long inParentIndex);

 private:
  void SetSize(UInt8 inSize);
  // The local vertical middle of the first row.
  SInt16 FirstRowMiddle() const;

  CFilter* mFilter = nullptr;
  std::vector<SNodeBox> mBoxes;
  long mSelection = -1;
  SInt16 mBoxWidth = 100;
  SInt16 mBoxHeight = 30;
  CFilterNode* mReselectNode = nullptr;
  long mImageBottom = 0;
  long mImageRight = 0;
  SInt16 mTextTraitsID = 0;
  bool mThemeBackground = false;

  static UInt8 sDefaultSize;
};
