// Where the program's files lie. For now: the per-user log folder and the paths of files
// in it.
#pragma once

#include <string>

class UFileLocator {
 public:
  // The log folder with a final "/", made once and kept: $XDG_STATE_HOME/Skelvar/ (by
  // default ~/.local/state/Skelvar/). Missing folders are created with mode 0700.
  static const std::string& LogDirectoryPath();
  static std::string LogFilePath(const std::string& name);
  // mkdir with mode 0700; an existing folder is fine, any other failure throws XErrno.
  static void Mkdir(const std::string& path);
};
