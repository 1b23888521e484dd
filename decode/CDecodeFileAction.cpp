/*
 * Reads decoder files while a folder is walked, hands their text to the decoder index, then builds
 * the library handle. LoadDecodersImp finds the folder's directory ID and runs an StFileIterator
 * with a CDecodeFileAction. That action's FilterFile picks files by Finder type and creator, or by
 * a .dcd suffix. Its DoAction reads each picked file whole into memory and passes the text to
 * AddDecodeFile. After the walk, SortDecodeIndexes orders what was added, and a new CDecodeLibRef
 * with reset state is returned through the handle.
 */
#include "decode/CDecodeFileAction.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <log4cpp/Category.hh>

#include "decode/CDecodeGlobalState.h"
#include "decode/DecodeFiles.h"

namespace {

log4cpp::Category* gLog = &log4cpp::Category::getInstance("CDecodeFileAction");

constexpr OSType kDecoderFileType = 'DCod';
constexpr OSType kDecoderFileCreator = 'zkSV';
// Larger files are taken for something other than a decoder file.
constexpr long kMaxDecoderFileSize = 16L << 20;

// ioNamePtr is a Pascal string: byte 0 holds the length and the characters follow, so a
// 7-character name is read from bytes 1 to 7.
std::string FileName(const CInfoPBRec& info) {
  const unsigned char* name = info.hFileInfo.ioNamePtr;
  if (name == nullptr) {
    return "";
  }
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

void Skip(const std::string& name, const char* why) {
  gLog->warnStream() << "decoder file \"" << name << "\" skipped: " << why;
}

}  // namespace

CDecodeFileAction::~CDecodeFileAction() = default;

bool CDecodeFileAction::FilterFile(CInfoPBRec& inFileInfo) {
  const FInfo& finder = inFileInfo.hFileInfo.ioFlFndrInfo;
  if (finder.fdType == kDecoderFileType && finder.fdCreator == kDecoderFileCreator) {
    return true;
  }
  std::string name = FileName(inFileInfo);
  // A name under four characters cannot end in ".dcd". The suffix test ignores case, so "A.DCD"
  // and "a.dcd" both pass.
  if (name.size() < 4) {
    return false;
  }
  const char* tail = name.c_str() + name.size() - 4;
  return tail[0] == '.' && Lower(tail[1]) == 'd' && Lower(tail[2]) == 'c' && Lower(tail[3]) == 'd';
}

void CDecodeFileAction::DoAction(CInfoPBRec& inFileInfo) {
  std::string name = FileName(inFileInfo);
  FSSpec spec{};
  OSErr err = FSMakeFSSpec(inFileInfo.hFileInfo.ioVRefNum, inFileInfo.hFileInfo.ioFlParID,
                           inFileInfo.hFileInfo.ioNamePtr, &spec);
  SInt16 refNum = 0;
  if (err == noErr) {
    err = FSpOpenDF(&spec, fsRdPerm, &refNum);
  }
  if (err != noErr) {
    Skip(name, "cannot be opened");
    return;
  }
  long size = 0;
  err = GetEOF(refNum, &size);
  // 16L << 20 is 16,777,216 bytes; a negative size is refused too.
  if (err != noErr || size < 0 || size > kMaxDecoderFileSize) {
    FSClose(refNum);
    Skip(name, err != noErr ? "cannot be read" : "too large");
    return;
  }
  // The buffer is zero-filled and 100 bytes longer than the file, so NUL bytes always follow the
  // text even when the file itself holds none.
  char* text = static_cast<char*>(std::calloc(std::size_t(size) + 100, 1));
  if (text == nullptr) {
    FSClose(refNum);
    Skip(name, "out of memory");
    return;
  }
  long count = size;
  // An empty file skips FSRead and is still indexed, with size 0.
  err = size > 0 ? FSRead(refNum, &count, text) : OSErr(noErr);
  FSClose(refNum);
  if (err != noErr || count != size) {
    std::free(text);
    Skip(name, "cannot be read");
    return;
  }
  AddDecodeFile(name.c_str(), text, UInt32(size));
}

DECODE_RESULT LoadDecodersImp(const FSSpec* folder, CDecodeLibRef** handle) {
  if (handle == nullptr) {
    return kDecodeErrBadArgument;
  }
  if (folder != nullptr) {
    // The folder's own directory ID: the FSSpec names it by its parent and name.
    CInfoPBRec info{};
    Str63 name;
    std::memcpy(name, folder->name, sizeof(name));
    info.dirInfo.ioNamePtr = name;
    info.dirInfo.ioVRefNum = folder->vRefNum;
    info.dirInfo.ioDrDirID = folder->parID;
    // An FSSpec without a name stands for its directory itself.
    info.dirInfo.ioFDirIndex = SInt16(name[0] == 0 ? -1 : 0);
    if (PBGetCatInfoSync(&info) == noErr && (info.dirInfo.ioFlAttrib & kioFlAttribDirMask) != 0) {
      StFileIterator iterator(folder->vRefNum, info.dirInfo.ioDrDirID, new CDecodeFileAction, 2);
      iterator.Execute();
    } else {
      gLog->warnStream() << "decoders folder not found";
    }
  }
  // Sorting and handle creation run even when no folder was given or found, so the result is then
  // still kDecodeNoErr.
  SortDecodeIndexes();
  CDecodeLibRef* lib = new CDecodeLibRef;
  lib->m_State.Reset();
  *handle = lib;
  return kDecodeNoErr;
}
