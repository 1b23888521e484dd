// A file named by an FSSpec, with its data fork and its resource fork (the Resource
// Manager's view of the same file) opened and closed on request. A closed fork has the
// reference number refNum_Undefined (-1). The destructor closes whatever is open.
// File and Resource Manager errors are thrown as LException with their codes.
#pragma once

#include "platform/files/Files.h"
#include "platform/powerplant/PPTypes.h"
#include "platform/toolbox/MacTypes.h"

class LFile {
 public:
  LFile();
  explicit LFile(const FSSpec& inFileSpec);
  // The file an alias resolves to (relative to inFromFile when given); outWasChanged
  // tells whether the alias record was updated.
  LFile(AliasHandle inAlias, Boolean& outWasChanged, FSSpec* inFromFile = nullptr);
  virtual ~LFile();

  LFile(const LFile&) = delete;
  LFile& operator=(const LFile&) = delete;

  void GetSpecifier(FSSpec& outFileSpec) const { outFileSpec = mMacFileSpec; }
  // Closes the open forks of the previous file.
  virtual void SetSpecifier(const FSSpec& inFileSpec);
  bool UsesSpecifier(const FSSpec& inFileSpec) const;
  static bool EqualFileSpec(const FSSpec& inFileSpecA, const FSSpec& inFileSpecB);

  // An alias of the file, relative to inFromFile when given; the caller owns it.
  AliasHandle MakeAlias(FSSpec* inFromFile = nullptr);

  // Creates the file as a resource file (an empty resource map) with the Finder type
  // and creator.
  virtual void CreateNewFile(OSType inCreator, OSType inFileType, ScriptCode inScriptCode = -1);
  // Creates an empty file with the Finder type and creator.
  virtual void CreateNewDataFile(OSType inCreator, OSType inFileType,
                                 ScriptCode inScriptCode = -1);

  // Opens the data fork with a File Manager permission (fsRdPerm ...). When it is open
  // already, answers its reference number.
  virtual SInt16 OpenDataFork(SInt16 inPrivileges);
  // Opens the data fork for reading and writing as a file to append to: never through a
  // link, and only a plain file of ours (FSpOpenDFToAppend). When it is open already,
  // answers its reference number.
  SInt16 OpenDataForkToAppend();
  virtual void CloseDataFork();
  SInt16 GetDataForkRefNum() const { return mDataForkRefNum; }

  // Opens the file through the Resource Manager (it becomes the current resource file).
  // When it is open already, answers its reference number.
  virtual SInt16 OpenResourceFork(SInt16 inPrivileges);
  virtual void CloseResourceFork();
  SInt16 GetResourceForkRefNum() const { return mResourceForkRefNum; }

  // The whole data fork (which must be open) in a new handle the caller owns.
  virtual Handle ReadDataFork();

 protected:
  FSSpec mMacFileSpec;
  SInt16 mDataForkRefNum = refNum_Undefined;
  SInt16 mResourceForkRefNum = refNum_Undefined;
};
