// A file's data fork read and written through the File Manager. Which calls it uses is
// chosen once for all files: the FSSpec calls, or the fork calls of HFS Plus when the
// File Manager offers them.
#pragma once

#include "platform/files/Files.h"
#include "platform/toolbox/MacTypes.h"

class XFile {
 public:
  // File Manager permissions (fsRdPerm ...), positioning modes (fsFromStart ...).
  using EFilePerms = SInt8;
  using ESeekType = UInt16;
  enum EOpenMethod : UInt8 { kOpenExisting = 0, kCreateAndOpen = 1 };

  explicit XFile(const FSSpec& inSpec);
  virtual ~XFile();
  XFile(const XFile&) = delete;
  XFile& operator=(const XFile&) = delete;

  // Does nothing: the spec is set by the constructor only.
  virtual void SetFileSpec(const FSSpec& inSpec);
  virtual const FSSpec& GetFileSpec() const;
  // With kCreateAndOpen the file is created first (and deleted again when it cannot be
  // opened). False on any error.
  virtual bool Open(EFilePerms inPerms, EOpenMethod inMethod, unsigned long inFileType,
                    unsigned long inCreator);
  virtual bool Close();
  virtual bool IsOpen() const;
  // The bytes transferred; 0 on a closed file.
  virtual unsigned long Read(void* outBuffer, unsigned long inCount);
  virtual unsigned long Write(const void* inBuffer, unsigned long inCount);
  virtual bool SetPosition(long long inOffset, ESeekType inMode);
  virtual long long GetPosition();
  virtual long long GetSize();
  virtual bool SetSize(unsigned long long inSize);
  virtual bool Delete();

 protected:
  enum : UInt8 { kAPIUnknown = 0, kAPIFSSpec = 1, kAPIForks = 2 };
  static UInt8 s_nAPI;

 private:
  FSSpec m_Spec;
  SInt16 m_nRefNum = -1;
};
