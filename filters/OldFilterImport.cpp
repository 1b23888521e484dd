/*
 * Turns the fixed 516-byte filter records of the older resource format into CFilter objects and
 * registers them with the filter manager. ImportOldFilters loads the file's first 'Fltr' resource,
 * ConvertOldFilterResource walks its records, and ConvertOldFilterRecord builds an AND chain of
 * address, protocol, error and value nodes in that order, each from its own flag bits. A test that
 * cannot be built is logged and left out instead of failing the filter, and a record that asks for
 * no test yields no filter.
 */
#include "filters/OldFilterImport.h"

#include <cstring>
#include <string>

#include <log4cpp/Category.hh>

#include "filters/CAddressFilterNode.h"
#include "filters/CErrorFilterNode.h"
#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/CProtocolFilterNode.h"
#include "filters/CValueFilterNode.h"
#include "foundation/ULog4Cpp.h"
#include "packets/BigEndian.h"
#include "packets/MediaSpecUtil.h"
#include "platform/powerplant/LFile.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

namespace {

log4cpp::Category& gOldFilterImportLog = log4cpp::Category::getInstance("CFilterManager");

// The 24-entry legacy palette of imported filter colours (0x00BBGGRR).
UInt32 SV3xIndexedColor(UInt8 index) {
  static constexpr UInt32 kPalette[24] = {
      0x00000000, 0x00000055, 0x00003F55, 0x00005F2A, 0x00007F00, 0x00557F00,
      0x00551F2A, 0x0055002A, 0x00550055, 0x00003F7F, 0x00009F7F, 0x00009F00,
      0x00559F00, 0x00808000, 0x00800000, 0x00800080, 0x0055007F, 0x00007FD4,
      0x0000BF00, 0x00AABF00, 0x00AA7F00, 0x00AA0055, 0x00AA00D4, 0x000000D4,
  };
  // Any index wraps into the table: index 30 selects entry 6.
  return kPalette[index % 24];
}

// A zeroed spec with the mask byte in the top byte of fMask; a null data6 leaves the data zero.
TMediaSpec Spec(UInt8 specClass, UInt8 type, UInt8 maskByte, const UInt8* data6) {
  TMediaSpec spec;
  std::memset(&spec, 0, sizeof spec);
  spec.fClass = specClass;
  spec.fType = type;
  spec.fMask = UInt32(maskByte) << 24;
  if (data6 != nullptr) {
    std::memcpy(spec.fData, data6, 6);
  }
  return spec;
}

bool IsOldAddressType(UInt8 type) {
  return type == 10 || type == 11 || type == 12 || type == 20 || type == 21 || type == 22;
}

bool IsOldProtocolType(UInt8 type) { return (type >= 1 && type <= 6) || type == 9; }

// No node unless the address test is on and at least one direction is accepted; an unsupported
// type is logged and skipped.
CFilterNode* AddressNode(const UInt8* r, UInt32 flags) {
  if ((flags & kOldFilter_AddressTest) == 0 ||
      (flags & (kOldFilter_Accept1to2 | kOldFilter_Accept2to1)) == 0) {
    return nullptr;
  }
  const UInt8 type = r[50];
  if (!IsOldAddressType(type)) {
    gOldFilterImportLog.warn("old filter: address type " + std::to_string(type) +
                             " is not supported; the address test is left out");
    return nullptr;
  }
  TMediaSpec first;
  TMediaSpec second;
  bool accept1to2 = false;
  bool accept2to1 = false;
  if ((flags & kOldFilter_FirstAddress) != 0) {
    first = Spec(kMediaSpecClass_Address, type, r[51], r + 38);
    second = (flags & kOldFilter_SecondAddress) != 0 ? Spec(kMediaSpecClass_Address, type, r[52], r + 44)
                                                     : Spec(kMediaSpecClass_Address, type, 0, nullptr);
    accept1to2 = (flags & kOldFilter_Accept1to2) != 0;
    accept2to1 = (flags & kOldFilter_Accept2to1) != 0;
  } else {
    first = Spec(kMediaSpecClass_Address, type, r[52], r + 44);
    second = Spec(kMediaSpecClass_Address, type, 0, nullptr);
    accept1to2 = (flags & kOldFilter_Accept2to1) != 0;
    accept2to1 = (flags & kOldFilter_Accept1to2) != 0;
  }
  // The per-byte IP masks of the old format become bit masks now, as they would when the
  // filter is next read back, so the filter matches the same packets from the start.
  CAddressFilterNode::ConvertOldIPMask(first);
  CAddressFilterNode::ConvertOldIPMask(second);
  auto* node = new CAddressFilterNode;
  node->SetData(first, second, accept1to2, accept2to1);
  return node;
}

CFilterNode* ProtocolNode(const UInt8* r, UInt32 flags) {
  if ((flags & kOldFilter_ProtocolTest) == 0) {
    return nullptr;
  }
  const UInt8 type = r[53];
  if (!IsOldProtocolType(type)) {
    gOldFilterImportLog.warn("old filter: protocol type " + std::to_string(type) +
                             " is not supported; the protocol test is left out");
    return nullptr;
  }
  // The record holds the data as stored (a Tierkey ID big-endian).
  TMediaSpec spec = Spec(kMediaSpecClass_Protocol, type, 0, r + 56);
  // The mask is cleared before the conversion and set from byte 54 only afterwards, so the mask
  // never passes through the conversion.
  spec.fMask = 0;
  UMediaSpecUtils::NetworkToHostMediaSpec(spec);
  spec.fMask = UInt32(r[54]) << 24;
  auto* node = new CProtocolFilterNode;
  node->SetData(spec);
  return node;
}

CFilterNode* ErrorNode(UInt32 flags) {
  // Needs the error test flag and at least one error kind; each kind sets two mask bits, so both
  // kinds together give 0x36.
  if ((flags & kOldFilter_ErrorTest) == 0 ||
      (flags & (kOldFilter_CRCFrameErrors | kOldFilter_RuntOversize)) == 0) {
    return nullptr;
  }
  UInt8 mask = 0;
  if ((flags & kOldFilter_CRCFrameErrors) != 0) mask |= 0x02 | 0x04;
  if ((flags & kOldFilter_RuntOversize) != 0) mask |= 0x20 | 0x10;
  auto* node = new CErrorFilterNode;
  node->SetData(mask);
  return node;
}

// Links each built part behind the previous one.
class Chain {
 public:
  // Deletes the linked tree unless Release handed it on, so parts built before an exception, or
  // for a chain that is dropped, are freed.
  ~Chain() {
    if (mRoot != nullptr) mRoot->DeleteNodeTree(true);
  }
  void Add(CFilterNode* node) {
    // Null parts are ignored; each new part is ANDed behind the last one, so the chain runs in the
    // order of the calls.
    if (node == nullptr) return;
    if (mRoot == nullptr) {
      mRoot = node;
    } else {
      mLast->AddAndNode(node);
    }
    mLast = node;
  }
  CFilterNode* Release() {
    CFilterNode* root = mRoot;
    mRoot = mLast = nullptr;
    return root;
  }
  bool Empty() const { return mRoot == nullptr; }

 private:
  CFilterNode* mRoot = nullptr;
  CFilterNode* mLast = nullptr;
};

// Builds one part; a failure leaves the part out.
template <class Build>
void AddPart(Chain& chain, Build build) {
  // If build throws, node is still null and the delete does nothing; the failure is logged and the
  // later parts still go in.
  CFilterNode* node = nullptr;
  try {
    node = build();
    chain.Add(node);
  } catch (...) {
    delete node;
    gOldFilterImportLog.error("old filter: a test could not be converted and is left out");
  }
}

}  // namespace

std::unique_ptr<CFilter> ConvertOldFilterRecord(const UInt8* r) {
  const UInt32 flags = BigEndian::Load32(r + 8);
  Chain chain;
  AddPart(chain, [&] { return AddressNode(r, flags); });
  AddPart(chain, [&] { return ProtocolNode(r, flags); });
  AddPart(chain, [&] { return ErrorNode(flags); });
  // Up to sixteen one-byte equality tests, each enabled by bit 0 of its control byte.
  if ((flags & kOldFilter_ValueTests) != 0) {
    for (int j = 0; j < 16; ++j) {
      const UInt8 control = r[494 + j];
      if ((control & 0x01) == 0) continue;
      AddPart(chain, [&]() -> CFilterNode* {
        auto* node = new CValueFilterNode;
        // Bits 5-7 of the control byte become offset bits 8-10: control 0x21 with low byte 0x10
        // gives 0x20*8+0x10 = 272, and the largest offset is 2047.
        const UInt16 offset = UInt16((control & 0xE0) * 8 + r[446 + j]);
        // The value byte from 478 is zero-filled and the mask byte from 462 is filled with 0xFF.
        node->SetData(1, OVMValue::Make(1, r[478 + j], 0), OVMValue::Make(1, r[462 + j], 0xFF), offset,
                      kValueOp_Equal, 0);
        return node;
      });
    }
  }
  // A record with no test builds no filter; the empty chain has nothing to free.
  if (chain.Empty()) {
    return nullptr;
  }
  auto filter = std::make_unique<CFilter>();
  // A length byte over 25 is clamped, and name leaves room for the terminator.
  UInt8 n = r[12];
  if (n > 25) {
    n = 25;  // the name field holds 25 characters
  }
  char name[26];
  std::memcpy(name, r + 13, n);
  name[n] = '\0';
  filter->SetName(name);
  filter->SetColor(SV3xIndexedColor(r[55]));
  filter->SetRootNode(chain.Release());
  return filter;
}

bool ConvertOldFilterResource(const UInt8* data, std::size_t size,
                              std::vector<std::unique_ptr<CFilter>>& out) {
  if (data == nullptr || size < kOldFilterHeaderSize) {
    gOldFilterImportLog.error("old filters: the resource holds " + std::to_string(size) +
                              " bytes, fewer than its 12-byte header");
    return false;
  }
  const std::size_t announced = BigEndian::Load16(data + 8);
  // Only whole records count: 12 + 2*516 + 100 = 1144 bytes hold 2 records, so an announced 3
  // converts 2 and returns false; records beyond the announced count are ignored.
  const std::size_t present = (size - kOldFilterHeaderSize) / kOldFilterRecordSize;
  std::size_t count = announced;
  bool whole = true;
  if (present < announced) {
    gOldFilterImportLog.error("old filters: the resource announces " + std::to_string(announced) +
                              " records of 516 bytes but holds " + std::to_string(present) + " (" +
                              std::to_string(size) + " bytes); the records present are converted");
    count = present;
    whole = false;
  }
  // A record that throws is logged by its 1-based number and skipped; it does not change the
  // result.
  for (std::size_t i = 0; i < count; ++i) {
    try {
      if (auto filter = ConvertOldFilterRecord(data + kOldFilterHeaderSize + i * kOldFilterRecordSize)) {
        out.push_back(std::move(filter));
      }
    } catch (...) {
      gOldFilterImportLog.error("old filters: record " + std::to_string(i + 1) + " could not be converted");
    }
  }
  return whole;
}

void CFilterManager::ImportOldFilters(LFile& file) {
  // The resource is looked up only in the file's own resource fork, and the previous current
  // resource file is restored right after the lookup; a missing resource throws resNotFound.
  const ResFileRefNum saved = CurResFile();
  const ResFileRefNum fork = file.GetResourceForkRefNum();
  if (fork != refNum_Undefined) {
    UseResFile(fork);
  }
  Handle resource = Get1IndResource(kOldFilterResourceType, 1);
  if (fork != refNum_Undefined) {
    UseResFile(saved);
  }
  if (resource == nullptr) {
    ThrowCode_(resNotFound);
  }
  std::vector<std::unique_ptr<CFilter>> filters;
  // The handle stays locked while its bytes are read, and it is unlocked and released on both the
  // normal and the exception path.
  HLock(resource);
  try {
    ConvertOldFilterResource(reinterpret_cast<const UInt8*>(*resource), std::size_t(GetHandleSize(resource)),
                             filters);
  } catch (...) {
    HUnlock(resource);
    ReleaseResource(resource);
    throw;
  }
  HUnlock(resource);
  ReleaseResource(resource);
  // Filters are registered only after the resource is released; release hands each filter's
  // ownership to Register.
  for (auto& filter : filters) {
    CFilter* added = filter.release();
    Register(added);
  }
}
