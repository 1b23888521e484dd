// A pane that draws an icon: a colour icon ('cicn'), a black-and-white one ('ICON') or an
// icon family ('ICN#', with alignment, transform and label), or a grey placeholder when
// it has none. The setters store without redrawing.
#pragma once

#include "platform/ppgui/LPane.h"
#include "platform/quickdraw/Icons.h"

class CIconPane : public LPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("IcnP");
  static constexpr UInt32 kNoIcon = 0x7FFF;

  CIconPane();
  CIconPane(const SPaneInfo& inPaneInfo, UInt32 inGraphicsType, SInt16 inIconID, SInt16 inAlignment,
            SInt16 inIconState, SInt16 inIconLabel);
  // After the pane record: u32 type, s16 ID, s16 alignment, s16 state, s16 label.
  explicit CIconPane(LStream* inStream);
  ~CIconPane() override;

  static CIconPane* CreateIconPaneStream(LStream* inStream);

  // Releases the icon and loads the one of the new type (a missing icon throws).
  virtual void SetGraphicsType(UInt32 inGraphicsType);
  virtual UInt32 GetGraphicsType() const { return mGraphicsType; }
  virtual SInt16 GetIconID() const { return mIconID; }
  virtual void SetIconID(SInt16 inIconID);
  virtual SInt16 GetAlignment() const { return mAlignment; }
  virtual void SetAlignment(SInt16 inAlignment) { mAlignment = inAlignment; }
  virtual SInt16 GetIconState() const { return mIconState; }
  virtual void SetIconState(SInt16 inIconState) { mIconState = inIconState; }
  virtual SInt16 GetIconLabel() const { return mIconLabel; }
  virtual void SetIconLabel(SInt16 inIconLabel) { mIconLabel = inIconLabel; }
  // The loaded icon (still the pane's): a CIconHandle for 'cicn', a Handle for 'ICON'.
  virtual void* GetIconHandle() const { return mIconHandle; }

 protected:
  void DrawSelf() override;

 private:
  void LoadIcon(SInt16 inIconID, bool inFromSetter);
  void ReleaseIcon();

  UInt32 mGraphicsType = kNoIcon;
  SInt16 mIconID = 0;
  SInt16 mAlignment = 0;
  SInt16 mIconState = 0;
  SInt16 mIconLabel = 0;
  void* mIconHandle = nullptr;
};
