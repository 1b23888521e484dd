// The packet file readers' progress display as a window: the progress layout 8001.
#pragma once

#include "packets/files/FileProgress.h"

class FileProgressWindow {
 public:
  // The layout of the window: a progress bar and a caption.
  static constexpr short kDialogID = 8001;

  // What the application installs with UFileProgress::Install.
  static UFileProgress::Maker Maker();
};
