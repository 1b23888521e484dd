// What the plug-in host needs of the name table for the name callbacks: names of
// media values and back, automatic colours, adding an entry, and the groups of a
// sub-table. The application's name table is reached through it; it may be absent.
#pragma once

#include "names/SNameTableEntry.h"
#include "packets/MediaSpec.h"
#include "platform/toolbox/MacTypes.h"

class IPluginNameTable {
 public:
  virtual ~IPluginNameTable() = default;

  // The name of the media value, or on a miss its text form, into name (256 bytes);
  // true only on a hit.
  virtual bool SpecToName(const CMediaSpec& spec, char* name) = 0;
  // 1: the text names (or parses as) a media value of the type; 2: only of another
  // type; 0: nothing. The out parameter receives the media value.
  virtual UInt8 NameToSpec(const char* text, UInt8 specType, CMediaSpec& spec) = 0;
  virtual UInt32 GenerateAutoColor(const CMediaSpec& spec) = 0;
  // True when stored.
  virtual bool AddEntry(SNameTableEntry& entry, bool replaceSameName, bool allowDuplicateName,
                        bool replaceSameAddress, bool addNew) = 0;

  // Groups of the sub-table of a class (1 protocols, 2 addresses, 3 ports).
  virtual bool HasSubTable(UInt8 specClass) = 0;
  // The 1-based index of the group of that name (case-insensitive), kNoGroup when none.
  virtual UInt8 GroupNameToIndex(UInt8 specClass, const char* group) = 0;
  // Appends a group; its index.
  virtual UInt8 AddGroup(UInt8 specClass, const char* group) = 0;
};
