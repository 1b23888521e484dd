// A view showing a 'PICT' resource drawn over its image, from (0, 0) to the image size.
#pragma once

#include "platform/ppgui/LView.h"

class LPicture : public LView {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("pict");

  LPicture(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, ResIDT inPICTid);
  // The view records, then the 'PICT' ID (s16).
  explicit LPicture(LStream* inStream);

  ResIDT GetPictureID() const { return mPICTid; }
  void SetPictureID(ResIDT inPICTid);

 protected:
  void DrawSelf() override;

  ResIDT mPICTid;
};
