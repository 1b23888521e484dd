// The filter manager's storage: the preferences block and filter files.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <log4cpp/Category.hh>

#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/FilterFile.h"
#include "filters/IFilterManagerUI.h"
#include "filters/IFilterPrefsStore.h"
#include "foundation/ByteStream.h"
#include "foundation/StringUtils.h"
#include "foundation/UFileAlerts.h"
#include "foundation/ULog4Cpp.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LFile.h"
#include "platform/powerplant/PPMessages.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "shared2/mac/UFileUtils.h"

namespace {

log4cpp::Category& gFilterStorageLog = log4cpp::Category::getInstance("CFilterManager");

// Owns the filters read from a stream until they are handed on.
struct StFilterList {
  TArrayEx<CFilter*> filters{nullptr, false};
  ~StFilterList() {
    for (UInt32 i = 0; i < filters.GetCount(); ++i) {
      delete filters[SInt32(i)];
    }
  }
  // Takes entry i out of the list; the caller owns it.
  CFilter* Take(UInt32 i) {
    CFilter* filter = filters[SInt32(i)];
    filters[SInt32(i)] = nullptr;
    return filter;
  }
};

Handle NewHandleWithBytes(const void* data, UInt32 size) {
  Handle dataH = NewHandle(Size(size));
  ThrowIfNull_(dataH);
  if (size != 0) {
    std::memcpy(*dataH, data, size);
  }
  return dataH;
}

// Closes a fork this code opened, whatever happens.
class StForkCloser {
 public:
  StForkCloser(LFile& file, bool resource) : mFile(file), mResource(resource) {}
  ~StForkCloser() {
    try {
      mResource ? mFile.CloseResourceFork() : mFile.CloseDataFork();
    } catch (...) {
    }
  }
  StForkCloser(const StForkCloser&) = delete;
  StForkCloser& operator=(const StForkCloser&) = delete;

 private:
  LFile& mFile;
  bool mResource;
};

}  // namespace

void CFilterManager::LoadFilters() {
  IFilterPrefsStore* prefs = IFilterPrefsStore::GetPrefsFile();
  if (prefs == nullptr) {
    return;
  }
  try {
    Handle dataH = nullptr;
    prefs->ReadPreferences(kFilterPrefsType, kFilterPrefsID, dataH);
    CByteStream stream;
    try {
      stream = dataH;
    } catch (...) {
      DisposeHandle(dataH);
      throw;
    }
    DisposeHandle(dataH);
    StFilterList read;
    const bool whole = FilterLoad(stream, read.filters);
    if (!whole) {
      gFilterStorageLog.error("filter preferences: the stored block ('Filt' 128, " +
                 std::to_string(stream.GetLength()) + " bytes) could not be read whole; " +
                 std::to_string(read.filters.GetCount()) + " filters were read from it");
      const auto* bytes = static_cast<const UInt8*>(stream.GetData());
      mUnreadablePrefs.assign(bytes, bytes + stream.GetLength());
    }
    for (UInt32 i = 0; i < read.filters.GetCount(); ++i) {
      Register(read.Take(i));
    }
  } catch (const LException& e) {
    // A missing block is the normal first run.
    if (e.GetErrorCode() != resNotFound) {
      gFilterStorageLog.error(ULog4CppSquelch::LExceptionText("CFilterManager::LoadFilters", e));
    }
  } catch (const std::exception& e) {
    gFilterStorageLog.error(ULog4CppSquelch::StdExceptionText("CFilterManager::LoadFilters", e));
  } catch (...) {
    gFilterStorageLog.error(ULog4CppSquelch::UnknownText("CFilterManager::LoadFilters"));
  }
}

void CFilterManager::SaveFilters() {
  IFilterPrefsStore* prefs = IFilterPrefsStore::GetPrefsFile();
  if (prefs == nullptr) {
    return;
  }
  try {
    if (!mUnreadablePrefs.empty()) {
      // What could not be read is kept aside, not overwritten.
      Handle keptH = NewHandleWithBytes(mUnreadablePrefs.data(), UInt32(mUnreadablePrefs.size()));
      try {
        prefs->WritePreferences(kFilterPrefsType, kFilterPrefsUnreadableID, keptH);
      } catch (...) {
        DisposeHandle(keptH);
        throw;
      }
      DisposeHandle(keptH);
      gFilterStorageLog.warn("filter preferences: the block that could not be read is kept as 'Filt' 129");
      mUnreadablePrefs.clear();
    }
    CByteStream stream;
    if (!FilterSave(mFilters, stream)) {
      gFilterStorageLog.error("filter preferences: the filters could not be written; the stored block is unchanged");
      return;
    }
    Handle dataH = NewHandleWithBytes(stream.GetData(), stream.GetLength());
    try {
      prefs->WritePreferences(kFilterPrefsType, kFilterPrefsID, dataH);
    } catch (...) {
      DisposeHandle(dataH);
      throw;
    }
    DisposeHandle(dataH);
  }
  SquelchExceptions_(gFilterStorageLog, log4cpp::Priority::ERROR, "CFilterManager::SaveFilters")
}

void CFilterManager::DoSave() {
  if (sUI == nullptr) {
    return;
  }
  FSSpec spec;
  bool replacing = false;
  if (!sUI->AskSaveFilterFile(spec, replacing)) {
    return;
  }
  CByteStream stream;
  // The filters are written to memory first, so a failure leaves an existing file alone.
  if (!FilterSave(mFilters, stream)) {
    Alert(kFilterAlert_Note, FilterString(6));
    return;
  }
  // The old file stays whole until the new one is complete on the disk.
  const OSErr err = FSpSaveFileSafely(&spec, kFilterFileCreator, kFilterFileType, stream.GetData(),
                                      long(stream.GetLength()));
  if (err != noErr) {
    gFilterStorageLog.error("saving filters: the file could not be written (error " + std::to_string(err) + ")");
    Alert(kFilterAlert_Note, UFileAlerts::SaveFailedText(spec, err));
  }
}

void CFilterManager::DoLoad() {
  if (sUI == nullptr) {
    return;
  }
  FSSpec spec;
  if (!sUI->AskOpenFilterFile(spec)) {
    return;
  }
  LFile file(spec);
  LoadFile(file);
}

void CFilterManager::LoadFile(LFile& file) {
  // Several files may be opened at once: each alert names the file (^0) it is about.
  FSSpec fileSpec{};
  file.GetSpecifier(fileSpec);
  const auto named = [&fileSpec](const std::string& inText) {
    return InsertName(inText, "^0", FSpGetDiskName(&fileSpec));
  };
  // 1. Old-format filters live in the file's resource map.
  bool oldImported = false;
  try {
    std::unique_ptr<StForkCloser> closer;
    if (file.GetResourceForkRefNum() == refNum_Undefined) {
      // Opening a fork that is no resource map would throw (and log) for every file this
      // program writes: the map is looked for first.
      FSSpec spec;
      file.GetSpecifier(spec);
      const ResFileRefNum probe = FSpOpenResFile(&spec, fsRdPerm);
      if (probe != -1) {
        if (file.OpenResourceFork(fsRdPerm) != probe) CloseResFile(probe);
        closer = std::make_unique<StForkCloser>(file, true);
      }
    }
    // A file without a resource map (every file this program writes) is no old file.
    if (file.GetResourceForkRefNum() != refNum_Undefined) {
      ImportOldFilters(file);
      oldImported = true;
    }
  } catch (...) {
  }

  if (sUI != nullptr) {
    sUI->ClearFilterListSelection();
  }

  bool loaded = false;
  bool streamRead = false;
  std::string skippedText;
  try {
    // A file has one fork here: when it opened as a resource map, its bytes are that
    // map, not a record stream.
    if (!oldImported) {
      std::unique_ptr<StForkCloser> closer;
      if (file.GetDataForkRefNum() == refNum_Undefined) {
        file.OpenDataFork(fsRdPerm);
        closer = std::make_unique<StForkCloser>(file, false);
      }
      if (file.GetDataForkRefNum() == refNum_Undefined) {
        ThrowCode_('asrt');
      }
      Handle dataH = file.ReadDataFork();
      CByteStream stream;
      try {
        stream = dataH;
      } catch (...) {
        DisposeHandle(dataH);
        throw;
      }
      DisposeHandle(dataH);
      if (stream.GetLength() == 0) {
        ThrowCode_('asrt');
      }
      streamRead = true;

      StFilterList read;
      UInt32 skipped = 0;
      loaded = FilterLoad(stream, read.filters, &skipped);
      // The count of records that gave no filter is told with the alert.
      if (skipped > 0) {
        skippedText.append(1, ' ').append(std::to_string(skipped)).append(FilterString(skipped == 1 ? 30 : 31));
      }
      if (read.filters.GetCount() == 0) {
        // Records that were there but gave no filter make a failed load, not an empty one.
        loaded = loaded && skipped == 0;
      } else if (!loaded || skipped > 0) {
        // Some filters could not be read: the ones that could are used.
        Alert(kFilterAlert_Note, named(FilterString(7) + skippedText));
        loaded = true;
      }

      long discarded = 0;
      for (UInt32 i = 0; i < read.filters.GetCount(); ++i) {
        std::unique_ptr<CFilter> filter(read.Take(i));
        FILTER_ID sameName = 0;
        CFilter* registered = nullptr;
        if (FilterNameToID(filter->GetName().c_str(), sameName) &&
            FilterIDToFilter(sameName, registered)) {
          if (*registered == *filter) {
            ++discarded;
            continue;
          }
          filter->SetName(FindUniqueName(filter->GetName()).c_str());
        }
        mFilters.AddItem(filter.get());
        CFilter* added = filter.release();
        BroadcastMessage(kMsg_FilterAdded, FilterIDToParam(added->GetID()));
      }
      if (discarded > 0) {
        Alert(kFilterAlert_Note, named(FilterString(2) + std::to_string(discarded) + FilterString(3)));
      }
    }
  }
  SquelchExceptions_(gFilterStorageLog, log4cpp::Priority::ERROR, "CFilterManager::LoadFile")

  const bool success = loaded || (oldImported && !streamRead);
  if (!success) {
    Alert(kFilterAlert_Note, named(FilterString(8) + skippedText));
  }
}

bool CFilterManager::IsFilterFile(const FSSpec& spec, const FInfo* info) {
  FInfo read;
  if (info == nullptr && FSpGetFInfo(&spec, &read) == noErr) {
    info = &read;
  }
  if (info != nullptr && info->fdType == kFilterFileType && info->fdCreator == kFilterFileCreator) {
    return true;
  }
  const UInt8 n = spec.name[0];
  if (n < 5) {
    return false;
  }
  const unsigned char* end = spec.name + 1 + n;
  return end[-4] == '.' && (end[-3] == 'f' || end[-3] == 'F') && (end[-2] == 'l' || end[-2] == 'L') &&
         (end[-1] == 't' || end[-1] == 'T');
}
