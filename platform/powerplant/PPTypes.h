// Basic types of the class library.
#pragma once

#include "platform/toolbox/MacTypes.h"

// Messages and commands are the original platform's long: four-character codes and
// small numbers. Parts of the program declare them as long, so the same type is used.
using MessageT = long;
using CommandT = long;

using PaneIDT = SInt32;
using ClassIDT = FourCharCode;
using ResIDT = SInt16;
using ObjectIDT = SInt32;

// 1-based array positions; 0 is no item.
using ArrayIndexT = SInt32;

// A file reference number that names no open fork.
constexpr SInt16 refNum_Undefined = -1;
