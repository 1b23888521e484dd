/*
 * Locates the program's files through the Process Manager, the File Manager catalog and the main
 * CFBundle, throwing on failure except in FullPath, which returns an empty string. Bundle paths
 * are appended to the bundle's Contents URL and turned into FSRefs. The log folder's POSIX path is
 * worked out once through FindFolder and FSRefMakePath, then cached in gLogDirectoryPath; only
 * UFileLocatorTesting::ForgetLogDirectory clears it. LogFSSpec reaches the same folder through
 * catalog lookups with ChildSpec, after LogFilePath has made it on disk.
 */
#include "foundation/UFileLocator.h"
#include "foundation/UFileLocatorTesting.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "foundation/StCFObject.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/XErrno.h"
#include "platform/toolbox/Processes.h"
#include "platform/toolbox/TextUtils.h"

namespace {

log4cpp::Category* gFileLocatorLog = &log4cpp::Category::getInstance("UFileLocator");

std::string gLogDirectoryPath;
const std::string gPacketCaptureToolName = "SkelvarCaptureTool";

// Bytes given to FSRefMakePath; a longer path makes FullPath return empty.
constexpr std::size_t kFullPathCapacity = 10240;

// Throws with the name of the null value and where it happened.
#define THROW_NULL_(name) ULog4Cpp::ThrowNull((name), __func__, UDebugging::FileName(__FILE__), __LINE__)

std::string Hex(const void* pointer) {
  std::ostringstream text;
  text << "0x" << std::hex << reinterpret_cast<std::uintptr_t>(pointer);
  return text.str();
}

std::string SpecText(const FSSpec& spec) {
  std::ostringstream text;
  text << "vRefNum=" << spec.vRefNum << " parID=" << spec.parID << " name=" << p2stdstring(spec.name);
  return text.str();
}

}  // namespace

// Throws the Process Manager's code, where UAppUtils::GetAppLocation returns it.
FSSpec UFileLocator::Application() {
  ProcessSerialNumber process{};
  OSErr err = GetCurrentProcess(&process);
  if (err != noErr) {
    ThrowCode_(err);
  }
  unsigned char name[256] = {0};
  FSSpec spec{};
  ProcessInfoRec info{};
  info.processInfoLength = sizeof info;
  info.processName = name;
  info.processAppSpec = &spec;
  err = GetProcessInformation(&process, &info);
  if (err != noErr) {
    ThrowCode_(err);
  }
  return spec;
}

FSSpec UFileLocator::PackageRoot() {
  FSSpec application = Application();
  FSSpec folder{};
  folder.vRefNum = application.vRefNum;
  // folder keeps an empty name, so each further lookup asks for the parent of the directory parID
  // itself.
  folder.parID = ParentDirectoryID(application);  // MacOS
  folder.parID = ParentDirectoryID(folder);       // Contents
  folder.parID = ParentDirectoryID(folder);       // the bundle

  CInfoPBRec pb{};
  Str63 name{};
  pb.dirInfo.ioNamePtr = name;
  pb.dirInfo.ioVRefNum = folder.vRefNum;
  pb.dirInfo.ioDrDirID = folder.parID;
  // Index -1 looks the directory up by ID alone and returns its name and parent ID, from which the
  // spec naming the bundle is made.
  pb.dirInfo.ioFDirIndex = -1;
  OSErr err = PBGetCatInfoSync(&pb);
  if (err != noErr) {
    ThrowCode_(err);
  }
  FSSpec root{};
  err = FSMakeFSSpec(folder.vRefNum, pb.dirInfo.ioDrParID, name, &root);
  if (err != noErr) {
    ThrowCode_(err);
  }
  return root;
}

SInt32 UFileLocator::ParentDirectoryID(const FSSpec& inSpec) {
  CInfoPBRec pb{};
  Str63 name{};
  // Copies the length byte and at most 63 name bytes, all that a Str63 holds.
  std::memcpy(name, inSpec.name, std::size_t(std::min<int>(inSpec.name[0], 63)) + 1);
  pb.hFileInfo.ioNamePtr = name;
  pb.hFileInfo.ioVRefNum = inSpec.vRefNum;
  pb.hFileInfo.ioDirID = inSpec.parID;
  // An empty name takes index -1, the directory parID itself; otherwise index 0, the item named
  // inside parID.
  pb.hFileInfo.ioFDirIndex = SInt16(name[0] != 0 ? 0 : -1);
  OSErr err = PBGetCatInfoSync(&pb);
  if (err != noErr) {
    ThrowCode_(err);
  }
  bool folder = (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) != 0;
  // A folder's record gives its parent as ioDrParID, a file's as ioFlParID.
  return folder ? pb.dirInfo.ioDrParID : pb.hFileInfo.ioFlParID;
}

CFURLRef UFileLocator::CreateBundleURL(const std::string& inRelativePath, bool inIsDirectory) {
  CFBundleRef mainBundle = CFBundleGetMainBundle();
  if (gFileLocatorLog->isDebugEnabled()) {
    gFileLocatorLog->debug(" CFBundleGetMainBundle() returned " + Hex(mainBundle));
  }
  if (mainBundle == nullptr) {
    THROW_NULL_("mainBundle");
  }
  CFURLRef contents = CFBundleCopySupportFilesDirectoryURL(mainBundle);
  if (contents == nullptr) {
    THROW_NULL_("url");
  }
  StCFObject holdContents(contents);
  // The path is read as Mac Roman, so non-ASCII names must be in that encoding.
  CFStringRef component =
      CFStringCreateWithCString(kCFAllocatorDefault, inRelativePath.c_str(), kCFStringEncodingMacRoman);
  if (component == nullptr) {
    THROW_NULL_("url");
  }
  StCFObject holdComponent(component);
  CFURLRef url =
      CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, contents, component, inIsDirectory);
  if (url == nullptr) {
    THROW_NULL_("url");
  }
  if (gFileLocatorLog->isDebugEnabled()) {
    gFileLocatorLog->debug(" url\"" + cf2stdstring(CFURLGetString(url)) + "\"");
  }
  // Only contents and component go to holders; url is returned for the caller to own.
  return url;
}

FSRef UFileLocator::URLPathToFSRef(const std::string& inRelativePath, bool inIsDirectory) {
  CFURLRef url = CreateBundleURL(inRelativePath, inIsDirectory);
  if (url == nullptr) {
    THROW_NULL_("url");
  }
  StCFObject holdURL(url);
  return ToFSRef(url);
}

FSRef UFileLocator::ToFSRef(CFURLRef inURL) {
  FSRef ref{};
  // CFURLGetFSRef fails when no item exists at the URL, and that failure becomes 'asrt' below.
  Boolean success = CFURLGetFSRef(inURL, &ref);
  if (gFileLocatorLog->isDebugEnabled()) {
    gFileLocatorLog->debug(std::string(" CFURLGetFSRef() returned success=") + (success ? "1" : "0"));
  }
  if (!success) {
    ThrowCode_(FOUR_CHAR_CODE("asrt"));
  }
  return ref;
}

CFURLRef UFileLocator::ToURL(const FSRef& inRef) {
  CFURLRef result = CFURLCreateFromFSRef(kCFAllocatorDefault, &inRef);
  if (result == nullptr) {
    THROW_NULL_("result");
  }
  return result;
}

std::string UFileLocator::FullPath(const FSRef& inRef) {
  std::vector<UInt8> buffer(kFullPathCapacity, 0);
  if (FSRefMakePath(&inRef, buffer.data(), UInt32(buffer.size())) != noErr) {
    return std::string();
  }
  // FSRefMakePath writes a NUL-terminated path, which the string constructor reads up to.
  return std::string(reinterpret_cast<const char*>(buffer.data()));
}

void UFileLocator::FSRefToFSSpec(const FSRef& inRef, FSSpec& outSpec) {
  OSErr err = FSGetCatalogInfo(&inRef, kFSCatInfoNone, nullptr, nullptr, &outSpec, nullptr);
  if (err != noErr) {
    ThrowCode_(err);
  }
}

FSRef UFileLocator::DecoderDirectory() {
  gFileLocatorLog->debug("DecoderDirectory");
  return URLPathToFSRef("decoders/", false);
}

CFURLRef UFileLocator::PluginDirectory() {
  gFileLocatorLog->debug("PluginDirectory");
  CFURLRef url = CreateBundleURL("Plugins/", true);
  if (url == nullptr) {
    THROW_NULL_("url");
  }
  return url;
}

FSRef UFileLocator::Tool(const std::string& inName) {
  // E.g. "SkelvarCaptureTool" becomes SkelvarCaptureTool.app/Contents/MacOS/SkelvarCaptureTool.
  return URLPathToFSRef(inName + ".app/Contents/MacOS/" + inName, false);
}

const std::string& UFileLocator::PacketCaptureToolName() { return gPacketCaptureToolName; }

void UFileLocatorTesting::ForgetLogDirectory() { gLogDirectoryPath.clear(); }

const std::string& UFileLocator::LogDirectoryPath() {
  // A cached path returns at once; the folders are not checked again.
  if (!gLogDirectoryPath.empty()) {
    return gLogDirectoryPath;
  }
  FSVolumeRefNum vRefNum = 0;
  SInt32 dirID = 0;
  OSErr err = FindFolder(kUserDomain, kLogsFolderType, kCreateFolder, &vRefNum, &dirID);
  if (err != noErr) {
    ThrowCode_(err);
  }
  FSSpec folder{};
  // A null name makes the spec of the folder dirID itself; FSpMakeFSRef runs only if that worked,
  // so one throw covers both.
  err = FSMakeFSSpec(vRefNum, dirID, nullptr, &folder);
  FSRef ref{};
  if (err == noErr) {
    err = FSpMakeFSRef(&folder, &ref);
  }
  if (err != noErr) {
    ThrowCode_(err);
  }
  // Built aside and kept only when every folder exists, so a failure is tried again.
  std::string path = FullPath(ref);
  // Trailing slashes go, but a lone "/" stays, so "/a/Logs/" becomes "/a/Logs/Skelvar/" below.
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  path += "/Skelvar";
  // Only the last folder is made here; the logs folder itself comes from FindFolder with
  // kCreateFolder.
  Mkdir(path);
  gLogDirectoryPath = path + "/";
  gFileLocatorLog->debug("LogDirectoryPath() " + gLogDirectoryPath);
  return gLogDirectoryPath;
}

std::string UFileLocator::LogFilePath(const std::string& inName) { return LogDirectoryPath() + inName; }

FSSpec UFileLocator::LogFSSpec(const std::string& inName) {
  LogFilePath(inName);  // makes the folders
  FSVolumeRefNum vRefNum = 0;
  SInt32 dirID = 0;
  OSErr err = FindFolder(kUserDomain, kLogsFolderType, kCreateFolder, &vRefNum, &dirID);
  if (err != noErr) {
    ThrowCode_(err);
  }
  if (gFileLocatorLog->isDebugEnabled()) {
    std::ostringstream text;
    text << " FindFolder() returned ~/Library vRefNum=" << vRefNum << " dirID=" << dirID;
    gFileLocatorLog->debug(text.str());
  }
  FSSpec state{};
  // The spec names the logs folder by its name in its parent, the form ChildSpec expects.
  err = FSMakeFSSpec(vRefNum, dirID, nullptr, &state);
  if (err != noErr) {
    ThrowCode_(err);
  }
  // The inner call finds the logs folder's ID and names Skelvar in it; the outer one names the
  // file inside Skelvar.
  return ChildSpec(ChildSpec(state, "Skelvar"), inName);
}

FSSpec UFileLocator::ChildSpec(const FSSpec& inParentDirSpec, const std::string& inChildName) {
  CInfoPBRec pb{};
  Str63 name{};
  std::memcpy(name, inParentDirSpec.name, std::size_t(std::min<int>(inParentDirSpec.name[0], 63)) + 1);
  pb.dirInfo.ioNamePtr = name;
  pb.dirInfo.ioVRefNum = inParentDirSpec.vRefNum;
  pb.dirInfo.ioDrDirID = inParentDirSpec.parID;
  // Index 0 looks the parent up by name inside its parID, which yields its own directory ID in
  // ioDrDirID.
  pb.dirInfo.ioFDirIndex = 0;
  OSErr err = PBGetCatInfoSync(&pb);
  if (gFileLocatorLog->isDebugEnabled()) {
    std::ostringstream text;
    text << "ChildSpec " << inChildName << " parent " << SpecText(inParentDirSpec)
         << " PBGetCatInfoSync() returned err=" << err << " ioVRefNum=" << pb.dirInfo.ioVRefNum
         << " ioDrDirID=" << pb.dirInfo.ioDrDirID << " ioDrParID=" << pb.dirInfo.ioDrParID
         << " ioNamePtr=" << p2stdstring(name);
    gFileLocatorLog->debug(text.str());
  }
  if (err != noErr) {
    ThrowCode_(err);
  }
  if ((pb.dirInfo.ioFlAttrib & kioFlAttribDirMask) == 0) {
    // A parent that is a file has no directory ID to put the child in.
    ThrowCode_(dirNFErr);
  }
  Str63 childName{};
  std::size_t length = std::min<std::size_t>(inChildName.size(), 63);
  childName[0] = UInt8(length);
  std::memcpy(childName + 1, inChildName.data(), length);
  FSSpec child{};
  err = FSMakeFSSpec(inParentDirSpec.vRefNum, pb.dirInfo.ioDrDirID, childName, &child);
  // fnfErr still fills the spec, so a child that does not exist yet is returned.
  if (err != noErr && err != fnfErr) {
    ThrowCode_(err);
  }
  return child;
}

void UFileLocator::Mkdir(const std::string& inPath) {
  // errno is read only after mkdir fails; EEXIST is accepted whatever kind of item is at the path.
  if (mkdir(inPath.c_str(), 0700) == 0 || errno == EEXIST) {
    return;
  }
  throw XErrno();
}
