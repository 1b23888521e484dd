// How the packet file readers show the progress of a long read without depending on the
// toolkit. The application installs a maker of progress windows; while none is installed
// (tests, tools) files are read without one.
#pragma once

#include <functional>
#include <memory>

#include "platform/toolbox/MacTypes.h"

class IFileProgress {
 public:
  virtual ~IFileProgress() = default;
  // Moves the display to value, within the range it was made with.
  virtual void SetValue(UInt32 value) = 0;
};

class UFileProgress {
 public:
  // Makes a display captioned caption (a Pascal string) over [min, max]; may throw.
  using Maker = std::function<std::unique_ptr<IFileProgress>(const unsigned char* caption, UInt32 min, UInt32 max)>;

  // Installs maker (empty: none) and returns the one it replaces.
  static Maker Install(Maker maker);
  // Through the installed maker; null when none is installed.
  static std::unique_ptr<IFileProgress> Make(const unsigned char* caption, UInt32 min, UInt32 max);
};
