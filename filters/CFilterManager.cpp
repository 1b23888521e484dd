/*
 * A registry of filters that makes itself the current manager when built, loads the filters then,
 * and saves them when destroyed. The filters live in an array of raw pointers that the manager
 * owns and deletes, and every lookup by ID is a linear scan of that array. Each change to the set
 * is broadcast to listeners: added, removal request, removed and changed. Dialogs and alerts go
 * through an optional UI hook and fall back to logging when no hook is set.
 */
#include "filters/CFilterManager.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <log4cpp/Category.hh>

#include "filters/CAddressFilterNode.h"
#include "filters/CFilter.h"
#include "filters/CPortFilterNode.h"
#include "filters/CProtocolFilterNode.h"
#include "filters/IFilterManagerUI.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "packets/MediaSpec.h"
#include "platform/powerplant/PPMessages.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/TextUtils.h"

namespace {

log4cpp::Category& gLog = log4cpp::Category::getInstance("CFilterManager");

// Names are held to 63 characters, matching the 64-byte buffers used when names are compared.
constexpr std::size_t kMaxNameLength = 63;
// The base of a numbered name is cut to this length before the number is added.
constexpr std::size_t kMaxUniqueBase = 60;

// A media value of type 0 counts as absent, just like a null pointer.
bool IsPresent(const CMediaSpec* spec) { return spec != nullptr && spec->fType != 0; }

// The node of a pair of address or port values, by the rules of a conversation: the first
// present media value leads; a missing partner stands for any.
template <class Node>
Node* MakePairNode(const CMediaSpec* first, const CMediaSpec* second, bool bothWays) {
  // If only the first value is present, the partner is a copy of it with mask 0, which matches any
  // address. If only the second is present, it takes the lead with a mask-0 copy as its partner,
  // and the two flags swap places. The caller owns the node that is returned.
  const bool hasFirst = IsPresent(first);
  const bool hasSecond = IsPresent(second);
  if (!hasFirst && !hasSecond) {
    return nullptr;
  }
  auto* node = new Node;
  if (hasFirst) {
    TMediaSpec other = hasSecond ? static_cast<const TMediaSpec&>(*second)
                                 : static_cast<const TMediaSpec&>(*first);
    if (!hasSecond) {
      other.fMask = 0;
    }
    node->SetData(*first, other, true, bothWays);
  } else {
    TMediaSpec any = *second;
    any.fMask = 0;
    node->SetData(*second, any, bothWays, true);
  }
  return node;
}

}  // namespace

CFilterManager* CFilterManager::s_CurManager = nullptr;
IFilterManagerUI* CFilterManager::sUI = nullptr;

CFilterManager::CFilterManager(CNameTable* names) : mNameTable(names), mFilters(nullptr, false) {
  // A second manager only raises a soft assertion and then replaces the current pointer.
  SoftAssert_(s_CurManager == 0);
  s_CurManager = this;
  LoadFilters();
}

CFilterManager::~CFilterManager() {
  // Filters are saved before they are deleted. The current pointer is cleared only if it still
  // names this manager.
  SaveFilters();
  if (s_CurManager == this) {
    s_CurManager = nullptr;
  }
  for (UInt32 i = 0; i < mFilters.GetCount(); ++i) {
    delete mFilters[SInt32(i)];
  }
  mFilters.RemoveAllItems();
}

std::string CFilterManager::FilterString(SInt16 item) {
  // Reads entry item (counted from 1) of the kFilterStrings list.
  Str255 text;
  GetIndString(text, kFilterStrings, item);
  return p2stdstring(text);
}

long CFilterManager::Alert(SInt16 alertID, const std::string& text) const {
  // With a UI hook, the alert is shown and its answer returned. Without one, the text is logged
  // and msg_OK returned, so questions default to going ahead.
  if (sUI != nullptr) {
    return UReporter::Alert(alertID, text, msg_OK);
  }
  gLog.warn("alert " + std::to_string(alertID) + ": " + text);
  return msg_OK;
}

void CFilterManager::Register(CFilter* filter) {
  // Once added, the filter belongs to the registry. If adding fails, the filter is deleted and the
  // exception passes on, so the caller must not use it afterwards.
  try {
    mFilters.AddItem(filter);
  } catch (...) {
    delete filter;
    throw;
  }
  BroadcastMessage(kMsg_FilterAdded, FilterIDToParam(filter->GetID()));
}

FILTER_ID CFilterManager::NewFilter() {
  CFilter* filter = nullptr;
  try {
    filter = new CFilter;
    mFilters.AddItem(filter);
    BroadcastMessage(kMsg_FilterAdded, FilterIDToParam(filter->GetID()));
    return filter->GetID();
  }
  // Any exception is logged and squelched. A filter already added is then removed and deleted, and
  // kFilterID_Invalid is returned.
  SquelchExceptions_(gLog, log4cpp::Priority::ERROR, "CFilterManager::NewFilter")
  if (filter != nullptr) {
    mFilters.RemoveItem(filter);
    delete filter;
  }
  return kFilterID_Invalid;
}

FILTER_ID CFilterManager::DuplicateFilter(FILTER_ID id) {
  CFilter* source = nullptr;
  if (!FilterIDToFilter(id, source)) {
    return kFilterID_Invalid;
  }
  CFilter* copy = nullptr;
  try {
    copy = new CFilter(*source);
    // A name that lacks entry 1 of kFilterStrings gets a space and that word appended, and the
    // result is cut to 63 characters. FindUniqueName then adds a number, or raises an existing
    // one, if the name is taken.
    std::string name = source->GetName().substr(0, kMaxNameLength);
    const std::string word = FilterString(1);
    if (name.find(word) == std::string::npos) {
      name += " " + word;
    }
    if (name.size() > kMaxNameLength) {
      name.resize(kMaxNameLength);
    }
    copy->SetName(FindUniqueName(name).c_str());
    mFilters.AddItem(copy);
    BroadcastMessage(kMsg_FilterAdded, FilterIDToParam(copy->GetID()));
    return copy->GetID();
  }
  SquelchExceptions_(gLog, log4cpp::Priority::ERROR, "CFilterManager::DuplicateFilter")
  if (copy != nullptr) {
    mFilters.RemoveItem(copy);
    delete copy;
  }
  return kFilterID_Invalid;
}

FILTER_ID CFilterManager::MakeFilterFromConversation(CMediaSpec* addr1, CMediaSpec* addr2,
                                                     CMediaSpec* port1, CMediaSpec* port2,
                                                     CMediaSpec* protocol, bool bothWays) {
  // The filter is registered and announced before its tree is built, so listeners first see it
  // with no conditions.
  const FILTER_ID id = NewFilter();
  CFilter* filter = nullptr;
  if (id == kFilterID_Invalid || !FilterIDToFilter(id, filter)) {
    return kFilterID_Invalid;
  }
  CFilterNode* nodes[3] = {
      MakePairNode<CAddressFilterNode>(addr1, addr2, bothWays),
      MakePairNode<CPortFilterNode>(port1, port2, bothWays),
      nullptr,
  };
  if (IsPresent(protocol)) {
    auto* node = new CProtocolFilterNode;
    node->SetData(*protocol);
    nodes[2] = node;
  }
  CFilterNode* last = nullptr;
  // The address, port and protocol nodes that are present are chained with AddAndNode in that
  // order, and the first becomes the root. If none is present, the filter keeps an empty tree.
  for (CFilterNode* node : nodes) {
    if (node == nullptr) {
      continue;
    }
    if (last == nullptr) {
      filter->SetRootNode(node);
    } else {
      last->AddAndNode(node);
    }
    last = node;
  }
  return id;
}

void CFilterManager::DeleteFilter(FILTER_ID id) {
  const long index = FilterIDToIndex(id);
  if (index < 0) {
    return;
  }
  SFilterUseQuery query{id, 0, 0};
  // Listeners fill in the query: a locked answer stops the deletion with a note, and an in-use
  // answer asks first.
  BroadcastMessage(kMsg_FilterRemoveRequest, &query);
  if (query.locked != 0) {
    Alert(kFilterAlert_Note, FilterString(4));
    return;
  }
  if (query.inUse != 0 && Alert(kFilterAlert_Question, FilterString(5)) == msg_Cancel) {
    return;
  }
  // The registry may have changed while the listeners and the alert ran.
  const long now = FilterIDToIndex(id);
  if (now < 0) {
    return;
  }
  CFilter* filter = mFilters[SInt32(now)];
  // The filter leaves the registry before the broadcast, but the object is deleted only after
  // listeners have been told.
  mFilters.RemoveItems(1, SInt32(now));
  BroadcastMessage(kMsg_FilterRemoved, FilterIDToParam(id));
  delete filter;
}

long CFilterManager::EditFilter(FILTER_ID id, bool) {
  CFilter* filter = nullptr;
  if (!FilterIDToFilter(id, filter)) {
    return msg_Cancel;
  }
  // The dialog edits a copy carrying the same ID, and the registered filter stays untouched until
  // OK.
  CFilter workingCopy(*filter);
  workingCopy.SetID(id);
  SFilterUseQuery query{id, 0, 0};
  BroadcastMessage(kMsg_FilterRemoveRequest, &query);
  // The removal-request query is reused here only to learn whether the filter is in use; its
  // locked answer is not consulted.
  if (query.inUse != 0) {
    Str255 text;
    GetIndString(text, kAppStrings, 68);
    if (Alert(kFilterAlert_Question, p2stdstring(text)) == msg_Cancel) {
      return msg_Cancel;
    }
  }
  if (sUI == nullptr) {
    void* filterDialog = nullptr;
    SoftAssert_(filterDialog != 0);
    return msg_Cancel;
  }
  const long message = sUI->RunFilterDialog(*this, workingCopy, mNameTable);
  // The filter is looked up again because it may have been deleted while the dialog ran. Assigning
  // the copy keeps the registered filter's own ID.
  if (message == msg_OK && FilterIDToFilter(id, filter)) {
    *filter = workingCopy;
    BroadcastMessage(kMsg_FilterChanged, FilterIDToParam(id));
  }
  return message;
}

bool CFilterManager::FilterIDToFilter(FILTER_ID id, CFilter*& outFilter) const {
  const long index = FilterIDToIndex(id);
  outFilter = index >= 0 ? mFilters[SInt32(index)] : nullptr;
  return outFilter != nullptr;
}

SInt32 CFilterManager::CompareForList(FILTER_ID id1, FILTER_ID id2) const {
  CFilter* filter1 = nullptr;
  CFilter* filter2 = nullptr;
  // Filters are ordered by name, ignoring case and diacritics, and then by ID, so two different
  // filters never compare equal. If either filter is missing, only the IDs decide.
  if (FilterIDToFilter(id1, filter1) && FilterIDToFilter(id2, filter2)) {
    char name1[64] = "";
    char name2[64] = "";
    filter1->GetName(name1, sizeof name1);
    filter2->GetName(name2, sizeof name2);
    Str255 p1, p2;
    c2pstrcpy(p1, name1);
    c2pstrcpy(p2, name2);
    const SInt16 order = RelString(p1, p2, false, false);
    if (order != 0) return order;
  }
  return SInt32(id1) - SInt32(id2);
}

bool CFilterManager::FilterIDToName(FILTER_ID id, char* outName) const {
  if (outName == nullptr) {
    return false;
  }
  outName[0] = '\0';
  CFilter* filter = nullptr;
  if (!FilterIDToFilter(id, filter)) {
    return false;
  }
  // At most 62 characters and the NUL are written, so the caller's buffer must hold 63 bytes.
  return filter->GetName(outName, 63);
}

bool CFilterManager::FilterNameToID(const char* name, FILTER_ID& outID) const {
  if (name == nullptr) {
    return false;
  }
  Str255 wanted;
  c2pstrcpy(wanted, name);
  for (UInt32 i = 0; i < mFilters.GetCount(); ++i) {
    const CFilter* filter = mFilters[SInt32(i)];
    Str255 candidate;
    c2pstrcpy(candidate, filter->GetName().c_str());
    // The match ignores case but not diacritics. The first match wins, so a duplicated name
    // resolves to the earlier filter.
    if (EqualString(wanted, candidate, false, true)) {
      outID = filter->GetID();
      return true;
    }
  }
  return false;
}

bool CFilterManager::FilterToFilterID(CFilter* filter, FILTER_ID& outID) const {
  for (UInt32 i = 0; i < mFilters.GetCount(); ++i) {
    if (mFilters[SInt32(i)] == filter) {
      outID = filter->GetID();
      return true;
    }
  }
  // The pointer is matched by identity, and outID is 0 when the filter is not registered.
  outID = 0;
  return false;
}

bool CFilterManager::IsValidFilterID(FILTER_ID id) const { return FilterIDToIndex(id) >= 0; }

FILTER_ID CFilterManager::IndexToFilterID(long index) const {
  if (index < 0 || index >= long(mFilters.GetCount())) {
    return kFilterID_Invalid;
  }
  return mFilters[SInt32(index)]->GetID();
}

long CFilterManager::FilterIDToIndex(FILTER_ID id) const {
  for (UInt32 i = 0; i < mFilters.GetCount(); ++i) {
    if (mFilters[SInt32(i)]->GetID() == id) {
      return long(i);
    }
  }
  return -1;
}

std::string CFilterManager::FindUniqueName(const std::string& name) const {
  FILTER_ID taken = 0;
  // A name not yet in use is returned unchanged.
  if (!FilterNameToID(name.c_str(), taken)) {
    return name;
  }
  std::string base = name;
  long next = 1;
  // A trailing number continues the count: "Web 3" tries "Web 4", "Web 5" and so on, while "Web"
  // starts with "Web 1".
  const std::string::size_type space = name.rfind(' ');
  if (space != std::string::npos) {
    const std::string rest = name.substr(space + 1);
    char* end = nullptr;
    errno = 0;
    const long k = std::strtol(rest.c_str(), &end, 10);
    // The whole word after the last space must be a number inside int range. Otherwise the full
    // name stays the base, so "Web x" tries "Web x 1".
    if (end != nullptr && *end == '\0' && errno == 0 && k < INT_MAX && k > INT_MIN) {
      base = name.substr(0, space);
      next = k + 1;
    }
  }
  if (base.size() > kMaxUniqueBase) {
    base.resize(kMaxUniqueBase);
  }
  // The loop ends at the first candidate that no filter uses.
  for (;; ++next) {
    const std::string suffix = ' ' + std::to_string(next);
    // The result stays within 63 characters: the base gives way to the number.
    const std::string candidate =
        base.substr(0, kMaxNameLength > suffix.size() ? kMaxNameLength - suffix.size() : 0) + suffix;
    if (!FilterNameToID(candidate.c_str(), taken)) {
      return candidate;
    }
  }
}

void CFilterManager::FindUniqueName(char* name) const {
  if (name == nullptr) {
    return;
  }
  const std::string unique = FindUniqueName(std::string(name));
  // The unique name is written back cut to 63 characters, so the buffer must hold 64 bytes.
  const std::size_t n = unique.size() < kMaxNameLength ? unique.size() : kMaxNameLength;
  std::memcpy(name, unique.data(), n);
  name[n] = '\0';
}

void CFilterManager::ShowFilterWindow() {
  if (sUI == nullptr) {
    // Without a UI hook, ThrowIfNull_ on a null pointer throws instead of showing a window.
    void* mWindow = nullptr;
    ThrowIfNull_(mWindow);
  }
  sUI->ShowFilterWindow(*this);
}

void CFilterManager::ListenToMessage(MessageT message, void* param) {
  CommandT command = 0;
  // The filter list's button messages are turned into filter commands and passed, with the
  // parameter, to the UI hook. Other messages, or a missing hook, are ignored.
  switch (message) {
    case 'Add ': command = 'FAdd'; break;
    case 'Dup ': command = 'FDup'; break;
    case 'Edit': command = 'FEdt'; break;
    case 'Dlet': command = 'FRem'; break;
    default: return;
  }
  if (sUI != nullptr) {
    sUI->ObeyFilterListCommand(command, param);
  }
}
