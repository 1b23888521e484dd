/*
 * Finds files in the application's folder by running SearchFiles with a match callback. The
 * callback gets an SSearch through record->data; on a match it stores the candidate's FSSpec there
 * and marks the record found with noErr. GetInterfaceManagerFile keeps one static LFile: while its
 * spec has an empty name, it searches by Finder type and creator; once a spec is stored, it only
 * re-makes it from the stored volume, parent and name. FindInterfaceFile puts the wanted resource
 * name in SSearch, and its callback opens each 'QuiB' candidate's resource fork and asks
 * HoldsInterface about that name.
 */
#include "foundation/UInterfaceFile.h"

#include <algorithm>
#include <cstring>

#include "foundation/StResourceFile.h"
#include "foundation/UProcessUtils.h"
#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LFile.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "shared2/mac/UFileUtils.h"

namespace {

struct SSearch {
  const unsigned char* name;
  FSSpec spec;
};

FSSpec CandidateSpec(const SFileSearchRec* record) {
  FSSpec spec{};
  const HFileInfo& info = record->pb.hFileInfo;
  FSMakeFSSpec(info.ioVRefNum, info.ioFlParID, info.ioNamePtr, &spec);
  return spec;
}

void MatchManagerFile(SFileSearchRec* record) {
  const FInfo& finder = record->pb.hFileInfo.ioFlFndrInfo;
  if (finder.fdType == 'HWIM' && finder.fdCreator == 'zkSI') {
    static_cast<SSearch*>(record->data)->spec = CandidateSpec(record);
    record->found = true;
    record->result = noErr;
  }
}

// Whether the current resource file holds a 'QuiB' resource of the name, directly or
// through a 'STR ' resource of the name.
bool HoldsInterface(const unsigned char* name) {
  Handle resource = Get1NamedResource('QuiB', name);
  if (resource != nullptr) {
    ReleaseResource(resource);
    return true;
  }
  Handle alias = Get1NamedResource('STR ', name);
  if (alias == nullptr) {
    return false;
  }
  Str255 target{};
  Size size = GetHandleSize(alias);
  if (size > 0) {
    // Clamps the Pascal length byte to the bytes the handle holds after it. A 5-byte handle whose
    // first byte says 200 copies 4 bytes, so the read never passes the handle's end. Because the
    // length is a UInt8, it also always fits Str255.
    std::size_t length = std::min<std::size_t>(UInt8((*alias)[0]), std::size_t(size - 1));
    target[0] = UInt8(length);
    std::memcpy(target + 1, *alias + 1, length);
  }
  ReleaseResource(alias);
  resource = Get1NamedResource('QuiB', target);
  if (resource == nullptr) {
    return false;
  }
  ReleaseResource(resource);
  return true;
}

void MatchInterfaceFile(SFileSearchRec* record) {
  const FInfo& finder = record->pb.hFileInfo.ioFlFndrInfo;
  if (finder.fdType != 'QuiB' || (finder.fdCreator != 'zkSI' && finder.fdCreator != 'zkSV')) {
    return;
  }
  auto* search = static_cast<SSearch*>(record->data);
  FSSpec spec = CandidateSpec(record);
  try {
    LFile file(spec);
    // HoldsInterface searches only the current resource file with Get1NamedResource, so it has to
    // run while fork is in scope; a throw from opening the file or its fork is caught below.
    StResourceFork fork(&file, fsRdWrPerm);
    if (HoldsInterface(search->name)) {
      search->spec = spec;
      record->found = true;
      record->result = noErr;
    }
  } catch (...) {
    // A candidate that cannot be opened or read is skipped.
  }
}

}  // namespace

LFile* UInterfaceFile::GetInterfaceManagerFile() {
  static LFile sFile;
  FSSpec spec{};
  sFile.GetSpecifier(spec);
  if (spec.name[0] != 0) {
    OSErr err = FSMakeFSSpec(spec.vRefNum, spec.parID, spec.name, &spec);
    if (err != noErr) {
      ThrowCode_(err);
    }
    sFile.SetSpecifier(spec);
    return &sFile;
  }
  FSSpec application{};
  OSErr err = GetApplFileSpec(&application);
  if (err != noErr) {
    ThrowCode_(err);
  }
  SSearch search{nullptr, {}};
  err = SearchFiles(application.vRefNum, application.parID, MatchManagerFile, nullptr, 0, &search);
  if (err != noErr) {
    ThrowCode_(err);
  }
  // When nothing matched, search.spec stays zeroed, so its empty name sends the next call into a
  // fresh search.
  sFile.SetSpecifier(search.spec);
  return &sFile;
}

OSErr UInterfaceFile::FindInterfaceFile(unsigned char* inName, FSSpec& outSpec) {
  if (inName == nullptr) {
    return paramErr;
  }
  FSSpec application{};
  OSErr err = GetApplFileSpec(&application);
  if (err != noErr) {
    return err;
  }
  SSearch search{inName, {}};
  err = SearchFiles(application.vRefNum, application.parID, MatchInterfaceFile, nullptr, 0, &search);
  // On any error outSpec is left as the caller passed it.
  if (err == noErr) {
    outSpec = search.spec;
  }
  return err;
}
