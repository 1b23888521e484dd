// The folder-walk action that reads and indexes each decoder file.
#pragma once

#include "foundation/FileIterator.h"

class CDecodeFileAction : public CFileAction {
 public:
  CDecodeFileAction() = default;
  ~CDecodeFileAction() override;

  // Files of type 'DCod' and creator 'zkSV', or named *.dcd in any case.
  bool FilterFile(CInfoPBRec& inFileInfo) override;
  // Reads the whole file and indexes it; a file that cannot be read is skipped and
  // reported.
  void DoAction(CInfoPBRec& inFileInfo) override;
};
