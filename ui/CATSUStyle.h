// Owns an ATSUI style, optionally built from a text-traits resource ('Txtr') so that text
// laid out with ATSUI matches the fonts of the layout panes.
#pragma once

#include "platform/ppgui/UTextTraits.h"
#include "platform/quickdraw/ATSUnicode.h"

class CATSUStyle {
 public:
  CATSUStyle();
  CATSUStyle(const CATSUStyle& inOther);
  // A missing resource throws resNotFound.
  explicit CATSUStyle(short inTextTraitsID);
  ~CATSUStyle();
  // Assigning a style to itself keeps it.
  CATSUStyle& operator=(const CATSUStyle& inOther);

  ATSUStyle get() const { return mStyle; }
  operator ATSUStyle() const { return mStyle; }

  // Failures throw the ATSUI status.
  static ATSUStyle CreateStyle();
  // Font (the bold or italic variant when the family has one, else the plain font with
  // those faces as attributes), underline, size and colour of the traits.
  static void SetAttributes(ATSUStyle inStyle, const TextTraitsRecord& inTraits);
  void Copy(const CATSUStyle& inOther);

 private:
  ATSUStyle mStyle = nullptr;
};
