// Name files: the XML form (versions 1.0 to 3.0, any root element name) and the
// tab-separated text form, their readers, their writers and the words of both forms.
#pragma once

#include <string>

#include "platform/toolbox/MacTypes.h"

class CByteStream;
class CNameTable;

class NameTableFile {
 public:
  // Element and attribute names of one XML version, by key.
  enum Key {
    kKey_Version,
    kKey_Entry,
    kKey_Color,
    kKey_Group,
    kKey_ModDate,
    kKey_UsedDate,
    kKey_Address,
    kKey_Protocol,
    kKey_Port,
    kKey_Name,
    kKey_Class,
    kKey_Type,
    kKey_NodeType,
    kKey_ResolveType,
    kKey_Source,
    kKeyCount
  };
  static const char* const s_Version1Keys[kKeyCount];
  static const char* const s_Version2Keys[kKeyCount];
  static const char* const s_Version3Keys[kKeyCount];
  static const char* const* const s_pCurrentVersionKeys;
  static const char* const kElementName_Root;
  static const char* const kAttributeName_Version;

  // What a reader left out, and why.
  struct SSkipped {
    UInt32 noName = 0;      // entries or lines without a name
    UInt32 unreadable = 0;  // entries or lines whose class, type or value cannot be read
    // Where an XML file stopped being readable (1-based line, 0: it was read to its end)
    // and the entries from there on that were not read.
    UInt32 damagedLine = 0;
    UInt32 unreached = 0;
  };

  // Readers. Each counts the entries found (named, with a value that parsed), added and
  // ignored (duplicates the table keeps), and, when asked, those it skipped.
  static bool NameTableImportXML(const CByteStream& data, CNameTable* table, UInt32& found,
                                 UInt32& added, UInt32& ignored, SSkipped* skipped = nullptr);
  // False only for a null table.
  static bool NameTableImportText(const CByteStream& data, CNameTable* table, UInt32& found,
                                  UInt32& added, UInt32& ignored, SSkipped* skipped = nullptr);

  // Writers: removed and derived entries and values without a word are left out.
  static bool NameTableExportXML(CNameTable* table, CByteStream& out);
  static bool NameTableExportText(CNameTable* table, CByteStream& out, char separator);

  // Words of the attributes; null when a value has none.
  static const char* GetMediaSpecName(UInt8 type);
  static const char* GetNodeTypeName(UInt8 nodeType);
  static const char* GetResolveTypeName(UInt8 resolveType);  // 3.0 words
  static const char* GetSourceTypeName(UInt8 source);
  // Values of words, compared ignoring case; false for an unknown or null word.
  static bool GetMediaSpecType(const char* word, UInt8& type);
  static bool GetNodeType(const char* word, UInt8& nodeType);
  static bool GetResolveTypeVersion2(const char* word, UInt8& resolveType);
  static bool GetResolveTypeVersion3(const char* word, UInt8& resolveType);
  static bool GetSourceType(const char* word, UInt8& source);

  // A UTC time "YYYY-MM-DDThh:mm:ss.000Z" as seconds since 1970; false when the text is
  // too short, a field is not a number or the time is out of range.
  static bool ParseDate(const char* text, UInt32& outSeconds);
  static std::string FormatDate(UInt32 seconds);

  // The trace of skipped elements; it discards its arguments.
  static void NoTrace(const char* format, ...);
};
