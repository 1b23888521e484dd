// Tests of code that asks the user for files: the next chooser's answer is set in
// advance, and what each chooser was asked and listed is recorded.
#pragma once

#include <string>
#include <vector>

#include "platform/hitoolbox/Navigation.h"

namespace NavTesting {

enum class Kind { GetFile, ChooseFile, ChooseFolder, PutFile, AskSaveChanges, AskDiscardChanges };

// The next chooser ends with these absolute paths (for a save, the new file's path), as
// the user would end it: a path it does not list or cannot take ends it cancelled.
// kindIndex >= 0 first picks that entry of the dialog's list of kinds.
void ScriptChoice(const std::vector<std::string>& paths, int kindIndex = -1);
void ScriptChoice(const std::string& path);
void ScriptCancel();
// The next save-changes or discard-changes question ends with this user action.
void ScriptAction(NavUserAction action);
// The folder a chooser starts in when neither the caller nor its preference key chose
// one (empty: the current directory).
void SetStartFolder(const std::string& folder);
// Forgets scripts, records, remembered folders and the start folder.
void Reset();

struct Run {
  Kind kind = Kind::GetFile;
  NavDialogOptionFlags flags = 0;
  WindowModality modality = kWindowModalityAppModal;
  bool sheet = false;
  std::string clientName;  // UTF-8, as are the other texts
  std::string windowTitle;
  std::string message;
  std::string saveFileName;
  UInt32 preferenceKey = 0;
  bool filtered = false;           // an object filter was given
  std::vector<OSType> types;       // the type list
  OSType fileType = 0;             // of a save
  std::vector<std::string> kinds;  // the list of kinds
  int kindIndex = 0;               // its entry shown first
  std::string folder;              // the folder the chooser started in
  std::vector<std::string> listed;  // names in that folder the chooser listed, sorted
  std::string question;             // the text of a question
};

// The last chooser run and how many ran.
Run LastRun();
int RunCount();

}  // namespace NavTesting
