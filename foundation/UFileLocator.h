// Where the program's files lie: the application file and bundle, the folders inside
// the bundle (decoders, plug-ins, the capture tool), the per-user log folder and the
// files in it, and conversions between FSSpec, FSRef, URLs and POSIX paths.
//
// Bundle layout below the bundle's Contents folder: "decoders/", "Plugins/", and each
// tool N at "N.app/Contents/MacOS/N". The log folder is $XDG_STATE_HOME/Skelvar/ (by
// default ~/.local/state/Skelvar/), missing folders made with mode 0700.
//
// OS errors are thrown as LException with their codes; a CoreFoundation call that gives
// nothing throws 'nilP'.
#pragma once

#include <string>

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/files/Files.h"

class UFileLocator {
 public:
  // The running application's file, as the Process Manager reports it.
  static FSSpec Application();
  // The bundle folder: the folder three levels above the executable.
  static FSSpec PackageRoot();
  // The folder that holds the item (for a spec with an empty name, the parent of the
  // folder the spec names).
  static SInt32 ParentDirectoryID(const FSSpec& inSpec);

  // A new URL (the caller releases it) of the path inside the bundle's Contents folder.
  static CFURLRef CreateBundleURL(const std::string& inRelativePath, bool inIsDirectory);
  // The item at the path inside the bundle's Contents folder; 'asrt' when it is missing.
  static FSRef URLPathToFSRef(const std::string& inRelativePath, bool inIsDirectory);
  static FSRef ToFSRef(CFURLRef inURL);
  // A new URL; the caller releases it.
  static CFURLRef ToURL(const FSRef& inRef);
  // The POSIX path; empty when none can be made.
  static std::string FullPath(const FSRef& inRef);
  static void FSRefToFSSpec(const FSRef& inRef, FSSpec& outSpec);

  static FSRef DecoderDirectory();
  // A new URL (the caller releases it); the folder need not exist.
  static CFURLRef PluginDirectory();
  static FSRef Tool(const std::string& inName);
  // "SkelvarCaptureTool".
  static const std::string& PacketCaptureToolName();

  // The log folder with a final "/", made once and kept for the process.
  static const std::string& LogDirectoryPath();
  static std::string LogFilePath(const std::string& inName);
  static FSSpec LogFSSpec(const std::string& inName);
  // The spec of the child (name cut to 63 bytes) in the folder the parent spec names;
  // the child need not exist.
  static FSSpec ChildSpec(const FSSpec& inParentDirSpec, const std::string& inChildName);
  // mkdir with mode 0700; an existing folder is fine, any other failure throws XErrno.
  static void Mkdir(const std::string& inPath);
};
