/*
 * Holds a pack's ID list and its compiled program, and publishes each recompiled program by
 * swapping an atomic pointer, so ComparePacket on a packet thread sees either the old Compiled or
 * the new one whole. Replaced programs wait in mRetired until Reclaim can show that no reader
 * holds them. A reader either names its program in a reader slot of its thread or, when no slot is
 * free, counts itself in mReaders. Every change of mIDs shown here is followed by IDsChanged,
 * which publishes the count that readers test first. Dump walks the program's 4-byte op headers
 * and lists them as text.
 */
#include "filters/CFilterPack.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/FilterCompiler.h"
#include "filters/FilterInterpreter.h"
#include "filters/FilterOps.h"
#include "filters/FilterProgram.h"
#include "filters/FilterStreamIO.h"
#include "filters/ReaderSlots.h"
#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"
#include "packets/MediaSpecUtil.h"

namespace {

// Opcode, a flag byte of 0, then the length with its high byte first; length 2 gives 00 02.
void WriteHeader(CByteStream& out, UInt8 opcode, UInt16 length) {
  const UInt8 header[4] = {opcode, 0, UInt8(length >> 8), UInt8(length)};
  out.WriteBytes(header, 4);
}

// Text longer than 63 characters is cut off by snprintf.
void Print(CByteStream& out, const char* format, long a) {
  char text[64];
  std::snprintf(text, sizeof text, format, a);
  out.Write(text);
}

void Print(CByteStream& out, const char* format, long a, long b) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  out.Write(text);
}

using FilterOps::Load16;

void DumpSpec(CByteStream& out, const UInt8* stored) {
  CMediaSpec spec;
  // The stored spec is copied byte by byte into the TMediaSpec part and converted to host order
  // before it is dumped.
  std::memcpy(static_cast<TMediaSpec*>(&spec), stored, sizeof(TMediaSpec));
  UMediaSpecUtils::NetworkToHostMediaSpec(spec);
  spec.Dump(out);
}

}  // namespace

CFilterPack::Compiled::Compiled(std::unique_ptr<CByteStream> program) : stream(std::move(program)) {
  // Prepare may give none, in which case Run interprets the stream.
  prepared = FilterProgram::Prepare(static_cast<const UInt8*>(stream->GetData()), stream->GetLength());
}

CFilterPack::Compiled::~Compiled() = default;

CFilterPack::CFilterPack()
    : mIDs(nullptr, false), mProgram(new Compiled(std::make_unique<CByteStream>())) {
  if (CFilterManager* manager = CFilterManager::GetCurManager()) {
    manager->AddListener(this);
  }
}

CFilterPack::CFilterPack(const CFilterPack& other)
    : LListener(), mIDs(nullptr, false), mProgram(new Compiled(std::make_unique<CByteStream>())) {
  if (this != &other) {
    CopyFilterPack(other);
  }
}

CFilterPack::~CFilterPack() {
  // A packet may still be in ComparePacket on a delivering thread.
  Compiled* current = mProgram.load();
  auto named = [](const auto& old) { return ReaderSlots::IsNamed(old.get()); };
  // Until the pack first held IDs, no reader got past the zero count, so nothing needs waiting
  // for. Otherwise this spins until the current program and every retired one are free; the vector
  // frees the retired ones afterwards.
  if (mEverFiltered) {
    while (MayBeRead(current) || std::any_of(mRetired.begin(), mRetired.end(), named)) {
      std::this_thread::yield();
    }
  }
  delete current;
}

CFilterPack& CFilterPack::operator=(const CFilterPack& other) {
  if (this == &other) {
    return *this;
  }
  // The IDs are emptied and an empty program published first, because CopyFilterPack builds on
  // this pack's current stream.
  mIDs.RemoveAllItems();
  IDsChanged();
  Publish(std::make_unique<CByteStream>());
  CopyFilterPack(other);
  return *this;
}

void CFilterPack::CopyFilterPack(const CFilterPack& other) {
  const CByteStream& source = *other.mProgram.load()->stream;
  // Starts from this pack's current stream, which both callers shown leave empty, and takes the
  // source's chunk size, bytes and marker.
  auto program = std::make_unique<CByteStream>(*mProgram.load()->stream);
  program->SetChunkSize(source.GetChunkSize());
  if (source.GetLength() != 0) {
    program->WriteBytes(source.GetData(), source.GetLength());
  }
  program->SetMarker(source.GetMarker(), kMarkerFromStart);
  // The IDs are copied before IDsChanged, so the published count matches them.
  mIDs = other.mIDs;
  IDsChanged();
  Publish(std::move(program));
}

void CFilterPack::AddFilter(FILTER_ID id, bool rebuild) {
  mIDs.AddItem(id);
  IDsChanged();
  // Without rebuild the old program keeps running, while the count is already updated.
  if (rebuild) {
    RebuildFilters();
  }
}

void CFilterPack::AddFilter(const CFilter& filter, bool rebuild) { AddFilter(filter.GetID(), rebuild); }

void CFilterPack::RemoveFilter(FILTER_ID id, bool rebuild) {
  const SInt32 index = mIDs.GetIndexOf(id);
  // An ID that is not in the list changes nothing and causes no recompile.
  if (index == CArrayEx::kArrayIndex_Invalid) {
    return;
  }
  mIDs.RemoveItems(1, index);
  IDsChanged();
  if (rebuild) {
    RebuildFilters();
  }
}

void CFilterPack::RemoveFilter(const CFilter& filter, bool rebuild) {
  RemoveFilter(filter.GetID(), rebuild);
}

void CFilterPack::RemoveAllFilters(bool rebuild) {
  mIDs.RemoveAllItems();
  IDsChanged();
  if (rebuild) {
    RebuildFilters();
  }
}

bool CFilterPack::Contains(FILTER_ID id) const {
  return mIDs.GetIndexOf(id) != CArrayEx::kArrayIndex_Invalid;
}

void CFilterPack::RebuildFilters() {
  auto program = std::make_unique<CByteStream>();
  program->SetChunkSize(mProgram.load()->stream->GetChunkSize());
  const UInt32 count = mIDs.GetCount();
  // Example for IDs 3 and 7: an OR header of length 2 and count 2, an ID header with 3 and filter
  // 3's code, an ID header with 7 and its code, then a HALT header of length 0. Without a manager,
  // only the ID ops are written.
  if (count != 0) {
    WriteHeader(*program, FILTER_OP_OR, 2);
    FilterStreamIO::WriteU16(*program, UInt16(count));
    CFilterManager* theManager = CFilterManager::GetCurManager();
    SoftAssert_(theManager != 0);
    for (UInt32 i = 0; i < count; ++i) {
      const FILTER_ID theId = mIDs[SInt32(i)];
      CFilter* filter = nullptr;
      if (theManager != nullptr) {
        SoftAssert_(theManager->IsValidFilterID(theId));
        theManager->FilterIDToFilter(theId, filter);
      }
      WriteHeader(*program, FILTER_OP_ID, 2);
      FilterStreamIO::WriteU16(*program, theId);
      if (filter != nullptr) {
        FilterCompile(filter->GetRootNode(), *program);
      }
    }
    WriteHeader(*program, FILTER_OP_HALT, 0);
  }
  Publish(std::move(program));
}

void CFilterPack::Publish(std::unique_ptr<CByteStream> program) {
  // The exchange makes the new program visible in one step; the replaced one is kept until Reclaim
  // frees it.
  Compiled* old = mProgram.exchange(new Compiled(std::move(program)));
  if (old != nullptr) {
    mRetired.emplace_back(old);
  }
  Reclaim();
}

bool CFilterPack::MayBeRead(const Compiled* program) const {
  // A counted reader counts itself before it loads the program pointer, so when none is
  // counted now, none holds a program replaced before this point.
  if (mReaders.load() != 0 || !ReaderSlots::Synchronize()) {
    return true;
  }
  return ReaderSlots::IsNamed(program);
}

// Runs on the main thread after each Publish. Programs it cannot free yet stay in mRetired until a
// later Publish or the destructor.
void CFilterPack::Reclaim() {
  if (mRetired.empty()) {
    return;
  }
  // Until the pack first held IDs no reader got as far as a program.
  if (!mEverFiltered) {
    mRetired.clear();
    return;
  }
  // A counted reader may hold any of them; otherwise the ones no slot names are free.
  if (mReaders.load() != 0 || !ReaderSlots::Synchronize()) {
    return;
  }
  std::erase_if(mRetired, [](const auto& old) { return !ReaderSlots::IsNamed(old.get()); });
}

FILTER_ID CFilterPack::Run(const Compiled& program, CPacket& packet, CPluginClient* client, UInt16& sliceLength) {
  // The prepared form is preferred. An empty stream without a prepared form never matches.
  if (program.prepared != nullptr) {
    return program.prepared->Run(packet, client, sliceLength);
  }
  return program.stream->GetLength() != 0 ? FilterCompare(packet, client, sliceLength, *program.stream)
                                          : kFilterID_NoMatch;
}

FILTER_ID CFilterPack::ComparePacket(CPacket& packet, CPluginClient* client, UInt16& sliceLength) {
  // The acquire load pairs with the release store in IDsChanged. A zero count returns before any
  // program is touched, which is what lets Reclaim free everything while mEverFiltered is false.
  if (mIDCount.load(std::memory_order_acquire) == 0) {
    return kFilterID_NoMatch;
  }
  ReaderSlots::Slot slot;
  if (!slot.IsValid()) [[unlikely]] {
    return CompareCounted(packet, client, sliceLength);
  }
  // Protect names the program in the slot before it is run, and the slot lives until Run returns.
  return Run(*slot.Protect(mProgram), packet, client, sliceLength);
}

FILTER_ID CFilterPack::CompareCounted(CPacket& packet, CPluginClient* client, UInt16& sliceLength) {
  // The count is raised before mProgram is loaded, the order that MayBeRead's reasoning depends
  // on.
  mReaders.fetch_add(1);
  const FILTER_ID result = Run(*mProgram.load(), packet, client, sliceLength);
  mReaders.fetch_sub(1, std::memory_order_release);
  return result;
}

void CFilterPack::ListenToMessage(MessageT message, void* param) {
  switch (message) {
    case kMsg_FilterRemoveRequest: {
      auto* query = static_cast<SFilterUseQuery*>(param);
      // Only ever sets inUse, so one pack that contains the ID is enough to mark it.
      if (query != nullptr && Contains(query->id)) {
        query->inUse = 1;
      }
      break;
    }
    case kMsg_FilterRemoved:
      RemoveFilter(ParamToFilterID(param), true);
      break;
    case kMsg_FilterChanged:
      // Recompiles even when the changed filter is not in this pack.
      RebuildFilters();
      break;
    default:
      break;
  }
}

void CFilterPack::Dump(CByteStream& out) const {
  const CByteStream& program = *mProgram.load()->stream;
  Print(out, "Filters: %d\n", long(mIDs.GetCount()));
  Print(out, "Filter stream is %d bytes long.\n", long(program.GetLength()));
  const auto* pc = static_cast<const UInt8*>(program.GetData());
  if (pc == nullptr) {
    return;
  }
  const UInt8* end = pc + program.GetLength();
  // Each op is a 4-byte header (code, flags, a length laid out as WriteHeader writes it) followed
  // by its data. The walk stops when fewer than 4 bytes remain or when an op claims more data than
  // is left. Every case checks the length before it reads the data.
  while (end - pc >= 4) {
    const UInt8 code = pc[0];
    const UInt8 flags = pc[1];
    const UInt16 length = Load16(pc + 2);
    const UInt8* d = pc + 4;
    if (end - d < length) {
      out.Write("(op runs past the end of the program)\n");
      return;
    }
    pc = d + length;
    if (const char* name = FilterOpName(code)) {
      out.Write(name);
    } else {
      Print(out, "FILTER_OP_%d", long(code));
    }
    Print(out, ",%d,%d:", long(flags), long(length));
    switch (code) {
      case FILTER_OP_ID:
        if (length >= 2) Print(out, "ID=%d\n", long(Load16(d)));
        break;
      case FILTER_OP_OR:
      case FILTER_OP_AND:
        if (length >= 2) Print(out, "(%d)\n", long(Load16(d)));
        break;
      case FILTER_OP_NOT:
        out.Write("\n");
        break;
      case FILTER_OP_ADDRESS:
      case FILTER_OP_PORT:
        if (length >= 2 * kFilterSpecSize) {
          DumpSpec(out, d);
          // Only a both-directions op carries a second spec.
          if (flags == kFilterDirection_Both) {
            DumpSpec(out, d + kFilterSpecSize);
          }
        }
        break;
      case FILTER_OP_PROTOCOL:
        if (length >= kFilterSpecSize) DumpSpec(out, d);
        break;
      case FILTER_OP_VALUE: {
        if (length < kFilterValueDataSize) break;
        const UInt16 size = Load16(d);
        // Shows at most 4 bytes of data and of mask; for size 6, only the first 4 are shown. The
        // data sits at d+2, the mask at d+6, the offset at d+10 and the operator at d+12.
        const UInt16 shown = size > 4 ? 4 : size;
        Print(out, "len=%d,", long(size));
        out.Write("data=0x");
        for (UInt16 i = 0; i < shown; ++i) Print(out, "%2.2x", long(d[2 + i]));
        out.Write("\n");
        out.Write("mask=0x");
        for (UInt16 i = 0; i < shown; ++i) Print(out, "%2.2x", long(d[6 + i]));
        out.Write("\n");
        Print(out, "offset=%d,operator=%d\n", long(Load16(d + 10)), long(d[12]));
        break;
      }
      case FILTER_OP_ERROR:
        if (length >= 1) Print(out, "flags=%d\n", long(d[0]));
        break;
      case FILTER_OP_STRING: {
        // The layout is n (2 bytes), n bytes of text, start (2), end (2) and case-sensitivity (1),
        // so 7+n bytes in all. With n=3 the op needs length 10, and start is read at d+5.
        if (length < 7) break;
        const UInt16 n = Load16(d);
        if (n + 7u > length) break;
        char text[96];
        std::snprintf(text, sizeof text, "len=%d,start=%d,end=%d,caseSens=%d,string=", int(n),
                      int(SInt16(Load16(d + 2 + n))), int(SInt16(Load16(d + 4 + n))), int(d[6 + n]));
        out.Write(text);
        if (n != 0) out.WriteBytes(d + 2, n);
        out.Write("\n");
        break;
      }
      case FILTER_OP_LENGTH:
        if (length >= 4) Print(out, "min=%d,max=%d\n", long(Load16(d)), long(Load16(d + 2)));
        break;
      case FILTER_OP_PLUGIN:
        if (length >= 1) Print(out, "plugin index: %d\n", long(d[0]));
        break;
      case FILTER_OP_HALT:
      case FILTER_OP_MAC:
        break;
      default:
        out.Write("\n");
        break;
    }
  }
}
