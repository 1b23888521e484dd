/*
 * Keeps the notification action list and sends each notification to the actions enabled for its
 * severity. The list holds SActionRecord values, each owning its CAction. LoadActions fills it
 * from the preferences at construction, and the destructor writes it back with SaveActions before
 * deleting the actions. The configuration dialogs edit a copy made by DuplicateActions and hand it
 * back through AdoptActions. The installed dialog object and the cached severity names are shared
 * by every instance.
 */
#include "notify/CNotificationSetup.h"

#include <cstring>
#include <memory>
#include <stdexcept>

#include <log4cpp/Category.hh>

#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"
#include "notify/CAction.h"
#include "notify/INotificationSetupUI.h"
#include "notify/INotifyPrefsStore.h"
#include "packets/BigEndian.h"
#include "platform/powerplant/LException.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/TextUtils.h"
#include "plugins/CPluginClient.h"

namespace {

log4cpp::Category& NotificationSetupLog() { return log4cpp::Category::getInstance("CNotificationSetup"); }

// Severity names are items 10 to 13 of string list 2001, one per severity in order.
constexpr SInt16 kSetupCaptionStrings = 2001;
constexpr SInt16 kSetupFirstSeverityItem = 10;

SActionRecord RecordAt(const CArrayEx& list, long index) {
  SActionRecord record;
  list.GetItem(SInt32(index), &record);
  return record;
}

INotificationSetupUI* gNotificationSetupUI = nullptr;

}  // namespace

INotificationSetupUI::~INotificationSetupUI() = default;

std::vector<std::string> CNotificationSetup::gSeverityStringVector;

CNotificationSetup::CNotificationSetup(INotifyPrefsStore* prefsFile, CPluginClient* client)
    : mActionList(sizeof(SActionRecord), nullptr, false), mPrefsFile(prefsFile), mClient(client) {
  try {
    LoadActions();
  } catch (const std::exception& e) {
    DisposeActionArray(mActionList);
    NotificationSetupLog().error(std::string("notification actions: the saved list cannot be read (") +
                                 e.what() + "); using the default actions");
    MakeDefaultActions(mActionList);
  }
}

CNotificationSetup::~CNotificationSetup() {
  SaveActions();
  DisposeActionArray(mActionList);
}

void CNotificationSetup::MakeDefaultActions(CArrayEx& list) {
  SActionRecord record;
  record.fAction = new CLogAction;
  record.fAction->SetName("Message Log");
  // Every severity flag is set, so the single log action receives all notifications.
  std::memset(record.fEnabled, 1, sizeof record.fEnabled);
  list.AddItem(&record, sizeof record);
}

void CNotificationSetup::DoNotify(UInt8 severity, const char* shortText, const char* longText,
                                  CPluginClient* client) {
  // The severity indexes the four enable flags, so a larger value is refused before any action
  // runs.
  if (severity >= kSeverityLevels) {
    throw std::invalid_argument("severity not in range [severity_Informational..severity_Severe]");
  }
  NotifyList(mActionList, severity, shortText, longText, client);
}

void CNotificationSetup::NotifyList(const CArrayEx& list, UInt8 severity, const char* shortText,
                                    const char* longText, CPluginClient* client) {
  ThrowIfNull_(client);
  // An empty list falls back to the client's own message log instead of dropping the notification.
  if (list.GetCount() == 0) {
    client->LogMessage(shortText, longText, severity);
    return;
  }
  for (UInt32 i = 0; i < list.GetCount(); ++i) {
    const SActionRecord record = RecordAt(list, long(i));
    // Records without an action are skipped; an exception from one action stops the ones after it.
    if (record.fAction != nullptr && record.fEnabled[severity] != 0) {
      record.fAction->DoNotify(shortText, longText, severity, client);
    }
  }
}

void CNotificationSetup::SetUserInterface(INotificationSetupUI* ui) { gNotificationSetupUI = ui; }

void CNotificationSetup::ConfigureNotifications() {
  if (gNotificationSetupUI != nullptr) {
    gNotificationSetupUI->ConfigureNotifications(*this);
  }
}

bool CNotificationSetup::ConfigureAction(CAction*& action) {
  return gNotificationSetupUI != nullptr && gNotificationSetupUI->ConfigureAction(*this, action);
}

void CNotificationSetup::DuplicateActions(CArrayEx& list) const {
  for (UInt32 i = 0; i < mActionList.GetCount(); ++i) {
    SActionRecord record = RecordAt(mActionList, long(i));
    ThrowIfNull_(record.fAction);
    CAction* const live = record.fAction;
    // The copy is given the live action's ID, and the appended record keeps the original flags.
    record.fAction = live->Duplicate();
    record.fAction->ShareIDWith(*live);
    list.AddItem(&record, sizeof record);
  }
}

void CNotificationSetup::AdoptActions(CArrayEx& list) {
  DisposeActionArray(mActionList);
  // Records move one at a time from the front of list, so ownership passes without copying any
  // action and list ends empty.
  while (list.GetCount() != 0) {
    const SActionRecord record = RecordAt(list, 0);
    list.RemoveItems(1, 0);
    mActionList.AddItem(&record, sizeof record);
  }
}

const std::string& CNotificationSetup::GetSeverityString(UInt8 severity) {
  if (severity >= kSeverityLevels) {
    throw std::range_error("inSeverity not in range [severity_Informational..severity_Severe]");
  }
  // The names are read from the resources on the first call and kept for every later one; for
  // example, severity 2 is item 12.
  if (gSeverityStringVector.empty()) {
    for (SInt16 i = 0; i < kSeverityLevels; ++i) {
      Str255 text;
      GetIndString(text, kSetupCaptionStrings, SInt16(kSetupFirstSeverityItem + i));
      gSeverityStringVector.push_back(PascalToStdString(text));
    }
  }
  return gSeverityStringVector[severity];
}

CAction* CNotificationSetup::IndexToAction(long index) const {
  if (!mActionList.IsValidIndex(SInt32(index))) {
    return nullptr;
  }
  return RecordAt(mActionList, index).fAction;
}

long CNotificationSetup::ActionToIndex(CAction* action) const {
  for (UInt32 i = 0; i < mActionList.GetCount(); ++i) {
    if (RecordAt(mActionList, long(i)).fAction == action) {
      return long(i);
    }
  }
  return -1;
}

bool CNotificationSetup::GetActionRecord(long index, SActionRecord& record) const {
  return mActionList.GetItem(SInt32(index), &record);
}

void CNotificationSetup::LoadActions() {
  ThrowIfNull_(mPrefsFile);
  Handle resH = nullptr;
  mPrefsFile->ReadPreferences(kActionPrefsType, kActionPrefsID, resH);
  ThrowIfNull_(resH);
  CByteStream stream;
  const Size size = GetHandleSize(resH);
  if (size > 0) {
    stream.WriteBytes(*resH, UInt32(size));
  }
  DisposeHandle(resH);
  // The handle's bytes are copied into the stream, so the handle can be freed before parsing;
  // reading then starts at the front.
  stream.SetMarker(0, kMarkerFromStart);

  while (!stream.AtEnd()) {
    UInt8 head[8];
    // A truncated entry head throws instead of taking the type and flags from too few bytes.
    if (!stream.ReadBytes(head, sizeof head)) {
      ThrowCode_(FOUR_CHAR_CODE("asrt"));
    }
    const UInt32 type = BigEndian::Load32(head);
    // The unique_ptr owns the action until the list does, so a throw from ReadStream or AddItem
    // deletes it; release comes only after the record is stored.
    std::unique_ptr<CAction> action(CAction::CreateActionFromType(type));
    action->ReadStream(&stream);
    SActionRecord record;
    std::memcpy(record.fEnabled, head + 4, kSeverityLevels);
    record.fAction = action.get();
    const SInt32 index = mActionList.AddItem(&record, sizeof record);
    action.release();
    // Each loaded action is announced with its list index as the pointer value.
    BroadcastMessage(msg_ActionAdded, reinterpret_cast<void*>(intptr_t(index)));
  }
}

void CNotificationSetup::SaveActions() {
  Handle resH = nullptr;
  try {
    CByteStream stream;
    for (UInt32 i = 0; i < mActionList.GetCount(); ++i) {
      const SActionRecord record = RecordAt(mActionList, long(i));
      // Records without an action are not written, so the saved list can be shorter than
      // mActionList.
      if (record.fAction == nullptr) {
        continue;
      }
      const UInt32 type = record.fAction->GetType();
      UInt8 head[8];
      BigEndian::Store32(head, type);
      std::memcpy(head + 4, record.fEnabled, kSeverityLevels);
      stream.WriteBytes(head, sizeof head);
      record.fAction->SaveToStream(&stream);
    }
    resH = NewHandle(Size(stream.GetLength()));
    ThrowIfNull_(resH);
    if (stream.GetLength() != 0) {
      std::memcpy(*resH, stream.GetData(), stream.GetLength());
    }
    ThrowIfNull_(mPrefsFile);
    mPrefsFile->WritePreferences(kActionPrefsType, kActionPrefsID, resH);
  } catch (...) {
    SignalText_("CNotificationSetup::SaveActions - failed save actions");
  }
  if (resH != nullptr) {
    DisposeHandle(resH);
  }
}

void CNotificationSetup::DisposeActionArray(CArrayEx& array) const {
  while (array.GetCount() != 0) {
    SActionRecord record = RecordAt(array, 0);
    // Each record leaves the array before its action is deleted, so the array never holds a
    // deleted pointer.
    array.RemoveItems(1, 0);
    delete record.fAction;
  }
}
