// A stream over the data fork of a file. The fork must be open (OpenDataFork) for
// reading, writing and positioning; the marker is the File Manager's mark. A short read
// answers eofErr with the bytes that were there.
#pragma once

#include "platform/powerplant/LFile.h"
#include "platform/powerplant/LStream.h"

class LFileStream : public LFile, public LStream {
 public:
  LFileStream();
  explicit LFileStream(const FSSpec& inFileSpec);
  LFileStream(AliasHandle inAlias, Boolean& outWasChanged, FSSpec* inFromFile = nullptr);
  ~LFileStream() override;

  void SetMarker(SInt64 inOffset, EStreamFrom inFromWhere) override;
  SInt64 GetMarker() const override;
  void SetLength(SInt64 inLength) override;
  SInt64 GetLength() const override;

  ExceptionCode PutBytes(const void* inBuffer, SInt32& ioByteCount) override;
  ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount) override;
};
