/*
 * Presents a message log as table rows, building each row on demand by decoding the log's stored
 * record for that index. SetMessageLog, or SetContext through a setup, attaches a log, sizes the
 * table to its message count and subscribes to it. ListenToMessage then reconciles the row count
 * whenever the log adds or clears messages, and rereads the auto-scroll preferences when told they
 * changed. A click in the table pauses auto-scroll until a resume time counted in ticks, or turns
 * it off when no resume delay is stored. Commands cover print, copy as text, auto-scroll toggling,
 * clear all and a save-selection notice.
 */
#include "notify/ui/CMessageLogView.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "app/IQuibSetup.h"
#include "foundation/ByteStream.h"
#include "foundation/TimeStamp.h"
#include "foundation/ULog4Cpp.h"
#include "notify/CMessageLog.h"
#include "notify/CNotificationSetup.h"
#include "packets/BigEndian.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/powerplant/PPMessages.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LClipboard.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/TextUtils.h"
#include "platform/toolbox/Timing.h"
#include "plugins/IPluginPrefsStore.h"
#include "ui/CCMAttachment.h"
#include "ui/UAlertUtils.h"
#include "ui/UColumns.h"

namespace {

constexpr SInt16 kCaptionStrings = 2001;
constexpr SInt16 kFirstSeverityItem = 10;
constexpr SInt16 kAutoScrollItem = 30;
constexpr SInt16 kClearAllItem = 40;
constexpr SInt16 kNoticeStrings = 130;
constexpr SInt16 kSaveNotAvailableItem = 2;
constexpr SInt16 kListMenuStrings = 1103;
constexpr SInt16 kSaveSelectionItem = 3;
// Size of the default-info table, which GetColumnDefaultInfo indexes directly by the column IDs 1
// to 4 that SetTableHeader inserts.
constexpr UInt8 kColumnCount = 5;
constexpr UInt8 kTimePrecision = 2;
constexpr UInt8 kCheckMark = 18;
constexpr MessageT msg_PrefChanged = FOUR_CHAR_CODE("PrfC");
// Keys in the plugin preferences store. ReadPrefs reads both as 4-byte big-endian numbers.
constexpr const char* kResumeKey = "message log/resume auto-scroll";
constexpr const char* kResumeSecondsKey = "message log/resume auto-scroll time";

// A 32-bit big-endian number stored under the key.
bool ReadPrefsNumber(const char* inKey, SInt32& outValue) {
  IPluginPrefsStore* store = IPluginPrefsStore::GetPrefsFile();
  UInt32 size = 0;
  const void* data = nullptr;
  // A missing store, a missing key or a value not exactly 4 bytes long counts as absent and leaves
  // outValue untouched.
  if (store == nullptr || !store->GetValueByKey(inKey, size, data) || size != 4 || data == nullptr) {
    return false;
  }
  outValue = SInt32(BigEndian::Load32(static_cast<const UInt8*>(data)));
  return true;
}

bool SetMenuText(SInt16 inList, SInt16 inItem, Str255 outName) {
  Str255 text;
  GetIndString(text, inList, inItem);
  // An empty resource string leaves outName as the caller passed it, so the item keeps the text it
  // already had.
  if (text[0] == 0) {
    return false;
  }
  // Copies the length byte plus that many characters, so a 4-character string moves 5 bytes.
  std::memcpy(outName, text, size_t(text[0]) + 1);
  return true;
}

std::string SeverityName(UInt8 inSeverity) {
  Str255 text;
  // Item numbers start at kFirstSeverityItem, so severity 2 reads item 12. Severities outside the
  // valid levels fall back to the name of severity 0.
  GetIndString(text, kCaptionStrings, SInt16(kFirstSeverityItem + (inSeverity < kSeverityLevels ? inSeverity : 0)));
  return PascalToStdString(text);
}

// One message read from the log, its short text bounded by the record's length.
struct SMessage {
  SLogMessageBlock block;
  std::string shortText;
};

bool ReadMessage(const CMessageLog& inLog, long inIndex, SMessage& outMessage) {
  long length = 0;
  const void* data = inLog.GetMessage(inIndex, length);
  // A record shorter than the fixed header cannot be decoded and reports failure.
  if (data == nullptr || length < long(kLogMessageBlockSize)) {
    return false;
  }
  const auto* bytes = static_cast<const UInt8*>(data);
  outMessage.block = SLogMessageBlock::Decode(bytes);
  const size_t room = size_t(length) - kLogMessageBlockSize;
  // fShortLength is clamped to the bytes after the header. A record with 10 text bytes whose block
  // claims 50 yields 10 characters.
  const size_t shortLength = std::min<size_t>(outMessage.block.fShortLength, room);
  outMessage.shortText.assign(reinterpret_cast<const char*>(bytes + kLogMessageBlockSize), shortLength);
  return true;
}

}  // namespace

// Stays null until SetPrefsBroadcaster, and views built before then never hear preference changes.
LBroadcaster* CMessageLogView::sPrefsBroadcaster = nullptr;

// Date and time are formatted from the timestamp on every call. Unknown property IDs give an empty
// string.
std::string CMessageLogView::Row::GetString(UInt32 inPropertyID) const {
  Str255 text;
  switch (inPropertyID) {
    case FOUR_CHAR_CODE("date"):
      CTimeStamp::TimeStampToDateString(mTimestamp, text);
      return PascalToStdString(text);
    case FOUR_CHAR_CODE("time"):
      CTimeStamp::TimeStampToTimeString(mTimestamp, kTimePrecision, text);
      return PascalToStdString(text);
    case FOUR_CHAR_CODE("mess"):
      return mShortText;
    default:
      return {};
  }
}

CMessageLogView::CMessageLogView(LStream* inStream) : CTableView(inStream) {
  // Preferences are read before any log is set, so SetMessageLog already scrolls or not according
  // to them.
  ReadPrefs();
  if (sPrefsBroadcaster != nullptr) {
    sPrefsBroadcaster->AddListener(this);
  }
}

CMessageLogView::~CMessageLogView() = default;

void CMessageLogView::ReadPrefs() {
  SInt32 value = 0;
  // Auto-scroll is on only when the stored value is exactly 1. A missing key turns it off,
  // overriding the field's default of true.
  mAutoScroll = ReadPrefsNumber(kResumeKey, value) && value == 1;
  // -1 means no resume delay: ClickSelf then turns auto-scroll off instead of pausing it.
  mResumeSecondCount = ReadPrefsNumber(kResumeSecondsKey, value) ? long(value) : -1;
}

void CMessageLogView::FinishCreateSelf() {
  CTableView::FinishCreateSelf();
  // The header is searched among the subpanes of the grandparent view. Without a grandparent, the
  // view gets neither a header nor a context menu.
  LView* super = GetSuperView();
  LView* superSuper = super != nullptr ? super->GetSuperView() : nullptr;
  if (superSuper == nullptr) {
    return;
  }
  CTableHeader* header = nullptr;
  for (LPane* pane : superSuper->GetSubPanes()) {
    if ((header = dynamic_cast<CTableHeader*>(pane)) != nullptr) {
      break;
    }
  }
  // A grandparent that has no CTableHeader among its subpanes throws.
  if (header == nullptr) {
    ULog4Cpp::ThrowNull("header", __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  SetTableHeader(header);
  auto* menu = new CCMAttachment(this, msg_AnyMessage);
  menu->SetTemplateMenuID(kContextMenuID);
  AddAttachment(menu);
}

void CMessageLogView::SetTableHeader(CTableHeader* inHeader) {
  CTableView::SetTableHeader(inHeader);
  // IDs 1 to 4 take kTitles[id - 1], so column 1, the severity icon, gets an empty title.
  static const char* const kTitles[] = {"", "Date", "Time", "Message"};
  for (UInt8 id = 1; id <= 4; ++id) {
    InsertColumn(id, kTitles[id - 1], -1);
  }
}

CTableView::ColumnDefaultInfo* CMessageLogView::GetColumnDefaultInfo(UInt8 inColumnID) {
  // Indexed directly by column ID, so the inserted IDs 1 to 4 read entries 1 to 4.
  static ColumnDefaultInfo sInfo[kColumnCount] = {
      {0, 20, 32767, 100, 0, 0},       {0, 20, 20, 20, 0, 0},          {0, 60, 32767, 100, 0, 0x20000},
      {0, 60, 32767, 80, 0, 0x20000}, {0, 100, 32767, 350, 0, 0x20000},
  };
  // IDs of kColumnCount and up throw std::range_error instead of reading past the table.
  if (inColumnID >= kColumnCount) {
    throw std::range_error("inColumnID too large");
  }
  return &sInfo[inColumnID];
}

IColumn* CMessageLogView::GetColumn(UInt32 inPropertyID) {
  UColumns& columns = UColumns::GetInstance();
  // Maps properties back to the column IDs that SetTableHeader inserted. Any other ID has no
  // column.
  switch (PropertyToColumnID(inPropertyID)) {
    case 1:
      return columns.Icon();
    case 2:
      return columns.Date();
    case 3:
      return columns.Time();
    case 4:
      return columns.Message();
    default:
      return nullptr;
  }
}

std::unique_ptr<IRow> CMessageLogView::CreateRow(long inRow) {
  SMessage message;
  // Table rows are one-based and log indexes zero-based, so row 1 reads message 0.
  if (mMessageLog == nullptr || !ReadMessage(*mMessageLog, inRow - 1, message)) {
    // A message the log cannot serve shows as an empty row rather than breaking the
    // drawing of the whole list.
    return std::make_unique<Row>(kFirstSeverityIconID, 0, "(this message cannot be read)");
  }
  // An out-of-range severity shows the severity-0 icon. Severity 3 picks icon kFirstSeverityIconID
  // + 3.
  const UInt8 severity = message.block.fSeverity < kSeverityLevels ? message.block.fSeverity : 0;
  return std::make_unique<Row>(UInt32(kFirstSeverityIconID + severity), message.block.fTimestamp,
                               std::move(message.shortText));
}

void CMessageLogView::SetContext(CStatContext*, IQuibSetup* inSetup) {
  // The statistics context is not used. Only the setup's message log is shown, or nothing when
  // inSetup is null.
  SetMessageLog(inSetup != nullptr ? inSetup->GetMessageLog() : nullptr);
}

void CMessageLogView::SetMessageLog(CMessageLog* inLog) {
  // Every existing row is removed first, so a new log starts from a count of zero.
  RemoveRows(GetCount(), 1, false);
  mMessageLog = inLog;
  if (mMessageLog != nullptr) {
    mMessageLog->AddListener(this);
    // One row per message, appended. Rows carry no data until CreateRow reads them.
    InsertRows(SInt32(mMessageLog->GetMessageCount()), kLastRow, nullptr, 0, true);
    // This scroll ignores mResumeTime, unlike the one in LogChanged.
    if (mAutoScroll) {
      ScrollToNewest();
    }
  }
  Refresh();
}

void CMessageLogView::ScrollToNewest() {
  if (GetCount() == 0) {
    return;
  }
  SInt32 left, top, right, bottom;
  // Bounds of the last row in image coordinates, compared with the bottom of the visible frame.
  GetImageCellBounds(GetCount(), left, top, right, bottom);
  SPoint32 position;
  GetScrollPosition(position);
  const SInt32 frameBottom = position.v + mFrameSize.height;
  // Only scrolls down. A last row ending at 1200 with the frame showing 0 to 800 scrolls by 400.
  if (bottom > frameBottom) {
    // The whole view is redrawn after every change, so the pixels are not moved.
    ScrollPinnedImageBy(0, bottom - frameBottom, false);
  }
}

// Adding and clearing both go through LogChanged, which works from the log's count alone, so
// ioParam is not needed.
void CMessageLogView::ListenToMessage(MessageT inMessage, void*) {
  switch (inMessage) {
    case msg_LogAdded:
    case msg_LogCleared:
      LogChanged();
      break;
    case msg_PrefChanged:
      ReadPrefs();
      break;
    default:
      break;
  }
}

void CMessageLogView::LogChanged() {
  if (mMessageLog == nullptr) {
    return;
  }
  const SInt32 rowsBefore = GetCount();
  // Rows are reconciled by count alone. With 10 rows and a log of 12, two rows are appended. With
  // a cleared log of 0, all 10 are removed starting at row 1.
  const SInt32 difference = SInt32(mMessageLog->GetMessageCount()) - rowsBefore;
  if (difference > 0) {
    InsertRows(difference, kLastRow, nullptr, 0, true);
  } else if (difference < 0) {
    RemoveRows(-difference, 1, false);
  }
  // mResumeTime starts at 0, so before any click new messages scroll at once. After a click they
  // do not move the view until the resume time passes.
  if (mAutoScroll && mResumeTime < TickCount()) {
    ScrollToNewest();
  }
  // Going from no rows to some asks for menu states to be recomputed, since print, save selection
  // and clear all depend on GetCount.
  if (rowsBefore == 0 && difference > 0) {
    LCommander::SetUpdateCommandStatus(true);
  }
  Refresh();
}

void CMessageLogView::ClickSelf(const SMouseDownEvent& inMouseDown) {
  CTableView::ClickSelf(inMouseDown);
  // With no resume delay, a click turns auto-scroll off until cmd_AutoScroll or a preference
  // change turns it back on. Otherwise it pauses for the stored seconds at 60 ticks each, so 5
  // seconds gives TickCount() + 300.
  if (mResumeSecondCount == -1) {
    mAutoScroll = false;
  } else {
    mResumeTime = TickCount() + UInt32(mResumeSecondCount) * 60;
  }
}

// Showing the view makes it the target commander, so commands such as copy reach its ObeyCommand.
void CMessageLogView::ShowSelf() { SwitchTarget(this); }

void CMessageLogView::DoSave() {}

void CMessageLogView::GetRowAsText(long inRow, CByteStream& outStream) {
  SMessage message;
  // Unlike CreateRow, an unreadable message throws here. CopySelection catches that and leaves the
  // clipboard unchanged.
  ThrowIfNull_(mMessageLog);
  if (!ReadMessage(*mMessageLog, inRow - 1, message)) {
    ULog4Cpp::ThrowNull("message", __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  Str255 date;
  Str255 time;
  CTimeStamp::TimeStampToDateString(message.block.fTimestamp, date);
  CTimeStamp::TimeStampToTimeString(message.block.fTimestamp, kTimePrecision, time);
  // One line per row with no line end. CopySelection puts a CR between rows.
  const std::string text = SeverityName(message.block.fSeverity) + '\t' + PascalToStdString(date) + '\t' +
                           PascalToStdString(time) + '\t' + message.shortText;
  outStream.WriteBytes(text.data(), UInt32(text.size()));
}

void CMessageLogView::CopySelection() {
  try {
    CByteStream stream;
    // Grown a row at a time, a copy of many rows would spend its time moving bytes.
    stream.SetChunkSize(UInt32(std::max<SInt32>(GetSelectedCellCount(), 1)) * 96);
    SInt32 row = 0;
    while (GetNextSelectedCell(row)) {
      // A CR goes before every row except the first, so the text has no trailing line break.
      if (stream.GetLength() != 0) {
        const char cr = '\r';
        stream.WriteBytes(&cr, 1);
      }
      GetRowAsText(row, stream);
    }
    LClipboard* clipboard = LClipboard::GetClipboard();
    if (clipboard == nullptr) {
      ULog4Cpp::ThrowNull("theClipboard", __func__, UDebugging::FileName(__FILE__), __LINE__);
    }
    // The whole text goes out as one block of type TEXT.
    clipboard->SetData(FOUR_CHAR_CODE("TEXT"), stream.GetData(), SInt32(stream.GetLength()), true);
  } catch (...) {
    // The clipboard keeps its old contents.
  }
}

void CMessageLogView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                        UInt16& outMark, Str255 outName) {
  switch (inCommand) {
    case cmd_Print:
      // Print, save selection and clear all need rows, and copy needs a selection.
      outEnabled = GetCount() > 0;
      return;
    case cmd_Copy:
      outEnabled = GetSelectedCellCount() > 0;
      return;
    case cmd_AutoScroll:
      outEnabled = true;
      outUsesMark = true;
      outMark = mAutoScroll ? kCheckMark : 0;
      // Menu item texts come from string resources, and a missing string leaves the menu's own
      // text.
      SetMenuText(kCaptionStrings, kAutoScrollItem, outName);
      return;
    case cmd_SaveSelection:
      outEnabled = GetCount() > 0;
      SetMenuText(kListMenuStrings, kSaveSelectionItem, outName);
      return;
    case cmd_ClearAll:
      outEnabled = GetCount() > 0;
      SetMenuText(kCaptionStrings, kClearAllItem, outName);
      return;
    default:
      CTableView::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
      return;
  }
}

Boolean CMessageLogView::ObeyCommand(CommandT inCommand, void* ioParam) {
  switch (inCommand) {
    case cmd_Print:
      DoPrint();
      return true;
    case cmd_Copy:
      CopySelection();
      return true;
    case cmd_AutoScroll:
      // The toggle is not stored in preferences. The next preference change rereads them and can
      // override it.
      mAutoScroll = !mAutoScroll;
      return true;
    case cmd_SaveSelection: {
      Str255 text;
      GetIndString(text, kNoticeStrings, kSaveNotAvailableItem);
      // Saving is not carried out here: only the notice from kNoticeStrings is shown.
      UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
      return true;
    }
    case cmd_ClearAll:
      if (mMessageLog != nullptr) {
        // Rows are not removed here. LogChanged removes them once the log's msg_LogCleared reaches
        // ListenToMessage.
        mMessageLog->ClearAll();
      }
      return true;
    default:
      return CTableView::ObeyCommand(inCommand, ioParam);
  }
}
