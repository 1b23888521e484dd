/*
 * Reads and writes the name table as files in two forms: XML whose element names depend on the
 * file's version (1.0, 2.0 or 3.0), and lines of tab-separated fields. Word tables turn the
 * numeric type, node, resolve and source codes into the words used in files and back, and dates
 * are UTC strings at fixed positions. Both importers stop the table's broadcasting, add each
 * readable entry, count entries found, added and ignored, and count the ones they skip; the XML
 * importer also records where a damaged file stopped. The exporters walk the address, protocol and
 * port sub-tables in turn and leave out removed and derived entries. ImportNameTable reads a file
 * whole, tries it on a throwaway table, asks to merge or replace only when names were found, then
 * imports for real and reports the counts in one message.
 */
#include "names/NameTableFile.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "foundation/ByteStream.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "foundation/XMLDoc.h"
#include "foundation/XMLParser.h"
#include "foundation/XString.h"
#include "names/CNameTable.h"
#include "names/INamePrefsStore.h"
#include "names/INameTableUI.h"
#include "names/UNameClock.h"
#include "packets/MediaSpecUtil.h"
#include "platform/files/Files.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/TextUtils.h"

namespace {

log4cpp::Category& sNameTableFileLog = log4cpp::Category::getInstance("NameTableFile");

// Pairs a stored code with its word in files; lookups scan in table order and the first match
// wins.
struct SWord {
  UInt8 value;
  const char* word;
};

const SWord s_MediaSpecNames[] = {
    {kMediaSpecType_EthernetAddr, "Ethernet"},
    {kMediaSpecType_TokenRingAddr, "TokenRing"},
    {kMediaSpecType_AppleTalkAddr, "AppleTalk"},
    {kMediaSpecType_IPAddr, "IP"},
    {kMediaSpecType_DECnetAddr, "DECnet"},
    {kMediaSpecType_EthernetProto, "EtherProto"},
    {kMediaSpecType_LSAP, "LSAP"},
    {kMediaSpecType_SNAP, "SNAP"},
    {kMediaSpecType_IPPort, "IPPort"},
    {kMediaSpecType_ATPort, "ATPort"},
};

const SWord s_NodeTypeNames[] = {
    {0, "Unknown"}, {1, "Workstation"}, {2, "Server"},  {3, "Router"},
    {4, "Switch"},  {5, "Repeater"},    {6, "Printer"}, {7, "Access Point"},
};

const SWord s_ResolveTypeNamesv3[] = {
    {0x00, "Unknown"}, {0x10, "Active"},   {0x20, "Passive"}, {0x30, "User"},
    {0x40, "Plugin"},  {0x60, "Wildcard"}, {0xE0, "None"},
};

// Version 2 maps several words to other codes than version 3: "Passive" is 0x30 here but 0x20
// there, "User" 0x40 against 0x30, "Plugin" 0x60 against 0x40. Import chooses the table by file
// version; export always writes version 3 words.
const SWord s_ResolveTypeNamesv2[] = {
    {0x00, "Unknown"}, {0x10, "Active"}, {0x30, "Passive"},
    {0x40, "User"},    {0x60, "Plugin"}, {0xE0, "Wildcard"},
};

const SWord s_SourceTypeNames[] = {{0, "Unknown"}, {1, "IP"}, {2, "AppleTalk"}};

// Null for a code with no word; the exporters then leave out the attribute or the entry.
template <size_t N>
const char* WordOf(const SWord (&table)[N], UInt8 value) {
  for (const SWord& entry : table) {
    if (entry.value == value) {
      return entry.word;
    }
  }
  return nullptr;
}

// Words match without regard to case; on failure value is left unchanged.
template <size_t N>
bool ValueOf(const SWord (&table)[N], const char* word, UInt8& value) {
  if (word == nullptr) {
    SignalText_("!(inName != 0)");
    return false;
  }
  for (const SWord& entry : table) {
    if (stricmp(entry.word, word) == 0) {
      value = entry.value;
      return true;
    }
  }
  return false;
}

constexpr SInt16 kCaptionStrings = 2001;
constexpr SInt16 kImportCaption = 38;
constexpr SInt16 kExportCaption = 41;

std::string StringListItem(SInt16 list, SInt16 item) {
  Str255 text;
  GetIndString(text, list, item);
  return p2stdstring(text);
}

// The progress dialog for the length of a scope.
class StNameProgress {
 public:
  // Progress begins here and ends in the destructor, so the dialog is closed even when an import
  // throws.
  StNameProgress(SInt16 captionItem, UInt32 minimum, UInt32 maximum) {
    INameTableUI::Get().BeginProgress(StringListItem(kCaptionStrings, captionItem), minimum,
                                      maximum);
  }
  ~StNameProgress() { INameTableUI::Get().EndProgress(); }
  StNameProgress(const StNameProgress&) = delete;
  StNameProgress& operator=(const StNameProgress&) = delete;
  void Set(UInt32 position) { INameTableUI::Get().SetProgress(position); }
};

// Logs and throws; every call sits inside an importer's try, so it ends reading and leaves the
// damaged position recorded.
[[noreturn]] void Malformed(const char* what) {
  sNameTableFileLog.warn("name file: %s", what);
  ULog4Cpp::Throw('asrt', "NameTableImportXML", "NameTableFile", __LINE__);
}

// Reads the rest of an element whose start tag was read: its children, then its end tag.
void SkipElement(XXMLParseIterator& parser, XXMLElement& element) {
  // An empty element has no children or end tag to read. Otherwise children are consumed until
  // none are left, and a missing end tag stops the whole import.
  NameTableFile::NoTrace("Skipping @ line %d\n", int(parser.GetLine()));
  if (parser.IsEmptyElement()) {
    return;
  }
  for (;;) {
    XXMLElement child;
    if (!parser.NextRoot(child, &element)) {
      break;
    }
  }
  if (!parser.EndElement(&element)) {
    Malformed("an element that is skipped does not end");
  }
}

// "#RRGGBB" as 0x00BBGGRR; false for anything else.
bool ParseColour(const XString& text, UInt32& colour) {
  // Hex digits after the first character are read as RRGGBB: "#1A2B3C" gives 0x3C2B1A. Fewer
  // digits are accepted, so "#FF" reads as 0x0000FF and gives 0xFF0000.
  const char* s = text;
  if (text.GetLength() < 2) {
    return false;
  }
  char* end = nullptr;
  const unsigned long value = std::strtoul(s + 1, &end, 16);
  if (end == s + 1 || value > 0xFFFFFF) {
    return false;
  }
  const UInt32 rgb = UInt32(value);
  colour = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16);
  return true;
}

// The entry start tags ("<" and an entry key, then a space, "/" or ">") in the data from
// an offset on: the entries a reader that stopped there leaves unread.
UInt32 CountEntryTags(const CByteStream& data, long from, const char* const* keys) {
  // Counts entries left unread after the reader stopped. Keys are null when reading failed before
  // the version was known; then both "NameTableEntry" (version 1) and "Entry" (versions 2 and 3)
  // are counted.
  const char* bytes = static_cast<const char*>(data.GetData());
  if (bytes == nullptr || from < 0 || UInt64(from) >= data.GetLength()) {
    return 0;
  }
  const std::string_view text(bytes + from, size_t(data.GetLength() - UInt64(from)));
  // Before the version is known, the entry key of any version.
  const char* const entryKeys[2] = {
      keys != nullptr ? keys[NameTableFile::kKey_Entry] : NameTableFile::s_Version1Keys[NameTableFile::kKey_Entry],
      keys != nullptr ? keys[NameTableFile::kKey_Entry] : NameTableFile::s_Version3Keys[NameTableFile::kKey_Entry]};
  UInt32 count = 0;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    for (const char* key : entryKeys) {
      const size_t n = std::strlen(key);
      // The key must be followed by white space, "/" or ">": "<Entry>" and "<Entry />" count,
      // "<EntryX" does not.
      if (text.compare(at + 1, n, key) == 0 && at + 1 + n < text.size() &&
          std::strchr(" \t\r\n/>", text[at + 1 + n]) != nullptr) {
        ++count;
        break;
      }
    }
  }
  return count;
}

UInt32 LineAt(const CByteStream& data, long offset) {
  const char* bytes = static_cast<const char*>(data.GetData());
  if (bytes == nullptr) {
    return 1;
  }
  // The line of the markup at the offset, past the white space before it.
  size_t end = std::min<size_t>(size_t(std::max<long>(offset, 0)), size_t(data.GetLength()));
  while (end < data.GetLength() && std::isspace(static_cast<unsigned char>(bytes[end]))) {
    ++end;
  }
  return UInt32(1 + std::count(bytes, bytes + end, '\n'));
}

// A bad date is logged and replaced by the fallback, so one bad date does not cost the entry.
UInt32 ParseDateOr(const XString& text, UInt32 fallback) {
  UInt32 seconds = 0;
  if (NameTableFile::ParseDate(text, seconds)) {
    return seconds;
  }
  sNameTableFileLog.warn("name file: date \"%s\" is not a valid time; the import time is used",
            static_cast<const char*>(text));
  return fallback;
}

}  // namespace

// The arrays are indexed by Key. Versions 2 and 3 share every element name except the version
// string; they differ only in their resolve words.
const char* const NameTableFile::s_Version1Keys[kKeyCount] = {
    "1.0",  "NameTableEntry", "Color", "Group", "ModDate",  "UsedDate",    "Address",   "Protocol",
    "Port", "Name",           "Class", "Type",  "NodeType", "ResolveType", "SourceType"};
const char* const NameTableFile::s_Version2Keys[kKeyCount] = {
    "2.0",  "Entry", "Color", "Group", "Mod",  "Used",    "Address", "Protocol",
    "Port", "Name",  "Class", "Type",  "Node", "Resolve", "Source"};
const char* const NameTableFile::s_Version3Keys[kKeyCount] = {
    "3.0",  "Entry", "Color", "Group", "Mod",  "Used",    "Address", "Protocol",
    "Port", "Name",  "Class", "Type",  "Node", "Resolve", "Source"};
const char* const* const NameTableFile::s_pCurrentVersionKeys = NameTableFile::s_Version3Keys;
const char* const NameTableFile::kElementName_Root = "NameTable";
const char* const NameTableFile::kAttributeName_Version = "Version";

// Trace output is discarded.
void NameTableFile::NoTrace(const char*, ...) {}

// ---- words ----

const char* NameTableFile::GetMediaSpecName(UInt8 type) { return WordOf(s_MediaSpecNames, type); }
const char* NameTableFile::GetNodeTypeName(UInt8 nodeType) {
  return WordOf(s_NodeTypeNames, nodeType);
}
const char* NameTableFile::GetResolveTypeName(UInt8 resolveType) {
  return WordOf(s_ResolveTypeNamesv3, resolveType);
}
const char* NameTableFile::GetSourceTypeName(UInt8 source) {
  return WordOf(s_SourceTypeNames, source);
}
bool NameTableFile::GetMediaSpecType(const char* word, UInt8& type) {
  return ValueOf(s_MediaSpecNames, word, type);
}
bool NameTableFile::GetNodeType(const char* word, UInt8& nodeType) {
  return ValueOf(s_NodeTypeNames, word, nodeType);
}
bool NameTableFile::GetResolveTypeVersion2(const char* word, UInt8& resolveType) {
  return ValueOf(s_ResolveTypeNamesv2, word, resolveType);
}
bool NameTableFile::GetResolveTypeVersion3(const char* word, UInt8& resolveType) {
  return ValueOf(s_ResolveTypeNamesv3, word, resolveType);
}
bool NameTableFile::GetSourceType(const char* word, UInt8& source) {
  return ValueOf(s_SourceTypeNames, word, source);
}

// ---- dates ----

bool NameTableFile::ParseDate(const char* text, UInt32& outSeconds) {
  if (text == nullptr) {
    return false;
  }
  // The length is bounded at 64, so unterminated text is not read further than that.
  const size_t length = strnlen(text, 64);
  // The numbers at positions 0, 5, 8, 11, 14 and 17, each of its full width.
  static const struct {
    size_t at;
    size_t width;
  } kFields[6] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}};
  int values[6];
  for (int i = 0; i < 6; ++i) {
    if (kFields[i].at + kFields[i].width > length) {
      return false;
    }
    int value = 0;
    for (size_t k = 0; k < kFields[i].width; ++k) {
      const char c = text[kFields[i].at + k];
      if (!std::isdigit(static_cast<unsigned char>(c))) {
        return false;
      }
      value = value * 10 + (c - '0');
    }
    values[i] = value;
  }
  // A seconds value of 60 is accepted.
  if (values[1] < 1 || values[1] > 12 || values[2] < 1 || values[2] > 31 || values[3] > 23 ||
      values[4] > 59 || values[5] > 60) {
    return false;
  }
  std::tm time{};
  time.tm_year = values[0] - 1900;
  time.tm_mon = values[1] - 1;
  time.tm_mday = values[2];
  time.tm_hour = values[3];
  time.tm_min = values[4];
  time.tm_sec = values[5];
  // The fields are taken as UTC. A result before 1970 or past the UInt32 range is rejected.
  const time_t seconds = timegm(&time);
  if (seconds < 0 || seconds > time_t(0xFFFFFFFFu)) {
    return false;
  }
  outSeconds = UInt32(seconds);
  return true;
}

// Writes the layout ParseDate reads; the trailing ".000Z" is ignored on reading because only the
// first 19 characters are parsed.
std::string NameTableFile::FormatDate(UInt32 seconds) {
  const time_t when = time_t(seconds);
  std::tm time{};
  gmtime_r(&when, &time);
  char text[80];  // room for six full ints, though a UInt32 date needs 24 characters
  std::snprintf(text, sizeof text, "%4.4d-%2.2d-%2.2dT%2.2d:%2.2d:%2.2d.000Z", time.tm_year + 1900,
                time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  return text;
}

// ---- XML reader ----

bool NameTableFile::NameTableImportXML(const CByteStream& data, CNameTable* table, UInt32& found,
                                       UInt32& added, UInt32& ignored, SSkipped* skipped) {
  // Counters and skip counts are reset on every call; a local record stands in when the caller
  // passes none.
  found = added = ignored = 0;
  SSkipped skips;
  if (skipped == nullptr) skipped = &skips;
  *skipped = SSkipped();
  if (table == nullptr) {
    // A null table throws to the caller before broadcasting is stopped.
    ULog4Cpp::ThrowNull("inNameTable", "NameTableImportXML", "NameTableFile", __LINE__);
  }
  // Broadcasting stays stopped for the whole read and is restarted after the exception handler on
  // every path past here.
  table->StopBroadcasting();
  // Where reading stopped when the file is damaged; -1 once it was read to its end.
  long stoppedAt = 0;
  const char* const* keys = nullptr;
  try {
    XXMLParseIterator parser;
    if (!parser.SetDataSource(data) || !parser.InitParser()) {
      Malformed("no XML prolog");
    }
    // Set after the prolog, so a failure at the root reports the root's line.
    stoppedAt = parser.GetPosition();
    XXMLElement root;
    if (!parser.NextChild(root, nullptr)) {
      Malformed("no root element");
    }
    XString version;
    if (!root.GetNamedAttributeValue(kAttributeName_Version, version)) {
      Malformed("the root element has no version");
    }
    // Version 1.0 and 2.0 files use the version 2 resolve words.
    bool (*resolveWord)(const char*, UInt8&) = GetResolveTypeVersion2;
    if (version == "1.0") {
      keys = s_Version1Keys;
    } else if (version == "2.0") {
      keys = s_Version2Keys;
    } else if (version == "3.0") {
      keys = s_Version3Keys;
      resolveWord = GetResolveTypeVersion3;
    } else {
      Malformed("unknown version");
    }

    // Progress runs in units of 8 bytes: a file of 80000 bytes gives a range of 1 to 10000.
    StNameProgress progress(kImportCaption, 1, data.GetLength() / 8);
    const UInt32 now = UNameClock::Now();
    const bool emptyRoot = parser.IsEmptyElement();
    while (!emptyRoot) {
      // Marked before each child, so a damaged entry reports the line where it starts.
      stoppedAt = parser.GetPosition();
      XXMLElement element;
      if (!parser.NextChild(element, &root)) {
        break;
      }
      progress.Set(UInt32(parser.GetPosition() / 8));

      SNameTableEntry entry;
      // The entry is zeroed, then given the import time for both dates and no group; children that
      // are absent keep these values.
      std::memset(static_cast<void*>(&entry), 0, sizeof entry);
      entry.fModDate = entry.fUsedDate = now;
      entry.fGroup = kNoGroup;
      UInt8 mediaType = 0;

      XString className;
      // An element of another name or without a class attribute is counted unreadable and skipped
      // whole, so the parser stays in step.
      if (element.GetName() != keys[kKey_Entry] ||
          !element.GetNamedAttributeValue(keys[kKey_Class], className)) {
        ++skipped->unreadable;
        SkipElement(parser, element);
        continue;
      }
      Key valueKey;
      if (className == keys[kKey_Address]) {
        valueKey = kKey_Address;
      } else if (className == keys[kKey_Protocol]) {
        valueKey = kKey_Protocol;
      } else if (className == keys[kKey_Port]) {
        valueKey = kKey_Port;
      } else {
        ++skipped->unreadable;
        SkipElement(parser, element);
        continue;
      }

      // Only the first value child and the first name child are taken; a second one falls through
      // to the later branches.
      bool valueSeen = false;
      bool nameSeen = false;
      XString value;
      XString groupName;
      bool namedGroup = false;
      const bool emptyEntry = parser.IsEmptyElement();
      while (!emptyEntry) {
        XXMLElement child;
        if (!parser.NextRoot(child, &element)) {
          break;
        }
        const XString childName = child.GetName();
        if (!valueSeen && childName == keys[valueKey]) {
          valueSeen = true;
          value = child.GetValue();
          XString word;
          // An unknown type word leaves the media type 0 and its other attributes unread; the
          // value is still kept for StringToSpec to judge.
          if (!child.GetNamedAttributeValue(keys[kKey_Type], word) ||
              !GetMediaSpecType(word, mediaType)) {
            mediaType = 0;
            continue;
          }
          if (valueKey == kKey_Address) {
            if (child.GetNamedAttributeValue(keys[kKey_NodeType], word)) {
              UInt8 nodeType = 0;
              // An unknown node type word gives node type 0.
              entry.fNodeType = GetNodeType(word, nodeType) ? nodeType : 0;
            }
            // Resolve and source codes share one byte: version 3 "Passive" (0x20) with source "IP"
            // (1) gives 0x21.
            UInt8 bits = 0;
            if (child.GetNamedAttributeValue(keys[kKey_ResolveType], word) &&
                resolveWord(word, bits)) {
              entry.fResolveType |= bits;
            }
            if (child.GetNamedAttributeValue(keys[kKey_Source], word) &&
                GetSourceType(word, bits)) {
              entry.fResolveType |= bits;
            }
          }
        } else if (!nameSeen && childName == keys[kKey_Name]) {
          nameSeen = true;
          entry.SetName(child.GetValue());
        } else if (childName == keys[kKey_Color]) {
          UInt32 colour = 0;
          if (ParseColour(child.GetValue(), colour)) {
            entry.fColor = colour;
          }
        } else if (childName == keys[kKey_Group]) {
          groupName = child.GetValue();
          namedGroup = true;
        } else if (childName == keys[kKey_UsedDate]) {
          entry.fUsedDate = ParseDateOr(child.GetValue(), now);
        } else if (childName == keys[kKey_ModDate]) {
          entry.fModDate = ParseDateOr(child.GetValue(), now);
        } else {
          SignalText_("!(0)");
        }
      }
      // A missing end tag stops the import as damaged.
      if (!emptyEntry && !parser.EndElement(&element)) {
        Malformed("an entry does not end");
      }

      // Readability is checked before the name, so an entry with neither counts as unreadable.
      if (!valueSeen || !UMediaSpecUtils::StringToSpec(value, mediaType, entry.fSpec)) {
        ++skipped->unreadable;
        continue;
      }
      // A name of white space only counts as no name.
      if (!nameSeen || std::string(entry.fName).find_first_not_of(" \t\r\n") == std::string::npos) {
        ++skipped->noName;
        continue;
      }
      CNameSubTable* subTable = table->ClassToSubTable(entry.fSpec.fClass);
      // Groups are matched by name in the entry's sub-table and created when missing. A failed
      // creation leaves the entry with no group.
      if (namedGroup && subTable != nullptr) {
        char name[kNameFieldSize];
        CopyNameField(name, groupName);
        UInt32 group = subTable->GroupNameToIndex(name);
        if (group == kNoGroup) {
          const SInt32 made = subTable->AddGroup(name);
          group = made > 0 ? UInt32(made) : kNoGroup;
        }
        entry.fGroup = UInt8(group);
      }
      // Every entry that reaches AddEntry is found; those it refuses count as ignored, and the
      // report calls them duplicates.
      ++found;
      if (table->AddEntry(entry, false, true, false, true)) {
        ++added;
      } else {
        ++ignored;
      }
    }
    // Children stop at the root's end tag, or where the file is damaged.
    if (emptyRoot || parser.EndElement(&root)) {
      stoppedAt = -1;
    } else {
      sNameTableFileLog.warn("name file: the entries end before the root element does");
    }
  }
  // Exceptions from Malformed or the parser are logged and swallowed, and execution continues
  // below with the counts so far.
  SquelchExceptions_(sNameTableFileLog, log4cpp::Priority::ERROR, "NameTableImportXML")
  if (stoppedAt >= 0) {
    // Damage details are filled in only when the file was not read to its end.
    skipped->damagedLine = LineAt(data, stoppedAt);
    skipped->unreached = CountEntryTags(data, stoppedAt, keys);
  }
  // The function returns true even for a damaged file; the counts and skip record carry the
  // result.
  table->StartBroadcasting();
  table->NamesImported();
  return true;
}

// ---- text reader ----

bool NameTableFile::NameTableImportText(const CByteStream& data, CNameTable* table, UInt32& found,
                                        UInt32& added, UInt32& ignored, SSkipped* skipped) {
  found = added = ignored = 0;
  SSkipped skips;
  if (skipped == nullptr) skipped = &skips;
  *skipped = SSkipped();
  // Unlike the XML reader, a null table is signalled and reported as false.
  if (table == nullptr) {
    SignalText_("!(inNameTable != 0)");
    return false;
  }
  const char* p = static_cast<const char*>(data.GetData());
  // Missing data gives a length of 0, so no lines are read, but broadcasting is still stopped and
  // restarted.
  const size_t n = p != nullptr ? data.GetLength() : 0;
  auto isEOL = [](char c) { return c == '\r' || c == '\n'; };

  table->StopBroadcasting();
  {
    StNameProgress progress(kImportCaption, 1, UInt32(n));
    const UInt32 now = UNameClock::Now();
    size_t pos = 0;
    try {
      while (pos < n) {
        while (pos < n && isEOL(p[pos])) {
          ++pos;
        }
        // A line starting with "#" is a comment; blank lines before and after it are passed over
        // too.
        while (pos < n && p[pos] == '#') {
          while (pos < n && !isEOL(p[pos])) {
            ++pos;
          }
          while (pos < n && isEOL(p[pos])) {
            ++pos;
          }
        }
        if (pos >= n) {
          break;
        }
        // Progress here runs in bytes.
        progress.Set(UInt32(pos));

        // Fields end at a tab; a line end ends the line, so a line with fewer than two
        // tabs is dropped instead of swallowing the lines after it.
        auto field = [&](auto stop) {
          const size_t start = pos;
          while (pos < n && !stop(p[pos])) {
            ++pos;
          }
          return std::string(p + start, pos - start);
        };
        // A line such as "gateway<TAB>IP<TAB>value<TAB><TAB>5 # note" gives name "gateway", word
        // "IP", the value, and colour "5".
        const std::string name = field([&](char c) { return c == '\t' || isEOL(c); });
        bool complete = pos < n && p[pos] == '\t';
        std::string word;
        std::string value;
        std::string colour;
        if (complete) {
          ++pos;
          word = field([&](char c) { return c == '\t' || isEOL(c); });
          // A tab must follow the type word; the value may end at the line end.
          complete = pos < n && p[pos] == '\t';
        }
        if (complete) {
          ++pos;
          value = field([&](char c) { return c == '\t' || isEOL(c); });
          if (pos < n && p[pos] == '\t') {
            while (pos < n && p[pos] == '\t') {
              ++pos;
            }
            // Any run of tabs may come before the colour, which ends at white space, a tab, "#" or
            // the line end.
            colour = field([&](char c) { return isEOL(c) || c == '\t' || c == ' ' || c == '#'; });
          }
        }
        // The rest of the line, such as a trailing comment, is passed over.
        while (pos < n && !isEOL(p[pos])) {
          ++pos;
        }
        UInt8 type = 0;
        SNameTableEntry entry;
        std::memset(static_cast<void*>(&entry), 0, sizeof entry);
        // A line counts as unreadable when it has fewer than two tabs, an unknown type word, or a
        // value that cannot be parsed.
        if (!complete || !GetMediaSpecType(word.c_str(), type) ||
            !UMediaSpecUtils::StringToSpec(value.c_str(), type, entry.fSpec)) {
          ++skipped->unreadable;
          continue;
        }
        if (name.find_first_not_of(" \t") == std::string::npos) {
          ++skipped->noName;
          continue;
        }
        entry.SetName(name.c_str());
        // The colour is a decimal index, cut to a byte: "260" becomes index 4, and text that is
        // not a number becomes index 0.
        entry.fColor = colour.empty()
                           ? 0
                           : GetSV3xIndexedColor(UInt8(std::strtoul(colour.c_str(), nullptr, 10)));
        entry.fModDate = entry.fUsedDate = now;
        entry.fNodeType = kNodeType_Unknown;
        entry.fResolveType = kResolveType_Unknown;
        entry.fGroup = kNoGroup;
        entry.fFlags = 0;
        ++found;
        if (table->AddEntry(entry, false, true, true, true)) {
          ++added;
        } else {
          ++ignored;
        }
      }
    }
    // Exceptions are logged and swallowed; broadcasting is restarted and the import is announced
    // on either path.
    SquelchExceptions_(sNameTableFileLog, log4cpp::Priority::ERROR, "NameTableImportText")
        table->StartBroadcasting();
    table->NamesImported();
  }
  return true;
}

// ---- writers ----

namespace {

// Visits the address, protocol and port sub-tables in that order, each from index 1, and leaves
// out entries flagged removed or derived.
template <typename EachEntry>
void ForEachStoredEntry(CNameTable* table, EachEntry each) {
  for (CNameSubTable* subTable :
       {table->GetAddressSubTable(), table->GetProtocolSubTable(), table->GetPortSubTable()}) {
    const SInt32 count = subTable->GetCount();
    for (SInt32 index = 1; index <= count; ++index) {
      SNameTableEntry* entry = nullptr;
      if (subTable->IndexToEntryPtr(index, entry) &&
          (entry->fFlags & (kNameFlag_Removed | kNameFlag_Derived)) == 0) {
        each(*subTable, *entry);
      }
    }
  }
}

// Null for any other class; the entry is then left out of the XML.
const char* ClassKey(UInt8 specClass) {
  const char* const* keys = NameTableFile::s_pCurrentVersionKeys;
  switch (specClass) {
    case kMediaSpecClass_Address:
      return keys[NameTableFile::kKey_Address];
    case kMediaSpecClass_Protocol:
      return keys[NameTableFile::kKey_Protocol];
    case kMediaSpecClass_Port:
      return keys[NameTableFile::kKey_Port];
    default:
      return nullptr;
  }
}

}  // namespace

// Builds the whole document in memory and writes it to the stream once at the end.
bool NameTableFile::NameTableExportXML(CNameTable* table, CByteStream& out) {
  if (table == nullptr) {
    SignalText_("!(inNameTable != 0)");
    return false;
  }
  const char* const* keys = s_pCurrentVersionKeys;
  // The progress range is the table's full count, while the step advances only for entries that
  // are visited.
  StNameProgress progress(kExportCaption, 1, table->GetCount());
  UInt32 step = 0;
  auto* root = new XXMLElement(XString(kElementName_Root), true);
  XXMLDoc document;
  document.SetRootElement(root);
  root->AddAttribute(kAttributeName_Version, keys[kKey_Version]);
  ForEachStoredEntry(table, [&](CNameSubTable& subTable, const SNameTableEntry& entry) {
    progress.Set(++step);
    char text[UMediaSpecUtils::kMaxSpecStringSize];
    const char* word = GetMediaSpecName(entry.fSpec.fType);
    const char* classKey = ClassKey(entry.fSpec.fClass);
    // An entry with no type word, no class key or a value that cannot be written is left out
    // without notice.
    if (word == nullptr || classKey == nullptr ||
        !UMediaSpecUtils::SpecToString(entry.fSpec, text)) {
      return;
    }
    auto* element = new XXMLElement(XString(keys[kKey_Entry]), true);
    element->AddAttribute(keys[kKey_Class], classKey);
    element->AddChild(keys[kKey_Name], entry.fName);
    auto* valueElement = new XXMLElement(XString(classKey), true);
    valueElement->AddValue(XString(text), false);
    valueElement->AddAttribute(keys[kKey_Type], word);
    if (entry.fSpec.fClass == kMediaSpecClass_Address) {
      if (entry.fNodeType != 0 && GetNodeTypeName(entry.fNodeType) != nullptr) {
        valueElement->AddAttribute(keys[kKey_NodeType], GetNodeTypeName(entry.fNodeType));
      }
      const UInt8 how = entry.fResolveType & kResolveTypeMask;
      // A resolve attribute is written only when the byte is 0x10 or more and its masked code has
      // a word.
      if (entry.fResolveType >= 0x10 && GetResolveTypeName(how) != nullptr) {
        valueElement->AddAttribute(keys[kKey_ResolveType], GetResolveTypeName(how));
      }
      const UInt8 source = entry.fResolveType & kResolveSourceMask;
      if (source != 0 && GetSourceTypeName(source) != nullptr) {
        valueElement->AddAttribute(keys[kKey_Source], GetSourceTypeName(source));
      }
    }
    element->AddChild(valueElement);
    if (entry.fColor != 0) {
      char colour[8];
      // The reverse of ParseColour: 0x3C2B1A is written as "#1A2B3C". A colour of 0 is not
      // written.
      std::snprintf(colour, sizeof colour, "#%02X%02X%02X", unsigned(entry.fColor & 0xFF),
                    unsigned((entry.fColor >> 8) & 0xFF), unsigned((entry.fColor >> 16) & 0xFF));
      element->AddChild(keys[kKey_Color], colour);
    }
    char groupName[kNameFieldSize];
    // A group is written only when the entry has one and its name is not empty.
    subTable.GetNthGroupName(entry.fGroup, groupName);
    if (entry.fGroup != kNoGroup && groupName[0] != '\0') {
      element->AddChild(keys[kKey_Group], groupName);
    }
    // A zero date is not written; the importer then uses the import time.
    if (entry.fModDate != 0) {
      element->AddChild(keys[kKey_ModDate], FormatDate(entry.fModDate).c_str());
    }
    if (entry.fUsedDate != 0) {
      element->AddChild(keys[kKey_UsedDate], FormatDate(entry.fUsedDate).c_str());
    }
    root->AddChild(element);
  });
  document.BuildStream(out);
  return true;
}

// Writes name, type word and value on one line each. With a tab separator this is the layout the
// text reader expects, without colour, group or dates.
bool NameTableFile::NameTableExportText(CNameTable* table, CByteStream& out, char separator) {
  if (table == nullptr) {
    SignalText_("!(inNameTable != 0)");
    return false;
  }
  StNameProgress progress(kExportCaption, 1, table->GetCount());
  UInt32 step = 0;
  // Fields are quoted only when the separator is a comma: "gw","IP","value".
  const bool quoted = separator == ',';
  ForEachStoredEntry(table, [&](CNameSubTable&, const SNameTableEntry& entry) {
    progress.Set(++step);
    char text[UMediaSpecUtils::kMaxSpecStringSize];
    const char* word = GetMediaSpecName(entry.fSpec.fType);
    if (word == nullptr || !UMediaSpecUtils::SpecToString(entry.fSpec, text)) {
      return;
    }
    const char* fields[3] = {entry.fName, word, text};
    std::string line;
    for (int i = 0; i < 3; ++i) {
      if (i > 0) {
        line += separator;
      }
      if (quoted) {
        line += '"';
      }
      line += fields[i];
      if (quoted) {
        line += '"';
      }
    }
    // Lines end in CR; the text reader accepts CR or LF.
    line += '\r';
    out.WriteBytes(line.data(), UInt32(line.size()));
  });
  return true;
}

// ---- import into the name table ----

namespace {

// The store of the table an import is tried on: it holds nothing and keeps nothing.
class CTrialNameStore : public INamePrefsStore {
 public:
  // Every read yields no data, so a table on this store loads nothing, and writes are dropped.
  void ReadPreferences(ResType, SInt16, Handle& outData) override { outData = nullptr; }
  void WritePreferences(ResType, SInt16, Handle) override {}
};

}  // namespace

// Returns -1 when the file cannot be read or an exception escapes, and 0 otherwise, including when
// the user cancels.
SInt32 CNameTable::ImportNameTable(const FSSpec& file) {
  constexpr SInt16 kQuestionStrings = 2000;
  constexpr SInt16 kImportQuestion = 67;
  // The file is named as every name is shown, in the log and the alerts alike.
  const std::string fileName = NameForDisplay(FSpGetDiskName(&file));
  try {
    // The file is read before anything is asked or replaced, so that a file that cannot be
    // read costs no names and no question.
    SInt16 refNum = -1;
    // The file is opened read-only and closed after reading, whether or not the read succeeded.
    OSErr err = FSpOpenDF(&file, fsRdPerm, &refNum);
    long size = 0;
    std::string bytes;
    if (err == noErr) {
      err = GetEOF(refNum, &size);
      if (err == noErr && size > 0) {
        bytes.resize(size_t(size));
        long count = size;
        err = FSRead(refNum, &count, bytes.data());
        // The buffer is trimmed to the bytes actually read.
        bytes.resize(size_t(count));
      }
      FSClose(refNum);
    }
    if (err != noErr || bytes.empty()) {
      sNameTableFileLog.error("name file \"%s\" is empty or cannot be read (%d)", fileName.c_str(), int(err));
      return -1;
    }

    CByteStream data;
    data.WriteBytes(bytes.data(), UInt32(bytes.size()));
    UInt32 found = 0;
    UInt32 added = 0;
    UInt32 ignored = 0;
    NameTableFile::SSkipped skipped;
    // Only "<?xml" at the very first byte selects the XML reader; anything else, leading white
    // space included, goes to the text reader.
    const bool xml = bytes.compare(0, 5, "<?xml") == 0;
    auto readInto = [&](CNameTable& table) {
      // The marker is reset, so the second read starts from the beginning like the first.
      data.SetMarker(0, kMarkerFromStart);
      if (xml) {
        NameTableFile::NameTableImportXML(data, &table, found, added, ignored, &skipped);
      } else {
        NameTableFile::NameTableImportText(data, &table, found, added, ignored, &skipped);
      }
    };
    // The file is read into a table of its own first: a file without a readable name is
    // told as such, without a question, and replaces nothing.
    {
      CTrialNameStore store;
      CNameTable trial(&store);
      readInto(trial);
    }
    // When nothing was found no question is asked, the table is untouched, and the message uses
    // the trial's counts.
    if (found > 0) {
      const long answer = UReporter::Ask(INameTableUI::kImportAlert,
                                         InsertName(StringListItem(kQuestionStrings, kImportQuestion), "^0",
                                                    FSpGetDiskName(&file)),
                                         INameTableUI::kMergeMessage);
      // Any answer other than merge or replace ends the import with no message.
      if (answer != INameTableUI::kMergeMessage && answer != INameTableUI::kReplaceMessage) {
        return 0;
      }
      if (answer == INameTableUI::kReplaceMessage) {
        ClearAll();
      }
      // The importer resets every count, so the message below reports this read and not the trial.
      readInto(*this);
    }
    const UInt32 skips = skipped.noName + skipped.unreadable;
    std::string message;
    char part[2048];
    if (found == 0) {
      std::snprintf(part, sizeof part,
                    "No names were found in the file \u201C%s\u201D. It may not be a valid Name Table "
                    "file.",
                    fileName.c_str());
    } else {
      std::snprintf(part, sizeof part, "%u %s read from the file \u201C%s\u201D: %u added, %u duplicates ignored.",
                    unsigned(found), found == 1 ? "name was" : "names were", fileName.c_str(), unsigned(added),
                    unsigned(ignored));
    }
    message = part;
    if (skips > 0) {
      // Skips are called entries for XML files and lines for text files.
      const char* what = xml ? (skips == 1 ? "entry was" : "entries were") : (skips == 1 ? "line was" : "lines were");
      std::snprintf(part, sizeof part, " %u %s skipped: %u without a name, %u that could not be read.",
                    unsigned(skips), what, unsigned(skipped.noName), unsigned(skipped.unreadable));
      message += part;
    }
    // Only the XML reader sets a damaged line.
    if (skipped.damagedLine > 0) {
      std::snprintf(part, sizeof part, " The file could not be read past line %u", unsigned(skipped.damagedLine));
      message += part;
      if (skipped.unreached > 0) {
        std::snprintf(part, sizeof part, ": %u more %s not read", unsigned(skipped.unreached),
                      skipped.unreached == 1 ? "entry was" : "entries were");
        message += part;
      }
      message += '.';
    }
    // The summary is shown through the error report even when the import succeeded.
    UReporter::Error(message);
    return 0;
  }
  // Any exception is logged and the import reports -1.
  SquelchExceptions_(sNameTableFileLog, log4cpp::Priority::ERROR, "ImportNameTable") return -1;
}
