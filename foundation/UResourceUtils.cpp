/*
 * Edits resource files through the Resource Manager. ClearResID deletes every copy of one type and
 * ID. InstallResource is built on it: it clears first and then adds the new handle. CopyResource
 * detaches a resource from the source file so that InstallResource can put it into another file.
 * ClearResType collects the IDs before it clears any of them. Each block that calls UseResFile
 * holds a StResourceFile for as long as the file must stay current.
 */
#include "foundation/UResourceUtils.h"

#include <vector>

#include "foundation/StResourceFile.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

OSErr ClearResID(SInt16 refNum, ResType type, SInt16 id) {
  StResourceFile saved;
  UseResFile(refNum);
  OSErr err = ResError();
  if (err != noErr) {
    return err;
  }
  // A file may hold several resources of the same type and ID, so the lookup repeats until nothing
  // is found. resNotFound then means all were removed, which counts as success.
  for (;;) {
    Handle resource = Get1Resource(type, id);
    if (resource == nullptr) {
      err = ResError();
      return err == resNotFound ? OSErr(noErr) : err;
    }
    RemoveResource(resource);
    err = ResError();
    if (err != noErr) {
      return err;  // it would be found again and again
    }
    // RemoveResource leaves the handle in memory and no longer a resource, so it is freed here.
    DisposeHandle(resource);
    UpdateResFile(refNum);
    err = ResError();
    if (err != noErr) {
      return err;
    }
  }
}

OSErr InstallResource(Handle data, SInt16 refNum, ResType type, SInt16 id, ConstStr255Param name) {
  OSErr err = ClearResID(refNum, type, id);
  if (err != noErr) {
    return err;
  }
  StResourceFile saved;
  UseResFile(refNum);
  // AddResource needs a Pascal name, and this single zero length byte stands for no name.
  static const unsigned char kNoName = 0;
  AddResource(data, type, id, name != nullptr ? name : &kNoName);
  err = ResError();
  if (err != noErr) {
    return err;
  }
  UpdateResFile(refNum);
  return ResError();
}

OSErr CopyResource(ResType type, SInt16 id, SInt16 srcRefNum, SInt16 dstRefNum) {
  Handle resource = nullptr;
  // The name is declared outside the block so that it still holds GetResInfo's result when
  // InstallResource runs.
  Str255 name{};
  {
    StResourceFile saved;
    UseResFile(srcRefNum);
    OSErr err = ResError();
    if (err != noErr) {
      return err;
    }
    resource = Get1Resource(type, id);
    if (resource == nullptr) {
      err = ResError();
      return err == resNotFound ? OSErr(noErr) : err;
    }
    ResID resID = 0;
    ResType resType = 0;
    GetResInfo(resource, &resID, &resType, name);
    // Detaching cuts the handle loose from the source file, so it can be added to the destination
    // file as a new resource.
    DetachResource(resource);
    err = ResError();
    if (err != noErr) {
      return err;
    }
  }
  OSErr err = InstallResource(resource, dstRefNum, type, id, name);
  if (err != noErr) {
    DisposeHandle(resource);
  }
  return err;
}

OSErr ClearResType(SInt16 refNum, ResType type) {
  std::vector<SInt16> ids;
  {
    StResourceFile saved;
    UseResFile(refNum);
    OSErr err = ResError();
    if (err != noErr) {
      return err;
    }
    // Only the IDs are needed, so resource data is not read while indexing; loading is turned back
    // on before the block ends.
    SetResLoad(false);
    SInt16 count = Count1Resources(type);
    for (SInt16 index = 1; index <= count; ++index) {
      Handle resource = Get1IndResource(type, index);
      if (resource == nullptr) {
        continue;
      }
      ResID id = 0;
      ResType resType = 0;
      Str255 name{};
      GetResInfo(resource, &id, &resType, name);
      ids.push_back(id);
    }
    SetResLoad(true);
  }
  // Removing resources while indexing would shift the indices, so the removals happen only after
  // all IDs are collected.
  for (SInt16 id : ids) {
    OSErr err = ClearResID(refNum, type, id);
    if (err != noErr) {
      return err;
    }
  }
  return noErr;
}
