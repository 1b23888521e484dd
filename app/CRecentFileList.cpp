/*
 * Keeps two most-recently-used lists. CRecentFileList stores each file as raw alias bytes in an
 * LVariableArray, made relative to the application's own file when both are on one volume. It
 * matches duplicates by the names the aliases record on disk, and rebuilds its menu from those
 * names after each change. CRecentItemsList holds owned C-string copies in a fixed-capacity array
 * that is allocated on the first Add. Its entries shift down one slot as each new item enters at
 * index 0.
 */
#include "app/CRecentFileList.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/ByteStream.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "packets/BigEndian.h"
#include "platform/hitoolbox/Menus.h"
#include "platform/powerplant/StHandleLocker.h"
#include "platform/ppgui/LMenu.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/Processes.h"
#include "platform/toolbox/TextUtils.h"

namespace {

// The application's own file, which aliases are made relative to; false when unknown.
bool ApplicationSpec(FSSpec& spec) {
  // Asks the Process Manager about the current process; it writes the application's file into spec
  // through processAppSpec.
  ProcessSerialNumber psn{0, kCurrentProcess};
  ProcessInfoRec info{};
  info.processInfoLength = sizeof info;
  info.processAppSpec = &spec;
  return GetProcessInformation(&psn, &info) == noErr;
}

// Stored counts and lengths are big-endian, so a saved list reads back the same on either byte
// order.
bool TryWriteU32(CByteStream& stream, UInt32 value) {
  UInt8 bytes[4];
  BigEndian::Store32(bytes, value);
  return stream.WriteBytes(bytes, 4);
}

// False when fewer than four bytes remain; value is then left untouched.
bool TryReadU32(CByteStream& stream, UInt32& value) {
  UInt8 bytes[4];
  if (!stream.ReadBytes(bytes, 4)) {
    return false;
  }
  value = BigEndian::Load32(bytes);
  return true;
}

// An alias handle over a copy of stored bytes.
struct StAliasCopy {
  // Entries live inside the array, so alias calls work on a separate handle copy; a size of 0 or a
  // failed copy leaves alias null, and the destructor frees the handle.
  AliasHandle alias = nullptr;
  StAliasCopy(const void* bytes, UInt32 size) {
    if (size != 0 && PtrToHand(bytes, reinterpret_cast<Handle*>(&alias), Size(size)) != noErr) {
      alias = nullptr;
    }
  }
  ~StAliasCopy() {
    if (alias != nullptr) DisposeHandle(reinterpret_cast<Handle>(alias));
  }
};

}  // namespace

// ---- CRecentFileList ----

CRecentFileList::CRecentFileList() = default;
CRecentFileList::~CRecentFileList() = default;

// Both names must be readable; a null alias or either failure gives false.
bool CRecentFileList::GetNames(AliasHandle alias, std::string& name, std::string& parent) {
  return alias != nullptr && GetAliasDiskName(alias, asiAliasName, &name) == noErr &&
         GetAliasDiskName(alias, asiParentName, &parent) == noErr;
}

void CRecentFileList::SaveToStream(CByteStream& stream) {
  // A throw from the stream stops the writing part-way, so the stream may end after any entry.
  try {
    TryWriteU32(stream, UInt32(mEntries.GetCount()));
    TryWriteU32(stream, UInt32(mMaxRecent));
    for (ArrayIndexT i = 1; i <= mEntries.GetCount(); ++i) {
      const UInt32 size = mEntries.GetItemSize(i);
      TryWriteU32(stream, size);
      stream.WriteBytes(mEntries.GetItemPtr(i), size);
    }
  } catch (...) {
    // The writing ends; nothing is passed on.
  }
}

void CRecentFileList::LoadFromStream(CByteStream& stream) {
  UInt32 count = 0;
  UInt32 maximum = 0;
  if (TryReadU32(stream, count) && TryReadU32(stream, maximum)) {
    mMaxRecent = long(maximum);
    // Existing entries count toward the maximum: with 3 already held, a stored maximum of 10 and a
    // stored count of 12, only 7 are read.
    for (UInt32 i = 0; i < count && mEntries.GetCount() < mMaxRecent; ++i) {
      UInt32 size = 0;
      // Checked against the bytes left: a length of 100 with 40 remaining stops the loop before
      // anything is copied.
      if (!TryReadU32(stream, size) || size > stream.GetLength() - stream.GetMarker()) {
        break;  // a length that runs past the stream ends the list
      }
      // Inserted after the last item, so the stored newest-first order is kept.
      mEntries.InsertItemsAt(1, mEntries.GetCount() + 1, stream.GetPtrAtMarker(), size);
      stream.SetMarker(size, kMarkerFromCurrent);
    }
  }
  ResynchMenu();
}

void CRecentFileList::SetRelatedMenu(LMenu* menu) {
  mMenu = menu;
  ResynchMenu();
}

void CRecentFileList::AddRecentFile(const FSSpec& spec) {
  FSSpec appSpec{};
  AliasHandle alias = nullptr;
  // The relative form is used only when the file shares the application's volume; otherwise the
  // alias is absolute.
  OSErr err = ApplicationSpec(appSpec) && appSpec.vRefNum == spec.vRefNum ? NewAlias(&appSpec, &spec, &alias)
                                                                          : NewAlias(nullptr, &spec, &alias);
  if (err != noErr || alias == nullptr) {
    SignalText_("!(theErr == noErr)");
    return;
  }
  // A file already listed is removed first, so adding it again moves it to position 1 instead of
  // listing it twice.
  if (long index = FetchIndexOf(alias); index > 0) {
    mEntries.RemoveItemsAt(1, ArrayIndexT(index));
  }
  {
    // Locked so the handle's block cannot move while its bytes are copied.
    StHandleLocker lock(reinterpret_cast<Handle>(alias));
    mEntries.InsertItemsAt(1, 1, *reinterpret_cast<Handle>(alias), UInt32(GetHandleSize(reinterpret_cast<Handle>(alias))));
  }
  DisposeHandle(reinterpret_cast<Handle>(alias));
  // Trims after inserting: with a maximum of 10, the eleventh add drops the entry now at position
  // 11.
  if (mEntries.GetCount() > mMaxRecent) {
    mEntries.RemoveAllItemsAfter(ArrayIndexT(mMaxRecent));
  }
  ResynchMenu();
}

bool CRecentFileList::GetNthFile(long n, FSSpec& spec) {
  if (n < 1 || n > mEntries.GetCount() || mEntries.GetItemSize(ArrayIndexT(n)) == 0) {
    return false;
  }
  StAliasCopy copy(mEntries.GetItemPtr(ArrayIndexT(n)), mEntries.GetItemSize(ArrayIndexT(n)));
  if (copy.alias == nullptr) {
    return false;
  }
  FSSpec appSpec{};
  Boolean changed = false;
  // A relative alias resolves against the application's file when that is known.
  const OSErr err = ResolveAlias(ApplicationSpec(appSpec) ? &appSpec : nullptr, copy.alias, &spec, &changed);
  if (err != noErr) {
    return false;
  }
  // The resolver updated the alias record, so the stored bytes at position n are replaced with the
  // new ones.
  if (changed) {
    Handle updated = reinterpret_cast<Handle>(copy.alias);
    StHandleLocker lock(updated);
    mEntries.AssignItemsAt(1, ArrayIndexT(n), *updated, UInt32(GetHandleSize(updated)));
  }
  return true;
}

bool CRecentFileList::GetNthName(long n, Str255 name) {
  // Cleared first, so a failed lookup leaves an empty Pascal string.
  name[0] = 0;
  std::string text;
  if (!GetNthDiskName(n, text)) {
    return false;
  }
  std::string macRoman;
  // Characters with no Mac Roman form become '?'.
  UTF8ToMacRoman(text, macRoman, '?');
  StdStringToPascal(macRoman, name);
  return true;
}

bool CRecentFileList::GetNthDiskName(long n, std::string& name) {
  name.clear();
  if (n < 1 || n > mEntries.GetCount()) {
    return false;
  }
  StAliasCopy copy(mEntries.GetItemPtr(ArrayIndexT(n)), mEntries.GetItemSize(ArrayIndexT(n)));
  return copy.alias != nullptr && GetAliasDiskName(copy.alias, asiAliasName, &name) == noErr;
}

long CRecentFileList::GetCount() { return mEntries.GetCount(); }

long CRecentFileList::GetMaxRecent() { return mMaxRecent; }

void CRecentFileList::SetMaxRecent(long maximum) {
  mMaxRecent = maximum;
  if (mEntries.GetCount() > maximum) {
    // A negative maximum trims to 0 and empties the list; the menu is rebuilt only when entries
    // were removed.
    mEntries.RemoveAllItemsAfter(ArrayIndexT(maximum < 0 ? 0 : maximum));
    ResynchMenu();
  }
}

void CRecentFileList::ResynchMenu() {
  if (mMenu == nullptr) {
    return;
  }
  // Items are removed from the last one backwards until the menu is empty.
  while (mMenu->CountItems() > 0) {
    mMenu->RemoveItem(mMenu->CountItems());
  }
  // The files' own names as shown, shortened in their middle to fit a menu (escapes kept
  // whole), but whole where that would leave two alike.
  std::vector<std::string> names;
  for (long n = 1; n <= GetCount(); ++n) {
    std::string name;
    // An entry whose name cannot be read gets no menu item.
    if (GetNthDiskName(n, name)) names.push_back(NameForDisplay(name));
  }
  for (const std::string& name : ShortenNamesDistinct(names, kMenuNameLength)) {
    // A one-space Pascal title is inserted after the last item, then replaced through a CFString
    // so UTF-8 names show whole; if that string cannot be made, the item keeps the space.
    mMenu->InsertCommand(reinterpret_cast<ConstStringPtr>("\x01 "), cmd_UseMenuItem, mMenu->CountItems());
    CFStringRef text = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
    if (text != nullptr) {
      SetMenuItemTextWithCFString(mMenu->GetMacMenuH(), MenuItemIndex(mMenu->CountItems()), text);
      CFRelease(text);
    }
  }
}

long CRecentFileList::FetchIndexOf(AliasHandle alias) {
  std::string name;
  std::string parent;
  if (!GetNames(alias, name, parent)) {
    return 0;
  }
  // Compares recorded names rather than bytes, so a relative and an absolute alias to one file
  // match.
  for (ArrayIndexT i = 1; i <= mEntries.GetCount(); ++i) {
    StAliasCopy copy(mEntries.GetItemPtr(i), mEntries.GetItemSize(i));
    std::string entryName;
    std::string entryParent;
    if (GetNames(copy.alias, entryName, entryParent) && entryName == name && entryParent == parent) {
      return i;
    }
  }
  return 0;
}

// ---- CRecentItemsList ----

CRecentItemsList::CRecentItemsList(int capacity) : mCapacity(capacity) {
  // A non-positive capacity is only signalled; Add then ignores every text.
  if (capacity <= 0) {
    SignalText_("!(inMaxCount > 0)");
  }
}

CRecentItemsList::~CRecentItemsList() = default;

void CRecentItemsList::Add(const char* text) {
  if (text == nullptr) {
    SignalText_("!(inString != 0)");
    return;
  }
  if (*text == '\0' || mCapacity <= 0) {
    return;
  }
  // The slot array is allocated on first use, at the full capacity.
  if (!m_pItems) {
    m_pItems = std::make_unique<std::unique_ptr<char[]>[]>(size_t(mCapacity));
  }
  // A match is rotated to the front: adding "c" to [a, b, c] gives [c, a, b].
  for (int k = 0; k < m_nCount; ++k) {
    if (std::strcmp(m_pItems[size_t(k)].get(), text) == 0) {
      std::unique_ptr<char[]> held = std::move(m_pItems[size_t(k)]);
      for (int i = k; i > 0; --i) {
        m_pItems[size_t(i)] = std::move(m_pItems[size_t(i - 1)]);
      }
      m_pItems[0] = std::move(held);
      return;
    }
  }
  // The count stops at capacity, so the shift below overwrites the last slot: capacity 3 with [a,
  // b, c] plus "d" gives [d, a, b].
  if (m_nCount < mCapacity) {
    ++m_nCount;
  }
  for (int i = m_nCount - 1; i > 0; --i) {
    m_pItems[size_t(i)] = std::move(m_pItems[size_t(i - 1)]);  // the oldest of a full list is freed
  }
  const size_t length = std::strlen(text) + 1;
  m_pItems[0].reset(new char[length]);
  std::memcpy(m_pItems[0].get(), text, length);
}

bool CRecentItemsList::CheckIndex(int index) const {
  // Checks run in this order, so an index past the count is reported before missing storage.
  if (index < 0) {
    SignalText_("!(inIndex >= 0)");
    return false;
  }
  if (index >= m_nCount) {
    SignalText_("!(inIndex < m_nCount)");
    return false;
  }
  if (!m_pItems) {
    SignalText_("!(m_pItems != 0)");
    return false;
  }
  return true;
}

void CRecentItemsList::Remove(int index) {
  if (!CheckIndex(index)) {
    return;
  }
  for (int i = index; i < m_nCount - 1; ++i) {
    m_pItems[size_t(i)] = std::move(m_pItems[size_t(i + 1)]);
  }
  // After the shift the last occupied slot holds a moved-from pointer; it is cleared before the
  // count drops.
  m_pItems[size_t(m_nCount - 1)].reset();
  --m_nCount;
}

void CRecentItemsList::RemoveAll() {
  if (m_pItems) {
    for (int i = 0; i < mCapacity; ++i) {
      m_pItems[size_t(i)].reset();
    }
  }
  m_nCount = 0;
}

bool CRecentItemsList::Get(int index, char* buffer, int size) const {
  if (!CheckIndex(index)) {
    return false;
  }
  if (buffer == nullptr || size <= 0) {
    return false;  // no room even for the terminator
  }
  const char* text = m_pItems[size_t(index)].get();
  // Leaves room for the terminator: size 4 with "hello" gives "hel".
  const size_t length = std::min(std::strlen(text), size_t(size - 1));
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return true;
}

// ---- CPersistRecentItemsList ----

namespace {
bool CheckKeyPath(const char* keyPath) {
  if (keyPath == nullptr) {
    SignalText_("!(pszKeyPath != 0)");
    return false;
  }
  if (*keyPath == '\0') {
    SignalText_("!(*pszKeyPath != 0)");
    return false;
  }
  return true;
}
}  // namespace

bool CPersistRecentItemsList::Load(CRecentItemsList& list, const char* keyPath, const char*) {
  // An invalid key path is only signalled, and the list is then left as it was.
  if (CheckKeyPath(keyPath)) {
    list.RemoveAll();
  }
  return false;
}

bool CPersistRecentItemsList::Save(const CRecentItemsList&, const char* keyPath, const char*) {
  CheckKeyPath(keyPath);
  return false;
}
