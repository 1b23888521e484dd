// The Scrap Manager on the host clipboard. 'TEXT' is the host's text (Mac Roman here,
// Unicode there; returns become line feeds there and back); any other flavour travels as
// the MIME type application/x-skelvar-<flavour> (characters other than letters and digits
// as %XX), so the program's own flavours reach its other instances. Flavours put with
// kScrapFlavorMaskSenderOnly stay inside this process.
#pragma once

#include <string>

#include "platform/toolbox/MacTypes.h"

struct OpaqueScrapRef;
using ScrapRef = OpaqueScrapRef*;
using ScrapFlavorType = FourCharCode;
using ScrapFlavorFlags = UInt32;

enum : ScrapFlavorFlags {
  kScrapFlavorMaskNone = 0,
  kScrapFlavorMaskSenderOnly = 1,
  kScrapFlavorMaskTranslated = 2,
};
enum : ScrapFlavorType { kScrapFlavorTypeText = FOUR_CHAR_CODE("TEXT") };

enum : OSStatus {
  noScrapErr = -100,
  noTypeErr = -102,
  internalScrapErr = -4988,
  duplicateScrapFlavorErr = -4989,
  badScrapRefErr = -4990,
};

// The current scrap; a ref stays good until the scrap is cleared.
OSStatus GetCurrentScrap(ScrapRef* outScrap);
// Empties the scrap (and the host clipboard); refs taken before go stale.
OSStatus ClearCurrentScrap();
// Adds a flavour (once per type) to the cleared scrap. Data may not be null.
OSStatus PutScrapFlavor(ScrapRef inScrap, ScrapFlavorType inFlavorType, ScrapFlavorFlags inFlags, Size inSize,
                        const void* inData);
// noTypeErr when the scrap has no such flavour.
OSStatus GetScrapFlavorSize(ScrapRef inScrap, ScrapFlavorType inFlavorType, Size* outSize);
// Copies at most *ioSize bytes; *ioSize becomes the number copied.
OSStatus GetScrapFlavorData(ScrapRef inScrap, ScrapFlavorType inFlavorType, Size* ioSize, void* outDestination);

struct ScrapFlavorInfo {
  ScrapFlavorType flavorType;
  ScrapFlavorFlags flavorFlags;
};
OSStatus GetScrapFlavorCount(ScrapRef inScrap, UInt32* outCount);
// Fills up to *ioCount entries; *ioCount becomes the number filled.
OSStatus GetScrapFlavorInfoList(ScrapRef inScrap, UInt32* ioCount, ScrapFlavorInfo outInfo[]);

// The host's MIME type of a flavour other than 'TEXT'.
std::string ScrapFlavorMimeType(ScrapFlavorType inFlavorType);
