// String node: matches a packet whose bytes between the start and end offsets contain the
// pattern (an offset of -1 is no bound), optionally ignoring letter case.
#pragma once

#include <memory>

#include "filters/CFilterNode.h"

class CStringFilterNode : public CFilterNode {
 public:
  // No pattern, start and end -1, case sensitive.
  CStringFilterNode() = default;
  CStringFilterNode(const CStringFilterNode& other);
  // A negative pattern length, or one that runs past the end of the stream, is logged and
  // thrown as 'asrt'.
  explicit CStringFilterNode(const CByteStream& in);
  ~CStringFilterNode() override;

  std::unique_ptr<CFilterNode> Clone() const override;
  bool operator==(const CFilterNode& other) const override;
  UInt8 GetType() const override { return kNodeType_String; }
  // The first bytes of the pattern, at most 63.
  void GetShortDescriptor(char* outText) const override;
  void WriteData(CByteStream& out) const override;

  // Stores a copy of length bytes; a negative length, or null bytes, give no pattern.
  void SetData(const UInt8* bytes, SInt16 length, SInt16 start, SInt16 end, bool caseSensitive);

  const UInt8* GetPattern() const { return mPattern.get(); }
  SInt16 GetPatternLength() const { return mLength; }
  SInt16 GetStart() const { return mStart; }
  SInt16 GetEnd() const { return mEnd; }
  bool IsCaseSensitive() const { return mCaseSensitive; }

  static constexpr int kMaxDescriptorBytes = 63;

 private:
  std::unique_ptr<UInt8[]> mPattern;
  SInt16 mLength = 0;
  SInt16 mStart = -1;
  SInt16 mEnd = -1;
  bool mCaseSensitive = true;
};
