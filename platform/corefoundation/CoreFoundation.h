// CoreFoundation substitute: reference-counted strings, URLs, collections, numbers,
// data and bundles behind opaque pointers.
//
// Ownership follows the usual rule: a function named Create or Copy returns a reference
// the caller releases with CFRelease; a Get function returns a reference the caller
// does not own. Retain counts are atomic; a mutable object must not be changed by one
// thread while another uses it.
//
// The main bundle is found from the running executable: a program at
// X.app/Contents/MacOS/X has the bundle X.app; any other program gets a bundle that is
// the folder holding its executable. The environment variable SKELVAR_MAIN_BUNDLE (a
// bundle folder path) or SkelvarSetMainBundlePath() overrides it, for tests.
#pragma once

#include "platform/toolbox/MacTypes.h"

struct FSRef;

// ---------------------------------------------------------------------------------------
// Base types

using CFIndex = long;
using CFTypeID = unsigned long;
using CFHashCode = unsigned long;
using CFOptionFlags = unsigned long;
using CFTypeRef = const void*;

struct CFRange {
  CFIndex location;
  CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

enum CFComparisonResult : CFIndex {
  kCFCompareLessThan = -1,
  kCFCompareEqualTo = 0,
  kCFCompareGreaterThan = 1,
};

constexpr CFIndex kCFNotFound = -1;

// Allocators are accepted for compatibility and ignored; everything uses the C++ heap.
struct CFOpaqueAllocator;
using CFAllocatorRef = const CFOpaqueAllocator*;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

struct CFOpaqueString;
struct CFOpaqueArray;
struct CFOpaqueDictionary;
struct CFOpaqueData;
struct CFOpaqueNumber;
struct CFOpaqueBoolean;
struct CFOpaqueURL;
struct CFOpaqueBundle;

using CFStringRef = const CFOpaqueString*;
using CFMutableStringRef = CFOpaqueString*;
using CFArrayRef = const CFOpaqueArray*;
using CFMutableArrayRef = CFOpaqueArray*;
using CFDictionaryRef = const CFOpaqueDictionary*;
using CFMutableDictionaryRef = CFOpaqueDictionary*;
using CFDataRef = const CFOpaqueData*;
using CFNumberRef = const CFOpaqueNumber*;
using CFBooleanRef = const CFOpaqueBoolean*;
using CFURLRef = const CFOpaqueURL*;
using CFBundleRef = CFOpaqueBundle*;

// ---------------------------------------------------------------------------------------
// Every object

CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);  // a null reference is ignored
CFIndex CFGetRetainCount(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFHashCode CFHash(CFTypeRef cf);
CFStringRef CFCopyDescription(CFTypeRef cf);
// Writes the description (a string's own text) and a line feed to the standard error.
void CFShow(CFTypeRef cf);

// ---------------------------------------------------------------------------------------
// Strings

using CFStringEncoding = UInt32;
enum : CFStringEncoding {
  kCFStringEncodingMacRoman = 0,
  kCFStringEncodingISOLatin1 = 0x0201,
  kCFStringEncodingASCII = 0x0600,
  kCFStringEncodingUTF8 = 0x08000100,
  kCFStringEncodingInvalidId = 0xFFFFFFFFu,
};

using CFStringCompareFlags = CFOptionFlags;
enum : CFStringCompareFlags {
  kCFCompareCaseInsensitive = 1,
};

CFTypeID CFStringGetTypeID();

// Immortal string for a literal (UTF-8); retain and release do nothing on it.
CFStringRef CFStringMakeConstantString(const char* text);
#define CFSTR(text)                                                    \
  ([]() noexcept -> CFStringRef {                                      \
    static const CFStringRef constantString = CFStringMakeConstantString("" text); \
    return constantString;                                             \
  }())

CFStringEncoding CFStringGetSystemEncoding();  // Mac Roman

// Creation returns null when the bytes are not valid in the encoding.
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr,
                                      CFStringEncoding encoding);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param pStr,
                                           CFStringEncoding encoding);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars,
                                         CFIndex numChars);
CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef str);
// maxLength is a hint (0: no limit).
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);

CFIndex CFStringGetLength(CFStringRef str);  // in UTF-16 units
UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex index);
void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar* buffer);
// False when a character has no form in the encoding or the text and its NUL do not
// fit in bufferSize bytes.
Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
// As above for a length-prefixed string; bufferSize counts the length byte (at most 256).
Boolean CFStringGetPascalString(CFStringRef str, StringPtr buffer, CFIndex bufferSize,
                                CFStringEncoding encoding);
// The text in the encoding without copying, or null when the string has no such form
// at hand; valid while the string lives unchanged.
const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding);
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
// A file's name or path as the disk has it (NUL-terminated bytes, UTF-8 where they are):
// each byte that is no part of a UTF-8 character is kept in the text as the unpaired
// surrogate U+DC00 + byte, so that the bytes come back whole. Such a text has no UTF-8
// form (CFStringGetCString gives false).
CFStringRef CFStringCreateWithFileSystemRepresentation(CFAllocatorRef alloc, const char* buffer);
// The bytes back; false when a character has no byte form or they and their NUL do not
// fit in maxBufLen bytes.
Boolean CFStringGetFileSystemRepresentation(CFStringRef str, char* buffer, CFIndex maxBufLen);
CFIndex CFStringGetMaximumSizeOfFileSystemRepresentation(CFStringRef str);

void CFStringAppend(CFMutableStringRef str, CFStringRef appended);
void CFStringAppendCString(CFMutableStringRef str, const char* cStr, CFStringEncoding encoding);
void CFStringAppendCharacters(CFMutableStringRef str, const UniChar* chars, CFIndex numChars);
void CFStringReplaceAll(CFMutableStringRef str, CFStringRef replacement);

// Compares UTF-16 units; case-insensitive comparison folds ASCII and Latin-1 letters.
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options);

// ---------------------------------------------------------------------------------------
// Arrays

using CFArrayRetainCallBack = const void* (*)(CFAllocatorRef alloc, const void* value);
using CFArrayReleaseCallBack = void (*)(CFAllocatorRef alloc, const void* value);
using CFArrayCopyDescriptionCallBack = CFStringRef (*)(const void* value);
using CFArrayEqualCallBack = Boolean (*)(const void* a, const void* b);

struct CFArrayCallBacks {
  CFIndex version;
  CFArrayRetainCallBack retain;
  CFArrayReleaseCallBack release;
  CFArrayCopyDescriptionCallBack copyDescription;
  CFArrayEqualCallBack equal;
};
// Retains what is put in, releases what is taken out, compares with CFEqual. A null
// callbacks pointer stores raw pointers.
extern const CFArrayCallBacks kCFTypeArrayCallBacks;

CFTypeID CFArrayGetTypeID();
CFArrayRef CFArrayCreate(CFAllocatorRef alloc, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks);
CFArrayRef CFArrayCreateCopy(CFAllocatorRef alloc, CFArrayRef array);
// Capacities are hints.
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                       const CFArrayCallBacks* callBacks);
CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity,
                                           CFArrayRef array);
CFIndex CFArrayGetCount(CFArrayRef array);
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);  // null out of range
void CFArrayAppendValue(CFMutableArrayRef array, const void* value);
void CFArrayInsertValueAtIndex(CFMutableArrayRef array, CFIndex index, const void* value);
void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex index);
void CFArrayRemoveAllValues(CFMutableArrayRef array);

// ---------------------------------------------------------------------------------------
// Dictionaries

using CFDictionaryRetainCallBack = const void* (*)(CFAllocatorRef alloc, const void* value);
using CFDictionaryReleaseCallBack = void (*)(CFAllocatorRef alloc, const void* value);
using CFDictionaryCopyDescriptionCallBack = CFStringRef (*)(const void* value);
using CFDictionaryEqualCallBack = Boolean (*)(const void* a, const void* b);
using CFDictionaryHashCallBack = CFHashCode (*)(const void* value);

struct CFDictionaryKeyCallBacks {
  CFIndex version;
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription;
  CFDictionaryEqualCallBack equal;
  CFDictionaryHashCallBack hash;
};
struct CFDictionaryValueCallBacks {
  CFIndex version;
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription;
  CFDictionaryEqualCallBack equal;
};
// Keys and values retained, keys compared with CFEqual and hashed with CFHash. Null
// callbacks store raw pointers compared by identity.
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

CFTypeID CFDictionaryGetTypeID();
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks);
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks);
CFIndex CFDictionaryGetCount(CFDictionaryRef dict);
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key);  // null when absent
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value);
Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key);
// Keys and values in matching order; either buffer may be null.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values);
void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value);
void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key);

// ---------------------------------------------------------------------------------------
// Data, numbers, booleans

CFTypeID CFDataGetTypeID();
CFDataRef CFDataCreate(CFAllocatorRef alloc, const UInt8* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
const UInt8* CFDataGetBytePtr(CFDataRef data);

enum CFNumberType : CFIndex {
  kCFNumberSInt8Type = 1,
  kCFNumberSInt16Type = 2,
  kCFNumberSInt32Type = 3,
  kCFNumberSInt64Type = 4,
  kCFNumberFloat32Type = 5,
  kCFNumberFloat64Type = 6,
  kCFNumberCharType = 7,
  kCFNumberShortType = 8,
  kCFNumberIntType = 9,
  kCFNumberLongType = 10,
  kCFNumberLongLongType = 11,
  kCFNumberFloatType = 12,
  kCFNumberDoubleType = 13,
  kCFNumberCFIndexType = 14,
};

CFTypeID CFNumberGetTypeID();
CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType type, const void* valuePtr);
CFNumberType CFNumberGetType(CFNumberRef number);
Boolean CFNumberIsFloatType(CFNumberRef number);
// Stores the value converted to the type; false when the conversion lost range or a
// fraction (the converted value is stored all the same).
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr);

CFTypeID CFBooleanGetTypeID();
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
Boolean CFBooleanGetValue(CFBooleanRef boolean);

// ---------------------------------------------------------------------------------------
// URLs: file URLs of absolute paths (a relative path is taken from the working folder)

enum CFURLPathStyle : CFIndex {
  kCFURLPOSIXPathStyle = 0,
};

CFTypeID CFURLGetTypeID();
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory);
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef alloc, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean isDirectory);
// The component may hold several names separated by "/".
CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef alloc, CFURLRef url,
                                               CFStringRef pathComponent, Boolean isDirectory);
CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef alloc, CFURLRef url);
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef alloc, const FSRef* fsRef);
// False when the item does not exist.
Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef);
// "file://" and the percent-encoded path, with a final "/" for a folder.
CFStringRef CFURLGetString(CFURLRef url);
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle);
// The NUL-terminated UTF-8 path; false when it does not fit.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen);
Boolean CFURLHasDirectoryPath(CFURLRef url);
CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
CFStringRef CFURLCopyPathExtension(CFURLRef url);  // null when the name has none

// ---------------------------------------------------------------------------------------
// Bundles: a folder with Contents/Info.plist and Contents/MacOS/<CFBundleExecutable>, or
// a flat folder holding Info.plist and the executable itself.

CFTypeID CFBundleGetTypeID();
CFBundleRef CFBundleGetMainBundle();
// Null when the URL is not an existing folder. A missing or unusable Info.plist gives a
// bundle with an empty information dictionary; an unusable one is reported on stderr,
// as are executables that fail to load.
CFBundleRef CFBundleCreate(CFAllocatorRef alloc, CFURLRef bundleURL);
// The bundles in a folder whose names have the extension (all subfolders when it is
// null), sorted by name; null when the folder cannot be listed.
CFArrayRef CFBundleCreateBundlesFromDirectory(CFAllocatorRef alloc, CFURLRef directoryURL,
                                              CFStringRef bundleType);

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
CFURLRef CFBundleCopySupportFilesDirectoryURL(CFBundleRef bundle);
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
CFURLRef CFBundleCopyBuiltInPlugInsURL(CFBundleRef bundle);
CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);  // null when none is named

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
// CFBundlePackageType and CFBundleSignature; '????' when absent or not four characters.
void CFBundleGetPackageInfo(CFBundleRef bundle, UInt32* packageType, UInt32* packageCreator);

// Loads the executable with dlopen; it stays loaded until the process ends.
Boolean CFBundleLoadExecutable(CFBundleRef bundle);
Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
// Loads the executable first when needed; null when it cannot be loaded or lacks the name.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);

// Replaces the main bundle by the bundle folder at path (a null path returns to the
// SKELVAR_MAIN_BUNDLE variable or the running executable's bundle). Bundles returned
// earlier stay valid. An overriding bundle's executable is the one its Info.plist names.
void SkelvarSetMainBundlePath(const char* path);
