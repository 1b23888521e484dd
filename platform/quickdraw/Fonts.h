// Font families by number and name. Numbers of the classic families are fixed; other
// names get numbers from 1024 on, in the order they are first asked for.
#pragma once

#include "platform/toolbox/MacTypes.h"

using FMFontFamily = SInt16;

enum : SInt16 {
  systemFont = 0,
  applFont = 1,
  kFontIDNewYork = 2,
  kFontIDGeneva = 3,
  kFontIDMonaco = 4,
  kFontIDVenice = 5,
  kFontIDLondon = 6,
  kFontIDAthens = 7,
  kFontIDSanFrancisco = 8,
  kFontIDToronto = 9,
  kFontIDCairo = 11,
  kFontIDLosAngeles = 12,
  kFontIDTimes = 20,
  kFontIDHelvetica = 21,
  kFontIDCourier = 22,
  kFontIDSymbol = 23,
  kFontIDMobile = 24,
};

// The family number of a name (case does not matter); unknown names get a new number.
void GetFNum(ConstStr255Param name, SInt16* familyID);
// The name of a family number; an empty string for a number never given out.
void GetFontName(SInt16 familyID, Str255 name);
FMFontFamily FMGetFontFamilyFromName(ConstStr255Param name);
// Font size of 0 means this size.
constexpr SInt16 kQDDefaultFontSize = 12;
