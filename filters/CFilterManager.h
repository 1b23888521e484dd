// The one registry of the application's filters. It creates, copies, edits and deletes
// filters, answers look-ups by ID, name and position, announces every change ("FAdd",
// "FRRq", "FRem", "FChn"; FilterTypes.h) so that filter packs and lists follow, and loads
// and stores the filters (preferences block 'Filt' 128 and filter files).
//
// Main thread only; broadcasts reach their listeners before the operation returns.
#pragma once

#include <string>
#include <vector>

#include "filters/FilterTypes.h"
#include "foundation/ArrayEx.h"
#include "platform/powerplant/LAttachable.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/powerplant/LListener.h"

class CByteStream;
class CFilter;
class CMediaSpec;
class CNameTable;
class IFilterManagerUI;
class LFile;
struct FInfo;
struct FSSpec;

// Filter files: Finder type and creator.
constexpr OSType kFilterFileType = 'Fltr';
constexpr OSType kFilterFileCreator = 'zkSV';
// The preferences block of the stored filters, and where a block that could not be read
// is kept before it is overwritten.
constexpr ResType kFilterPrefsType = 'Filt';
constexpr SInt16 kFilterPrefsID = 128;
constexpr SInt16 kFilterPrefsUnreadableID = 129;
// Alerts and string lists.
constexpr SInt16 kFilterAlert_Note = 10000;
constexpr SInt16 kFilterAlert_Question = 10001;
constexpr SInt16 kFilterStrings = 7000;
constexpr SInt16 kAppStrings = 2000;

class CFilterManager : public LListener, public LBroadcaster, public virtual LAttachable {
 public:
  // Becomes the current manager (a second one logs the failed check and replaces the
  // first) and loads the stored filters. The filter windows' place in the commander chain
  // is the user interface's (CFilterManagerCommander).
  explicit CFilterManager(CNameTable* names);
  // Stores the filters and stops being the current manager.
  ~CFilterManager() override;
  CFilterManager(const CFilterManager&) = delete;
  CFilterManager& operator=(const CFilterManager&) = delete;

  static CFilterManager* GetCurManager() { return s_CurManager; }
  // The windows and dialogs the manager opens; null runs headless.
  static void SetUserInterface(IFilterManagerUI* ui) { sUI = ui; }
  static IFilterManagerUI* GetUserInterface() { return sUI; }

  CNameTable* GetNameTable() const { return mNameTable; }

  // A new "Untitled Filter" without conditions, registered; its ID, or 0xFFFF.
  FILTER_ID NewFilter();
  // A registered copy under a new unique name; its ID, or 0xFFFF.
  FILTER_ID DuplicateFilter(FILTER_ID id);
  // A new filter whose condition is the AND of an address node, a port node and a
  // protocol node made from the media values given (a null media value or one of type 0 is absent).
  FILTER_ID MakeFilterFromConversation(CMediaSpec* addr1, CMediaSpec* addr2, CMediaSpec* port1,
                                       CMediaSpec* port2, CMediaSpec* protocol, bool bothWays);
  // Asks the listeners first ("FRRq"), then unregisters ("FRem") and frees the filter.
  void DeleteFilter(FILTER_ID id);
  // Runs the filter dialog on a copy; on OK the filter takes the copy's contents and
  // "FChn" is broadcast. The message that ended the edit; 901 for an unknown ID.
  long EditFilter(FILTER_ID id, bool unused = false);

  bool FilterIDToFilter(FILTER_ID id, CFilter*& outFilter) const;
  // At most 62 characters of the name; out is emptied first.
  bool FilterIDToName(FILTER_ID id, char* outName) const;
  // The order of every filter list: by name (case and diacritics ignored), then by ID;
  // unknown IDs by ID.
  SInt32 CompareForList(FILTER_ID id1, FILTER_ID id2) const;
  // The first filter whose name equals the given one ignoring case (diacritics count).
  bool FilterNameToID(const char* name, FILTER_ID& outID) const;
  bool FilterToFilterID(CFilter* filter, FILTER_ID& outID) const;
  bool IsValidFilterID(FILTER_ID id) const;
  // 0xFFFF when the position holds no filter.
  FILTER_ID IndexToFilterID(long index) const;
  // -1 when no filter has the ID.
  long FilterIDToIndex(FILTER_ID id) const;
  long GetCount() const { return long(mFilters.GetCount()); }

  // Makes a name unique in place; the buffer holds at least 64 bytes and the result at
  // most 63 characters.
  void FindUniqueName(char* name) const;
  std::string FindUniqueName(const std::string& name) const;

  // Brings the filter window to the front, making it on first use.
  void ShowFilterWindow();
  // The filter window's buttons: "Add " -> "FAdd", "Dup " -> "FDup", "Edit" -> "FEdt",
  // "Dlet" -> "FRem", handed to its filter list.
  void ListenToMessage(MessageT message, void* param) override;

  // Stored filters: the preferences block, read at construction and written at
  // destruction.
  void LoadFilters();
  void SaveFilters();
  // Asks for a file and saves every filter to it.
  void DoSave();
  // Asks for a filter file and loads it.
  void DoLoad();
  // Loads the filters of a file: old-format filters of its resource map, else its record
  // stream. Filters equal to a registered one of the same name are skipped; others whose
  // name is taken get a unique name.
  void LoadFile(LFile& file);
  // Finder type 'Fltr' with creator 'zkSV', or a name of 5 or more characters ending in
  // ".flt" (any case). Without info the Finder information is read from the file.
  static bool IsFilterFile(const FSSpec& spec, const FInfo* info);
  // Registers the filters of the file's old-format 'Fltr' resource; throws resNotFound
  // when the file has none.
  void ImportOldFilters(LFile& file);

 private:
  void Register(CFilter* filter);
  long Alert(SInt16 alertID, const std::string& text) const;
  static std::string FilterString(SInt16 item);

  CNameTable* mNameTable;
  TArrayEx<CFilter*> mFilters;
  // The stored block as read when it could not be read cleanly; kept aside before the
  // block is overwritten.
  std::vector<UInt8> mUnreadablePrefs;

  static CFilterManager* s_CurManager;
  static IFilterManagerUI* sUI;
};
