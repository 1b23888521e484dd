/*
 * Keeps the decoder globals and the remembered decoder choices, and builds the library handle with
 * default callbacks. Marks form a bounded list, newest first, keyed by key and list name; globals
 * are indexed 1 to 31.
 */
#include "decode/CDecodeGlobalState.h"

#include <cstring>

namespace {

// A list name as a mark keeps it: at most 63 characters.
void CopyListName(char (&out)[64], const char* list) {
  // Zero-filling the whole buffer keeps names comparable with strcmp. A 70-character name keeps
  // its first 63 characters.
  std::memset(out, 0, sizeof(out));
  if (list != nullptr) {
    std::memcpy(out, list, strnlen(list, sizeof(out) - 1));
  }
}

}  // namespace

CDecodeMarkArray::~CDecodeMarkArray() = default;

SInt32 CDecodeMarkArray::FindMark(SInt32 key, const char* list) const {
  CDecodeMark probe{};
  CopyListName(probe.m_szList, list);
  for (SInt32 i = 0; i < SInt32(GetCount()); ++i) {
    const CDecodeMark* mark = GetItem(i);
    if (mark->m_nKey == key && std::strcmp(mark->m_szList, probe.m_szList) == 0) {
      return i;
    }
  }
  return -1;
}

void CDecodeMarkArray::AddMark(SInt32 key, const char* list, SInt32 entry) {
  CDecodeMark mark{};
  mark.m_nKey = key;
  mark.m_nEntry = entry;
  CopyListName(mark.m_szList, list);
  // Every older mark with the same key and list is removed before the new one goes to the front,
  // so at most one such mark exists.
  for (SInt32 index = FindMark(key, mark.m_szList); index >= 0;
       index = FindMark(key, mark.m_szList)) {
    RemoveItems(1, index);
  }
  InsertItems(1, 0, mark);
  // Past 64 marks, the oldest ones at the end are dropped.
  while (GetCount() > kMaxMarks) {
    RemoveItems(1, SInt32(GetCount()) - 1);
  }
}

void CDecodeGlobalState::Reset() {
  std::memset(m_nGlobals, 0, sizeof(m_nGlobals));
  m_Marks.RemoveAllItems();
}

bool CDecodeGlobalState::SetGlobal(UInt8 index, SInt32 value) {
  // Index 0 and indexes above 31 are refused, so slot 0 stays 0 after Reset.
  if (!IsValidGlobalIndex(index)) {
    return false;
  }
  m_nGlobals[index] = value;
  return true;
}

// The default callbacks report no name and no choice (-1).
UInt8 DefaultNameLookupProc(UInt8, UInt8, const UInt8*, UInt32*, char*) { return 0; }

SInt16 DefaultChooseDecoderProc(SInt16, const char*, SInt16) { return -1; }

CDecodeLibRef::CDecodeLibRef()
    : m_nMagic(kMagic),
      m_State(this),
      m_pNameLookupProc(DefaultNameLookupProc),
      m_pChooseDecoderProc(DefaultChooseDecoderProc),
      m_pUserOpProc(nullptr) {}

CDecodeLibRef::~CDecodeLibRef() { m_nMagic = 0; }
