#include "windows/CCaptureFilterChecklist.h"

#include "filters/CFilter.h"
#include "filters/CFilterManager.h"

CCaptureFilterChecklist::CCaptureFilterChecklist(LStream* inStream) : CCheckboxListView(inStream) {}

void CCaptureFilterChecklist::SetFilterManager(CFilterManager* inManager) {
  if (GetCount() > 0) RemoveRows(GetCount(), 1, false);
  mManager = inManager;
  if (mManager == nullptr) return;
  mManager->AddListener(this);
  for (long i = 0; i < mManager->GetCount(); ++i) {
    const UInt16 id = mManager->IndexToFilterID(i);
    InsertRows(1, kLastRow, &id, sizeof(id), false);
  }
  Refresh();
}

UInt16 CCaptureFilterChecklist::RowToFilterID(long inRow) const {
  UInt16 id = 0;
  UInt32 size = sizeof(id);
  if (!GetCellData(SInt32(inRow), &id, size) || size != sizeof(id)) return 0;
  return id;
}

long CCaptureFilterChecklist::FilterIDToRow(UInt16 inID) const {
  for (long row = 1; row <= GetCount(); ++row) {
    if (RowToFilterID(row) == inID) return row;
  }
  return 0;
}

std::string CCaptureFilterChecklist::GetTableCellString(long inRow, UInt8) const {
  CFilter* filter = nullptr;
  if (mManager == nullptr || !mManager->FilterIDToFilter(RowToFilterID(inRow), filter) || filter == nullptr) return {};
  return filter->GetName();
}

void CCaptureFilterChecklist::ListenToMessage(MessageT inMessage, void* ioParam) {
  const FILTER_ID id = ParamToFilterID(ioParam);
  switch (inMessage) {
    case kMsg_FilterAdded:
      if (FilterIDToRow(id) == 0) InsertRows(1, kLastRow, &id, sizeof(id), true);
      return;
    case kMsg_FilterRemoved:
      if (const long row = FilterIDToRow(id)) {
        // A checked filter that goes is unchecked first, so its owner lets go of it.
        if (IsCheckboxChecked(row, 0)) SetCheckboxChecked(false, row, 0);
        RemoveRows(1, SInt32(row), true);
      }
      return;
    case kMsg_FilterChanged:
      Refresh();
      return;
    default:
      return;
  }
}
