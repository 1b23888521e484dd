// The state that outlives one packet: the 32 decoder globals, the remembered decoder
// choices, and the library handle that holds them with the client's callbacks.
#pragma once

#include "decode/DecodeLib.h"
#include "foundation/ArrayEx.h"
#include "platform/toolbox/MacTypes.h"

// One remembered decoder choice.
struct CDecodeMark {
  SInt32 m_nKey;
  SInt32 m_nEntry;
  char m_szList[64];
};

// Remembered choices, newest first, at most kMaxMarks.
class CDecodeMarkArray : public TArrayEx<CDecodeMark> {
 public:
  static constexpr UInt32 kMaxMarks = 64;

  CDecodeMarkArray() = default;
  ~CDecodeMarkArray() override;

  // The index of the first mark of that key and list (names compared exactly), or -1.
  // A list name longer than a mark keeps is compared by the part a mark keeps.
  SInt32 FindMark(SInt32 key, const char* list) const;
  void AddMark(SInt32 key, const char* list, SInt32 entry);
};

class CDecodeGlobalState {
 public:
  static constexpr int kGlobalCount = 32;

  explicit CDecodeGlobalState(CDecodeLibRef* owner = nullptr) : m_pOwner(owner) { Reset(); }

  void Reset();
  static bool IsValidGlobalIndex(UInt8 index) { return index >= 1 && index <= 31; }
  bool SetGlobal(UInt8 index, SInt32 value);
  SInt32 GetGlobal(UInt8 index) const { return IsValidGlobalIndex(index) ? m_nGlobals[index] : 0; }
  // The handle that holds this state, for the ops that call the client back.
  CDecodeLibRef* GetOwner() const { return m_pOwner; }

  SInt32 m_nGlobals[kGlobalCount];
  CDecodeMarkArray m_Marks;

 private:
  CDecodeLibRef* m_pOwner;
};

UInt8 DefaultNameLookupProc(UInt8 tagClass, UInt8 tagType, const UInt8* fieldBytes,
                            UInt32* colourOut, char* nameOut);
SInt16 DefaultChooseDecoderProc(SInt16 count, const char* names, SInt16 defaultRow);

// The library handle. Every entry point checks the mark before anything else.
class CDecodeLibRef {
 public:
  static constexpr UInt32 kMagic = 0x44434F44;  // 'DCOD'

  CDecodeLibRef();
  ~CDecodeLibRef();
  CDecodeLibRef(const CDecodeLibRef&) = delete;
  CDecodeLibRef& operator=(const CDecodeLibRef&) = delete;

  // Not null and marked.
  static bool IsValid(const CDecodeLibRef* lib) { return lib != nullptr && lib->m_nMagic == kMagic; }

  UInt32 m_nMagic;
  CDecodeGlobalState m_State;
  DecodeNameLookupProc m_pNameLookupProc;
  DecodeChooseDecoderProc m_pChooseDecoderProc;
  DecodeUserOpProc m_pUserOpProc;
};
