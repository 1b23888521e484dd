/*
 * Reads and writes one file's data fork through a File Manager reference number, where -1 means
 * closed. The first XFile constructed asks Gestalt whether the fork calls exist and stores the
 * answer in the shared s_nAPI. Open, Close, Read, Write and the position and size calls then
 * branch on it: fork calls with 64-bit positions, or FSSpec calls whose counts and offsets must
 * fit a long. Open must succeed first. On a closed file the other calls signal through SignalText_
 * and return 0 or false.
 */
#include "foundation/XFile.h"

#include "foundation/ULog4Cpp.h"
#include "platform/toolbox/Gestalt.h"

UInt8 XFile::s_nAPI = XFile::kAPIUnknown;

XFile::XFile(const FSSpec& inSpec) : m_Spec(inSpec) {
  // Only the first XFile asks, and the answer then holds for every file for the rest of the run.
  if (s_nAPI == kAPIUnknown) {
    SInt32 response = 0;
    bool forks = Gestalt(gestaltFSAttr, &response) == noErr && (response & 0x1000) != 0;
    s_nAPI = forks ? kAPIForks : kAPIFSSpec;
  }
}

XFile::~XFile() {
  if (IsOpen()) {
    Close();
  }
}

void XFile::SetFileSpec(const FSSpec&) {}

const FSSpec& XFile::GetFileSpec() const { return m_Spec; }

bool XFile::IsOpen() const { return m_nRefNum != -1; }

bool XFile::Open(EFilePerms inPerms, EOpenMethod inMethod, unsigned long inFileType,
                 unsigned long inCreator) {
  bool created = false;
  if (inMethod == kCreateAndOpen) {
    // Any creation error ends the call before anything is opened.
    if (FSpCreate(&m_Spec, OSType(inCreator), OSType(inFileType), 0) != noErr) {
      return false;
    }
    created = true;
  }
  OSErr err = noErr;
  SInt16 refNum = -1;
  if (s_nAPI == kAPIForks) {
    FSRef ref{};
    err = FSpMakeFSRef(&m_Spec, &ref);
    if (err == noErr) {
      // A fork name of length 0 selects the data fork.
      err = FSOpenFork(&ref, 0, nullptr, inPerms, &refNum);
    }
  } else {
    err = FSpOpenDF(&m_Spec, inPerms, &refNum);
  }
  if (err != noErr) {
    if (created) {
      // Only a file this call just created is removed, so a failed open leaves no empty file
      // behind.
      FSpDelete(&m_Spec);
    }
    m_nRefNum = -1;
    return false;
  }
  m_nRefNum = refNum;
  return true;
}

bool XFile::Close() {
  if (!IsOpen()) {
    SignalText_("XFile::Close called on file already closed!");
    return false;
  }
  OSErr err = s_nAPI == kAPIForks ? FSCloseFork(m_nRefNum) : FSClose(m_nRefNum);
  // Marked closed even when the close call fails, so the destructor does not close the same
  // reference again.
  m_nRefNum = -1;
  return err == noErr;
}

unsigned long XFile::Read(void* outBuffer, unsigned long inCount) {
  if (!IsOpen()) {
    SignalText_("Attempted read from closed XFile!");
    return 0;
  }
  if (s_nAPI == kAPIForks) {
    ByteCount actual = 0;
    FSReadFork(m_nRefNum, fsAtMark, 0, inCount, outBuffer, &actual);
    return actual;
  }
  unsigned long nBytesRead = inCount;
  // The FSSpec call takes a signed long count, so a count of 2 GB or more (high bit set) is
  // refused rather than turned negative.
  if ((nBytesRead & 0x80000000) != 0) {
    SignalText_("!((nBytesRead & 0x80000000) == 0)");
    return 0;
  }
  long count = long(nBytesRead);
  // On return count holds the bytes actually read; any error makes the result 0, even if a partial
  // count came back.
  if (FSRead(m_nRefNum, &count, outBuffer) != noErr) {
    return 0;
  }
  return (unsigned long)count;
}

unsigned long XFile::Write(const void* inBuffer, unsigned long inCount) {
  if (!IsOpen()) {
    SignalText_("Attempted write to a closed XFile!");
    return 0;
  }
  if (s_nAPI == kAPIForks) {
    ByteCount actual = 0;
    FSWriteFork(m_nRefNum, fsAtMark, 0, inCount, inBuffer, &actual);
    return actual;
  }
  unsigned long nBytesWritten = inCount;
  if ((nBytesWritten & 0x80000000) != 0) {
    SignalText_("!((nBytesWritten & 0x80000000) == 0)");
    return 0;
  }
  long count = long(nBytesWritten);
  if (FSWrite(m_nRefNum, &count, inBuffer) != noErr) {
    return 0;
  }
  return (unsigned long)count;
}

bool XFile::SetPosition(long long inOffset, ESeekType inMode) {
  if (!IsOpen()) {
    SignalText_("Attempted set position on a closed XFile!");
    return false;
  }
  if (s_nAPI == kAPIForks) {
    return FSSetForkPosition(m_nRefNum, inMode, inOffset) == noErr;
  }
  // The FSSpec call takes a 32-bit offset, so any bit above the low 32 refuses the call; a
  // negative offset has those bits set as well.
  if ((inOffset & 0xFFFFFFFF00000000LL) != 0) {
    SignalText_("!((inOffset & 0xFFFFFFFF00000000) == 0)");
    return false;
  }
  return SetFPos(m_nRefNum, SInt16(inMode), long(inOffset)) == noErr;
}

long long XFile::GetPosition() {
  if (!IsOpen()) {
    SignalText_("Attempted set position on a closed XFile!");
    return 0;
  }
  if (s_nAPI == kAPIForks) {
    SInt64 position = 0;
    return FSGetForkPosition(m_nRefNum, &position) == noErr ? position : 0;
  }
  long position = 0;
  return GetFPos(m_nRefNum, &position) == noErr ? position : 0;
}

long long XFile::GetSize() {
  if (!IsOpen()) {
    SignalText_("Attempted set position on a closed XFile!");
    return 0;
  }
  if (s_nAPI == kAPIForks) {
    SInt64 size = 0;
    return FSGetForkSize(m_nRefNum, &size) == noErr ? size : 0;
  }
  long size = 0;
  return GetEOF(m_nRefNum, &size) == noErr ? size : 0;
}

bool XFile::SetSize(unsigned long long inSize) {
  if (!IsOpen()) {
    SignalText_("Attempted set position on a closed XFile!");
    return false;
  }
  if (s_nAPI == kAPIForks) {
    // fsFromStart makes inSize the absolute new length.
    return FSSetForkSize(m_nRefNum, fsFromStart, SInt64(inSize)) == noErr;
  }
  // Here the limit is 31 bits: a size of 0x80000000 or more is refused, without a signal, so it
  // never becomes a negative long.
  if ((inSize & 0xFFFFFFFF80000000ULL) != 0) {
    return false;
  }
  return SetEOF(m_nRefNum, long(inSize)) == noErr;
}

bool XFile::Delete() {
  if (IsOpen()) {
    Close();
  }
  // Closes first, as the File Manager does not delete a file that is open.
  return FSpDelete(&m_Spec) == noErr;
}
