// Window placement kept in the preferences file: a window's global content rectangle
// and zoom state, stored as a 10-byte 'WSta' resource whose ID is the window's pane ID
// (big-endian: top, left, bottom, right as s16, the zoomed byte, one byte never read).
//
// The interface toolkit does not know the application's preferences store; the
// application hands its file over at start-up with SetPreferencesFile.
#pragma once

#include "platform/toolbox/MacTypes.h"

class LFile;
class LWindow;

struct SWindowStateData {
  Rect bounds{0, 0, 0, 0};  // global coordinates of the content
  bool zoomed = false;      // at the standard (zoomed-out) state
};

class UWindowState {
 public:
  static constexpr ResType kResType = FOUR_CHAR_CODE("WSta");
  static constexpr Size kResSize = 10;

  // The file the placements go to (null: none; the caller keeps it alive).
  static void SetPreferencesFile(LFile* inFile);
  static LFile* GetPreferencesFile();

  // Writes the window's placement as 'WSta' inID and the file to disk. 0, the error
  // code of a class-library exception, or -1 for any other exception (and for a null
  // window or file).
  static short SaveWindowPosition(LWindow* inWindow, LFile* inFile, short inID);
  // Puts the window where 'WSta' inID says, its size pinned to the window's limits (a
  // window that cannot be resized keeps its size). 0 when applied, or refused because
  // the title strip would lie off the desktop; resNotFound when there is none; other
  // errors as for saving.
  static short RestoreWindowPosition(LWindow* inWindow, LFile* inFile, short inID);

  // The resource bytes and back (at least 9 bytes are read).
  static void Encode(const SWindowStateData& inData, UInt8* outBytes);
  static SWindowStateData Decode(const UInt8* inBytes);
};
