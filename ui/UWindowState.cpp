/*
 * Saves and restores a window's placement as a resource in a file's resource fork: the global
 * content rectangle and zoom state are packed by Encode into nine big-endian bytes and unpacked by
 * Decode. SaveWindowPosition creates the fork if needed, then writes or overwrites the resource
 * under the given ID and flushes the file. RestoreWindowPosition reads it back, keeps the current
 * size for fixed-size windows, pins the size to the window's limits and refuses placements whose
 * title strip is off the desktop. Both report failures as a short result rather than throwing.
 */
#include "ui/UWindowState.h"

#include <exception>

#include "foundation/StResourceFile.h"
#include "foundation/ULog4Cpp.h"
#include "platform/files/Files.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LFile.h"
#include "platform/powerplant/StResource.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LWindow.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "ui/UKitchenSink.h"

namespace {

[[maybe_unused]] log4cpp::Category* gWindowStateLog = &log4cpp::Category::getInstance("UWindowState");

// Set by SetPreferencesFile and handed back unchanged; this code never frees it.
LFile* sPreferencesFile = nullptr;

constexpr Size kDataSize = 9;  // the bytes written and read; the tenth is reserved

void ThrowIfResError() {
  const OSErr err = ResError();
  if (err != noErr) ThrowCode_(err);
}

// The window's content in global coordinates.
Rect GlobalFrame(const LWindow& inWindow) {
  Rect frame;
  inWindow.CalcPortFrameRect(frame);
  Point topLeft{frame.top, frame.left};
  Point botRight{frame.bottom, frame.right};
  inWindow.PortToGlobalPoint(topLeft);
  inWindow.PortToGlobalPoint(botRight);
  return Rect{topLeft.v, topLeft.h, botRight.v, botRight.h};
}

// Writes high byte first, so -2 becomes 0xFF 0xFE.
void PutS16(UInt8* p, SInt16 v) {
  p[0] = UInt8(UInt16(v) >> 8);
  p[1] = UInt8(UInt16(v) & 0xFF);
}

// Reverses PutS16: bytes 0xFF 0xFE give 0xFFFE, read as -2.
SInt16 GetS16(const UInt8* p) { return SInt16(UInt16((p[0] << 8) | p[1])); }

}  // namespace

void UWindowState::SetPreferencesFile(LFile* inFile) { sPreferencesFile = inFile; }

LFile* UWindowState::GetPreferencesFile() { return sPreferencesFile; }

void UWindowState::Encode(const SWindowStateData& inData, UInt8* outBytes) {
  PutS16(outBytes + 0, inData.bounds.top);
  PutS16(outBytes + 2, inData.bounds.left);
  PutS16(outBytes + 4, inData.bounds.bottom);
  PutS16(outBytes + 6, inData.bounds.right);
  outBytes[8] = inData.zoomed ? 1 : 0;
}

SWindowStateData UWindowState::Decode(const UInt8* inBytes) {
  SWindowStateData data;
  data.bounds = Rect{GetS16(inBytes + 0), GetS16(inBytes + 2), GetS16(inBytes + 4), GetS16(inBytes + 6)};
  data.zoomed = inBytes[8] != 0;
  return data;
}

short UWindowState::SaveWindowPosition(LWindow* inWindow, LFile* inFile, short inID) {
  SoftAssert_(inWindow != 0);
  SoftAssert_(inFile != 0);
  if (inWindow == nullptr || inFile == nullptr) return -1;
  try {
    FSSpec spec;
    inFile->GetSpecifier(spec);
    FInfo info{};
    FSpGetFInfo(&spec, &info);
    // Creates the fork when it is missing; an existing one is left alone.
    FSpCreateResFile(&spec, info.fdCreator, info.fdType, 0);

    // The fork stays open with write permission for the rest of the try block, so every resource
    // call below acts on this file.
    StResourceFork fork(inFile, fsRdWrPerm);
    SWindowStateData state;
    state.bounds = GlobalFrame(*inWindow);
    Rect standard;
    // The window's answer on whether it is at its standard state is what is stored as zoomed; the
    // rectangle it fills is not used.
    state.zoomed = inWindow->CalcStandardBounds(standard);
    UInt8 bytes[kDataSize];
    Encode(state, bytes);

    Handle resource = Get1Resource(kResType, inID);
    if (resource != nullptr) {
      // A shorter resource left in the file is grown to the full ten bytes before the nine data
      // bytes are copied in.
      if (GetHandleSize(resource) < kDataSize) {
        SetHandleSize(resource, kResSize);
        if (OSErr err = MemError()) ThrowCode_(err);
      }
      BlockMoveData(bytes, *resource, kDataSize);
      ChangedResource(resource);
      ThrowIfResError();
    } else {
      resource = NewHandle(kResSize);
      if (resource == nullptr) {
        const OSErr err = MemError();
        ThrowCode_(err != noErr ? err : OSErr(memFullErr));
      }
      BlockMoveData(bytes, *resource, kDataSize);
      const unsigned char noName[1] = {0};
      AddResource(resource, kResType, inID, noName);
      // Until AddResource succeeds the handle belongs to no resource map, so it must be disposed
      // of here.
      if (const OSErr err = ResError()) {
        DisposeHandle(resource);
        ThrowCode_(err);
      }
    }
    UpdateResFile(inFile->GetResourceForkRefNum());
    // The error is read before ReleaseResource, which would replace the value ResError reports.
    const OSErr updateErr = ResError();
    ReleaseResource(resource);
    if (updateErr != noErr) ThrowCode_(updateErr);
    return 0;
  } catch (const LException& e) {
    return short(e.GetErrorCode());
  } catch (...) {
    return -1;
  }
}

short UWindowState::RestoreWindowPosition(LWindow* inWindow, LFile* inFile, short inID) {
  SoftAssert_(inWindow != 0);
  SoftAssert_(inFile != 0);
  if (inWindow == nullptr || inFile == nullptr) return -1;
  try {
    StResourceFork fork(inFile, fsRdPerm);
    StValueChanger_DebugThrow quiet(debugAction_Nothing);

    SWindowStateData state;
    {
      // A missing resource throws, and the catch below returns its code.
      StResource resource(kResType, inID, true, true);
      // A damaged placement is refused like a missing one would be.
      if (GetHandleSize(resource) < kDataSize) ThrowCode_(resNotFound);
      state = Decode(reinterpret_cast<const UInt8*>(*resource.Get()));
    }
    Rect bounds = state.bounds;

    if (!inWindow->HasAttribute(windAttr_Resizable)) {
      const Rect current = GlobalFrame(*inWindow);
      // Only the saved top-left is used: saved left 100 and top 50 with a current 400 by 300
      // window give right 500 and bottom 350.
      bounds.right = SInt16(bounds.left + (current.right - current.left));
      bounds.bottom = SInt16(bounds.top + (current.bottom - current.top));
    }

    Rect limits;
    inWindow->GetMinMaxSize(limits);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    // The limits rectangle holds minimum width and height in left and top, maximums in right and
    // bottom; a width of 1500 against a maximum of 1200 sets right to left plus 1200.
    if (width < limits.left) {
      bounds.right = SInt16(bounds.left + limits.left);
    } else if (width > limits.right) {
      bounds.right = SInt16(bounds.left + limits.right);
    }
    if (height < limits.top) {
      bounds.bottom = SInt16(bounds.top + limits.top);
    } else if (height > limits.bottom) {
      bounds.bottom = SInt16(bounds.top + limits.bottom);
    }

    const Rect titleStrip{bounds.top, bounds.left, SInt16(bounds.top + 15), bounds.right};
    // Error code 0 is caught below and returned as 0, the same result as a successful restore.
    if (!RectInRgn(&titleStrip, GetGrayRgn())) ThrowCode_(0);  // off the desktop: refused

    inWindow->DoSetBounds(bounds);
    UKitchenSink::DuckTheDock(*inWindow);
    if (inWindow->HasAttribute(windAttr_Zoomable)) {
      // Zooming in goes back to the layout's bounds: only a change of state is applied,
      // so that a restored placement that was not zoomed stays where it was put.
      Rect standard;
      if (bool(inWindow->CalcStandardBounds(standard)) != state.zoomed) inWindow->DoSetZoom(state.zoomed);
    }
    return 0;
  } catch (const LException& e) {
    return short(e.GetErrorCode());
  } catch (...) {
    return -1;
  }
}
