// Choosers of the host: a pop-up menu at a screen point, the colour chooser and the file
// chooser. The modal ones run their own event loop until the user decides; a file chooser
// can also be a sheet on a window, which answers later from the host event loop. Tests script the answer in
// advance; without a display and without a script they answer "nothing chosen" at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/host/HostTypes.h"

namespace host {

struct PopupItem {
  std::string text;  // UTF-8
  bool enabled = true;
  bool separator = false;
  bool checked = false;
};

// The index (from 0) of the chosen item, or -1. current (-1: none) is shown checked
// under the point.
int RunPopupMenu(const std::vector<PopupItem>& items, HostPoint global, int current);

// True with the chosen colour (0xFFRRGGBB) when the user accepts.
bool RunColorChooser(HostColor initial, const std::string& title, HostColor* chosen);

class HostWindow;

enum class FileChooserKind { OpenFiles, ChooseFile, ChooseFolder, SaveFile };

struct FileChooserRequest {
  FileChooserKind kind = FileChooserKind::OpenFiles;
  std::string title;  // UTF-8, as are the other texts; empty: the host's own
  std::string message;  // the prompt; the host's chooser shows it only through the title
  std::string acceptLabel;
  std::string cancelLabel;
  std::string folder;    // absolute start folder; empty: the current directory
  std::string saveName;  // the proposed name of a save chooser
  bool multiple = false;
  bool showHidden = false;
  bool confirmReplace = true;
  std::vector<std::string> typeNames;  // the chooser's list of kinds, may be empty
  int typeIndex = 0;
  // Whether an item of the shown folder is listed; null lists everything.
  std::function<bool(const std::string& path, bool isFolder)> shows;
};

struct FileChooserAnswer {
  bool accepted = false;
  std::vector<std::string> paths;  // absolute; for a save, the new file's path
  bool replacing = false;          // a save names an existing file
  int typeIndex = -1;              // the kind chosen last, -1 when the list was left alone
};

// Runs a modal file chooser.
FileChooserAnswer RunFileChooser(const FileChooserRequest& request);

// Opens the chooser as a sheet on parent and returns its number at once; done runs from
// the host event loop when the user ends the sheet.
int OpenFileChooserSheet(const FileChooserRequest& request, HostWindow* parent,
                         std::function<void(const FileChooserAnswer&)> done);
// Closes an open sheet without calling its done function.
void CloseFileChooserSheet(int sheet);

// A modal question with push buttons (UTF-8, left to right); the index of the button
// clicked, or escapeButton when the question is dismissed.
int RunQuestion(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                int defaultButton, int escapeButton);

namespace ChooserTesting {

// The next file chooser ends with these paths (none: the user cancels), as the user
// would: a path the chooser does not list or cannot take ends it cancelled. typeIndex >= 0
// picks that entry of the list of kinds first.
void ScriptFileChoice(const std::vector<std::string>& paths, int typeIndex = -1);
// What the last file chooser was asked, whether it was a sheet, and how many ran.
FileChooserRequest LastFileChooserRequest();
bool LastFileChooserWasSheet();
int FileChoosersShown();
// The next sheet waits for the user even without a display, for a test that works it
// through the two calls below.
void LetNextSheetWait();
// The next modal chooser waits for the user even without a display, and act runs in its event
// loop once it is up, to work it through the calls below; what act leaves up ends cancelled.
void ActInNextChooser(std::function<void()> act);
// Keys (UTF-8; "\r" is Return, "\b" Backspace) pressed in the last chooser as the window system delivers
// them: to the pop-up that is up (the name field's completion list), else to the name field.
// Once the chooser is gone they go to the focus widget, if any.
void TypeInFileChooser(const std::string& keys);
// Keys pressed as the window system delivers them: to the pop-up that is up, else to the
// widget that has the last chooser's focus while it is up (such as the editor of a row's
// name), else to the focus widget; each goes on to the widget's parents unless taken.
void TypeInFocus(const std::string& keys);
// Opens the editor of the name of the item of the last chooser's shown folder listed as name,
// as the Rename of the list's menu does; the editor takes the keys then. False when name is
// not listed or cannot be renamed.
bool EditNameInFileChooser(const std::string& name);
// Clicks the last chooser's New Folder button; false when it has none that is enabled.
bool ClickNewFolderInFileChooser();
// The folder (UTF-8) the last chooser shows, and whether it shows it in detail view.
std::string FileChooserFolder();
bool FileChooserInDetailView();
// The names (UTF-8) the last chooser lists in its shown folder, in order.
std::vector<std::string> FileChooserListing();
// The names (UTF-8) of its shown folder that the last chooser highlights, sorted.
std::vector<std::string> FileChooserHighlighted();
// Clicks (clicks 2: double-clicks) the item of the last chooser's shown folder listed as name,
// as the user would, with Control held when adding (to add it to the items chosen); false
// when it is not listed.
bool ClickInFileChooser(const std::string& name, int clicks = 1, bool adding = false);
// Whether a pop-up (such as the name field's completion list) is up.
bool PopupShown();
// The next question is answered with this button; the text of the last one asked. Qt's own
// questions in a chooser (its Yes and No) are answered too, their buttons counted in the
// order of their kinds: Yes before No.
void ScriptQuestionAnswer(int button);
std::string LastQuestionText();

// The next pop-up menu chooses this item (from 0; -1 dismisses it). The choice is made
// in the open menu, as a user's would be; a choice of a disabled item or a separator
// chooses nothing. One script per menu, in order.
void ScriptPopupChoice(int item);
// The next colour chooser ends with this answer.
void ScriptColorChoice(bool accept, HostColor color);
void ClearScripts();
// What the last pop-up menu showed, and how many pop-up menus ran.
std::vector<PopupItem> LastPopupItems();
int PopupMenusShown();

}  // namespace ChooserTesting

}  // namespace host
