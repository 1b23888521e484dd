// The name dialogs: the entry dialog (5310), the address chooser (5312), the group-name
// dialog (5320) and the resolve options (5330). Each runs modally under the top
// commander; a refused value shows alert 10000 and keeps the dialog open.
#pragma once

#include <string>

#include "names/SNameTableEntry.h"
#include "packets/MediaSpec.h"
#include "platform/powerplant/PPTypes.h"

class CNameTable;

class UNameDialogs {
 public:
  enum : ResIDT {
    kEntryDialog = 5310,
    kChooserDialog = 5312,
    kGroupDialog = 5320,
    kOptionsDialog = 5330,
  };

  // True on OK, the entry then holding the edited fields; title: an item of string
  // list 129, 0 for none.
  static bool EditEntry(CNameTable& inTable, SNameTableEntry& ioEntry, UInt8 inTitle);
  // True on OK with spec the chosen address entry's value.
  static bool ChooseAddress(CNameTable& inTable, CMediaSpec& outSpec);
  // Sets the add policy and learning options and saves them.
  static void EditResolveOptions(CNameTable& inTable);
  // The group-name dialog starting with ioName; titleItem: an item of string list 2001
  // for the title, 0 to keep the layout's. With refuseEmpty an empty name is refused
  // with an alert. True on OK, ioName then holding at most 63 characters.
  static bool AskGroupName(std::string& ioName, SInt16 inTitleItem, bool inRefuseEmpty);

  // The entry dialog's type menu: item to class and type (false for an item without
  // one), and back (0 for a type without item).
  static bool TypeMenuItemToSpec(SInt16 inItem, UInt8& outClass, UInt8& outType);
  static SInt16 SpecTypeToMenuItem(UInt8 inType);
};
