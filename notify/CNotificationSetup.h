// The one dispatcher of notifications: an ordered list of actions, each enabled per
// severity, read from the preferences ('Act ' 128) when made and written back when
// destroyed. With no action at all a notification goes to the client's message log.
//
// 'Act ' 128, big-endian, no header and no count, one entry per action in list order:
// u32 type code, four enable flags (severities 0 to 3), the action's stream form.
#pragma once

#include <string>
#include <vector>

#include "foundation/ArrayEx.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/toolbox/MacTypes.h"

class CAction;
class CPluginClient;
class INotificationSetupUI;
class INotifyPrefsStore;

enum : UInt8 {
  severity_Informational = 0,
  severity_Notice = 1,
  severity_Warning = 2,
  severity_Severe = 3,
  kSeverityLevels = 4,
};

enum : UInt32 {
  kActionPrefsType = 0x41637420,  // 'Act '
  msg_ActionAdded = 0x41416464,   // 'AAdd': the index as the pointer value
  msg_ActionRemoved = 0x4152656D, // 'ARem': the index as the pointer value
  msg_ActionChanged = 0x4143686E, // 'AChn': pointer to {old action, new action}
};
constexpr SInt16 kActionPrefsID = 128;

// One record of the list, held by value (8 bytes on the original platform's pointers).
struct SActionRecord {
  CAction* fAction = nullptr;  // owned by the list that holds the record
  UInt8 fEnabled[kSeverityLevels] = {0, 0, 0, 0};
};

class CNotificationSetup : public LBroadcaster {
 public:
  // Loads the list. A missing or damaged list leaves the default list (one log action
  // for every severity) and a log line; it never stops the program.
  CNotificationSetup(INotifyPrefsStore* prefsFile, CPluginClient* client);
  ~CNotificationSetup() override;
  CNotificationSetup(const CNotificationSetup&) = delete;
  CNotificationSetup& operator=(const CNotificationSetup&) = delete;

  // Runs every action enabled for the severity, in list order; with an empty list the
  // client's LogMessage. A severity above 3 throws std::invalid_argument. Exceptions of
  // an action reach the caller.
  virtual void DoNotify(UInt8 severity, const char* shortText, const char* longText,
                        CPluginClient* client);

  // The configuration dialog (1010): the user edits a working copy of the list, which
  // replaces the live list on OK; Cancel leaves the live list as it was.
  virtual void ConfigureNotifications();
  // The action settings dialog (1020) for action (null: a new one). On OK action is a
  // new action built from the dialog, the old one deleted, and the answer true.
  bool ConfigureAction(CAction*& action);
  // Installs the dialogs of the two above (not owned). Without any, as at the start,
  // configuring changes nothing and ConfigureAction answers false.
  static void SetUserInterface(INotificationSetupUI* ui);

  // For the configuration dialog: appends a copy of each action of the live list, with
  // its flags and its ID, to list (the caller owns the copies).
  void DuplicateActions(CArrayEx& list) const;
  // Makes the records of list the live list, deleting the old actions; list is left empty.
  void AdoptActions(CArrayEx& list);
  CPluginClient* GetClient() const { return mClient; }

  // The display name; above 3 throws std::range_error.
  static const std::string& GetSeverityString(UInt8 severity);

  CAction* IndexToAction(long index) const;
  long ActionToIndex(CAction* action) const;
  long GetActionCount() const { return long(mActionList.GetCount()); }
  bool GetActionRecord(long index, SActionRecord& record) const;

  // The list the program starts with when the preferences hold none it can read.
  static void MakeDefaultActions(CArrayEx& list);

 protected:
  void LoadActions();
  void SaveActions();
  void DisposeActionArray(CArrayEx& array) const;

  // Runs the actions of list for the severity, or the client's log when list is empty.
  static void NotifyList(const CArrayEx& list, UInt8 severity, const char* shortText,
                         const char* longText, CPluginClient* client);

 private:
  CArrayEx mActionList;
  INotifyPrefsStore* mPrefsFile;
  CPluginClient* mClient;

  static std::vector<std::string> gSeverityStringVector;
};
