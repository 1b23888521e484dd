// The list of the plug-in settings dialog: one row per loaded plug-in, in byte order of
// the names, each row carrying the plug-in's controls: its enabled box, a box per
// supported action (packet-list column, notifications) and the highest severity its
// notifications may carry. Nothing reaches the plug-ins before UpdatePluginsFromList.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/powerplant/LComparator.h"
#include "platform/powerplant/LListener.h"
#include "ui/CTableView.h"

class IPlugin;
class LControl;

// One row: the plug-in and the index of its controls record.
struct SPluginListItem {
  IPlugin* f_pPlugin = nullptr;
  UInt16 fControlsIndex = 0;
};

// Orders rows by plug-in name, byte by byte as unsigned bytes (upper case first).
class CPluginListComparator : public LComparator {
 public:
  SInt32 Compare(const void* inItem1, const void* inItem2, UInt32 inSize1, UInt32 inSize2) const override;
  bool IsEqualTo(const void* inItem1, const void* inItem2, UInt32 inSize1, UInt32 inSize2) const override;
  std::unique_ptr<LComparator> Clone() const override { return std::make_unique<CPluginListComparator>(); }
  static CPluginListComparator* GetComparator();
};

// Orders IPlugin* items by how closely each plug-in's protocols match a target protocol:
// the deeper the first of its Tierkeys met walking up from the target, the earlier. With
// no target (0) the order is that of the objects' addresses.
class CPluginComparator : public LComparator {
 public:
  SInt32 Compare(const void* inItem1, const void* inItem2, UInt32 inSize1, UInt32 inSize2) const override;
  bool IsEqualTo(const void* inItem1, const void* inItem2, UInt32 inSize1, UInt32 inSize2) const override;
  std::unique_ptr<LComparator> Clone() const override;
  void SetTargetTierkey(UInt16 inTierkey) { mTargetTierkey = inTierkey; }
  UInt16 GetTargetTierkey() const { return mTargetTierkey; }

 private:
  // The depth of the plug-in's closest match for the target, 0 when none.
  UInt16 MatchDepth(const IPlugin* inPlugin) const;

  UInt16 mTargetTierkey = 0;
};

class CPluginListView : public CTableView, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("PlgV");
  static constexpr MessageT msg_SelectionChanged = FOUR_CHAR_CODE("SelC");
  // The value message of row r's checkboxes (r from 0).
  static constexpr MessageT kFirstRowMessage = 15001;
  static constexpr MessageT kLastRowMessage = 15100;
  // Where each row's controls sit, from the row's left edge.
  static constexpr SInt16 kEnabledLeft = 16;
  static constexpr SInt16 kColumnLeft = 62;
  static constexpr SInt16 kNotifyLeft = 107;
  static constexpr SInt16 kSeverityLeft = 144;
  static constexpr SInt16 kNameLeft = 244;
  static constexpr SInt16 kHiliteLeft = 240;
  static constexpr ResIDT kSeverityMenuID = 7300;
  static constexpr ResIDT kSeverityTextTraitsID = 5001;

  // The controls of one row; a control the plug-in has no use for is null.
  struct SRowControls {
    LControl* enabled = nullptr;
    LControl* column = nullptr;
    LControl* notify = nullptr;
    LControl* severity = nullptr;
  };

  // Reads what a table view reads; the rows are kept sorted by name.
  explicit CPluginListView(LStream* inStream);
  ~CPluginListView() override;

  void AddPlugin(const IPlugin* inPlugin);
  void CreateControls();
  // Writes every row's control values to its plug-in.
  void UpdatePluginsFromList();

  void DrawTableRow(long inRow, const Rect& inRowRect, UInt8 inSelected,
                    const std::vector<CTableHeader::ColumnInfo>& inColumns, ITableRenderer* inRenderer) override;
  bool GetLocalHiliteRect(SInt32 inRow, Rect& outRect) const override;
  void SelectionChanged() override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;

  // The row's item and controls; false when the row has either missing.
  bool GetRow(long inRow, SPluginListItem& outItem, SRowControls& outControls) const;
  // The severity a popup value stands for, and back: item n is severity n - 1.
  static UInt8 PopupValueToSeverity(SInt32 inValue);
  static SInt32 SeverityToPopupValue(UInt8 inSeverity);

 private:
  std::vector<SRowControls> mPluginControls;
};
