// The filters one packet consumer applies: an ordered list of filter IDs and one compiled
// program, the OR of their conditions in list order, that answers the ID of the first
// filter that matches a packet; packets run the program's prepared form (FilterProgram).
// A pack made while a filter manager exists listens to it:
// it recompiles on "FChn" and drops a deleted filter on "FRem".
//
// The list and the program change on the main thread only; ComparePacket may run at the
// same time on the threads that deliver packets (the replay task during file replay). A
// recompiled program replaces the old one whole, and the old one is freed only when no
// ComparePacket can still be reading it; a reader names the program it runs in a slot of
// its own thread (ReaderSlots), which costs it no locked instruction.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "filters/FilterTypes.h"
#include "foundation/ArrayEx.h"
#include "foundation/ByteStream.h"
#include "platform/powerplant/LListener.h"

class CFilter;
class CPacket;
class FilterProgram;
class CPluginClient;

class CFilterPack : public LListener {
 public:
  // Empty; listens to the current filter manager when there is one.
  CFilterPack();
  // An empty pack that copies the other; it listens to nothing.
  CFilterPack(const CFilterPack& other);
  ~CFilterPack() override;

  void ListenToMessage(MessageT message, void* param) override;
  // IDs and program become copies of the other's; the listener links stay.
  virtual CFilterPack& operator=(const CFilterPack& other);
  virtual void CopyFilterPack(const CFilterPack& other);

  // Appends the ID (duplicates allowed); recompiles when rebuild is true.
  void AddFilter(FILTER_ID id, bool rebuild);
  void AddFilter(const CFilter& filter, bool rebuild);
  // Removes the first occurrence; recompiles when one was removed and rebuild is true.
  void RemoveFilter(FILTER_ID id, bool rebuild);
  void RemoveFilter(const CFilter& filter, bool rebuild);
  void RemoveAllFilters(bool rebuild);
  bool Contains(FILTER_ID id) const;
  const TArrayEx<FILTER_ID>& GetFilterList() const { return mIDs; }

  // Recompiles: OR(n), then for each ID in list order FILTER_OP_ID and the filter's
  // program (nothing more for a filter without conditions or an unknown ID), then
  // FILTER_OP_HALT. An empty list gives an empty program.
  void RebuildFilters();
  // 0 when the pack holds no IDs or its program is empty; otherwise the ID of the first
  // filter in list order that matches, or 0. A plug-in filter may lower sliceLength.
  FILTER_ID ComparePacket(CPacket& packet, CPluginClient* client, UInt16& sliceLength);

  bool AssertValid() const { return true; }
  // Appends a text listing of the program.
  void Dump(CByteStream& out) const;

  // The current program (main thread).
  const CByteStream& GetProgram() const { return *mProgram.load()->stream; }

 private:
  // A program and the form prepared from it that ComparePacket runs (none when the
  // program cannot be prepared: it is then interpreted).
  struct Compiled {
    explicit Compiled(std::unique_ptr<CByteStream> program);
    ~Compiled();
    std::unique_ptr<CByteStream> stream;
    std::unique_ptr<FilterProgram> prepared;
  };

  // Makes program the current one and frees replaced ones no reader can still hold.
  void Publish(std::unique_ptr<CByteStream> program);
  void Reclaim();
  // Whether some reader may still run program.
  bool MayBeRead(const Compiled* program) const;
  void IDsChanged() {
    const UInt32 count = mIDs.GetCount();
    mEverFiltered = mEverFiltered || count != 0;
    mIDCount.store(count, std::memory_order_release);
  }
  static FILTER_ID Run(const Compiled& program, CPacket& packet, CPluginClient* client, UInt16& sliceLength);
  // ComparePacket for a thread whose reader slots are all taken (nested reads).
  FILTER_ID CompareCounted(CPacket& packet, CPluginClient* client, UInt16& sliceLength);

  TArrayEx<FILTER_ID> mIDs;
  std::atomic<Compiled*> mProgram;
  std::atomic<UInt32> mIDCount{0};
  // Whether mIDCount was ever non-zero: until then no reader got as far as mProgram.
  bool mEverFiltered = false;
  // ComparePacket calls without a reader slot in progress, counted before they read mProgram.
  std::atomic<UInt32> mReaders{0};
  std::vector<std::unique_ptr<Compiled>> mRetired;
};
