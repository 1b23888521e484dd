// The application's preferences store: the file named by the bundle identifier, which
// gets the application's default blocks when it is new or lacks one of them.
#pragma once

#include <string>

#include "app/CPrefsFile.h"

// The application's own resource file (opened at start-up), -1 before.
extern SInt16 gAppResFile;

class CQuibPrefsFile : public CPrefsFile {
 public:
  static constexpr OSType kCreator = FOUR_CHAR_CODE("zkSV");
  static constexpr OSType kFileType = FOUR_CHAR_CODE("pref");
  static constexpr const char* kBundleIdentifier = "org.skelvar.Skelvar";

  CQuibPrefsFile();
  ~CQuibPrefsFile() override;

  // Copies from the application's resources each default block the file lacks. A block
  // the file already has is never replaced; a default the application lacks is logged.
  OSErr BuildDefaultPrefsFile() override;
  // No conversion exists: -1, so that a file that fails verification gets the defaults.
  OSErr ConvertPrefsFile() override { return -1; }
  // True when 'Filt', 'Name', 'Grup' and 'Act ' 128 are all in the file.
  bool VerifyPrefsFile() override;
};
