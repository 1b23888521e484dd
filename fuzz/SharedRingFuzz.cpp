// Both sides of the shared packet ring over memory the other process may change at any
// time: the tool's writing (TryAcquireWriteBuffer, AcquireWriteBuffer, BeginWriteBatch) and
// the application's reading (AcquireReadBuffer, BeginReadBatch, and CPacketRingDrain's
// thread, which empties the ring into batches).
//
// Input: byte 0 sizes the region, byte 1 chooses whether the following bytes are first
// copied over the formatted region (heads, pickets, tags and counts as the other side
// might leave them); then a script of operations, one byte each with its arguments. An
// operation may poke a byte of the region, as the other process would.
//
// Checked: every block either side is given lies inside the data area with its tags; the
// ring never touches its pickets; and while nothing but the ring's own calls changed the
// region, every block written is read back once, in order, with its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "capture/CPacketRingDrain.h"
#include "capture/CRingBufferContiguous.h"

namespace {

using Block = std::vector<UInt8>;

class Script {
 public:
  Script(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  bool More() const { return mAt < mSize; }
  uint8_t Byte() { return mAt < mSize ? mData[mAt++] : 0; }
  uint16_t Word() { return uint16_t(Byte() | (Byte() << 8)); }

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mAt = 0;
};

class Harness {
 public:
  explicit Harness(size_t inRegionByteCount)
      : mRegion(inRegionByteCount), mRing(mRegion.data(), mRegion.size()) {}

  // The bytes over the formatted region: the other side's doing.
  void Overwrite(Script& ioScript) {
    for (size_t i = 0; i < mRegion.size() && ioScript.More(); ++i) {
      mRegion[i] = ioScript.Byte();
    }
    mClean = false;
    mPicketsPoked = true;
  }

  void Poke(Script& ioScript) {
    const size_t at = ioScript.Word() % mRegion.size();
    mRegion[at] = ioScript.Byte();
    mClean = false;
    mPicketsPoked = mPicketsPoked || (at >= 16 && at < 20) || at >= mRegion.size() - 4;
  }

  void Write(Script& ioScript, bool inThrowing) {
    const unsigned long count = ioScript.Word() % (mRegion.size() + 32);
    void* block = nullptr;
    if (inThrowing) {
      try {
        block = mRing.AcquireWriteBuffer(count);
      } catch (const CRingBufferContiguous::XOverflow&) {
        return;
      }
    } else {
      block = mRing.TryAcquireWriteBuffer(count);
      if (block == nullptr) return;
    }
    CheckInside(block, count);
    Block bytes(count);
    for (unsigned long i = 0; i < count; ++i) bytes[i] = UInt8(mSerial + i * 7);
    ++mSerial;
    if (count > 0) std::memcpy(block, bytes.data(), count);
    mRing.ReleaseWriteBuffer();
    mWritten.push_back(std::move(bytes));
  }

  // Takes one block; with inPoke the other side changes a byte while it is held.
  bool Read(Script* ioPoke) {
    unsigned long count = 0;
    void* block = mRing.AcquireReadBuffer(count);
    if (block == nullptr) {
      if (count != 0) std::abort();
      return false;
    }
    CheckInside(block, count);
    Expect(static_cast<const UInt8*>(block), count);
    if (ioPoke != nullptr) Poke(*ioPoke);
    mRing.ReleaseReadBuffer();
    return true;
  }

  void ToggleWriteBatch() {
    if (mWriteBatch) {
      mRing.EndWriteBatch();
      mWriteBatch = false;
    } else {
      mWriteBatch = mRing.BeginWriteBatch();
    }
  }

  void ToggleReadBatch() {
    if (mReadBatch) {
      mRing.EndReadBatch();
      mReadBatch = false;
    } else {
      mReadBatch = mRing.BeginReadBatch();
    }
  }

  // The drain thread is the ring's only reader while it runs. Its queue bound is far above
  // what a region here holds, so it drops nothing. A thread per drain costs far more than
  // the ring's calls: a few drains an input.
  void Drain() {
    if (mReadBatch || ++mDrains > kMaxDrains) return;
    CPacketRingDrain drain(mRing);
    drain.Start();
    drain.Stop();  // empties the ring once more before the thread ends
    std::vector<CPacketRingDrain::Batch> batches;
    drain.TakeBatches(batches);
    if (drain.GetDroppedCount() != 0) std::abort();
    for (CPacketRingDrain::Batch& batch : batches) {
      CPacketRingDrain::ForEachBlock(batch,
                                     [&](const UInt8* bytes, unsigned long count) { Expect(bytes, count); });
    }
    // Every block published is among the batches.
    if (mClean && !mWriteBatch && !mWritten.empty()) std::abort();
  }

  void Finish() {
    CheckPickets();
    if (mWriteBatch) ToggleWriteBatch();
    if (mReadBatch) ToggleReadBatch();
    while (Read(nullptr)) {
    }
    // Untouched by the other side, the ring hands over every block written.
    if (mClean && !mWritten.empty()) std::abort();
  }

  void CheckPickets() const {
    if (mPicketsPoked) return;
    try {
      mRing.CheckPickets();
    } catch (...) {
      std::abort();
    }
  }

 private:
  // The block, its tag and count before it and its end picket and the next tag after it
  // lie in the data area.
  void CheckInside(const void* inBlock, unsigned long inCount) const {
    const UInt8* data = mRegion.data() + 20;
    const size_t capacity = mRegion.size() - 24;
    const UInt8* block = static_cast<const UInt8*>(inBlock);
    if (block < data + 8 || size_t(block - data) + inCount + 8 > capacity) std::abort();
  }

  void Expect(const UInt8* inBytes, unsigned long inCount) {
    if (!mClean) return;
    if (mWritten.empty()) std::abort();  // a block nobody wrote
    const Block& expected = mWritten.front();
    if (expected.size() != inCount || (inCount > 0 && std::memcmp(expected.data(), inBytes, inCount) != 0)) {
      std::abort();
    }
    mWritten.pop_front();
  }

  std::vector<UInt8> mRegion;
  CRingBufferContiguous mRing;
  std::deque<Block> mWritten;  // written and not yet read, while clean
  static constexpr int kMaxDrains = 4;
  int mDrains = 0;
  bool mClean = true;
  bool mPicketsPoked = false;
  bool mWriteBatch = false;
  bool mReadBatch = false;
  unsigned mSerial = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Script script(data, size);
  const size_t regionByteCount = CRingBufferContiguous::kMinUsableByteCount + script.Byte() * 8;
  Harness harness(regionByteCount);
  if (script.Byte() & 1) harness.Overwrite(script);
  for (int steps = 0; steps < 4096 && script.More(); ++steps) {
    switch (script.Byte() % 10) {
      case 0:
        harness.Write(script, false);
        break;
      case 1:
        harness.Write(script, true);
        break;
      case 2:
        harness.Read(nullptr);
        break;
      case 3:
        harness.Read(&script);
        break;
      case 4:
        harness.ToggleWriteBatch();
        break;
      case 5:
        harness.ToggleReadBatch();
        break;
      case 6:
        harness.Drain();
        break;
      case 7:
        harness.Poke(script);
        break;
      case 8:
        while (harness.Read(nullptr)) {
        }
        break;
      default:
        harness.CheckPickets();
        break;
    }
  }
  harness.Finish();
  return 0;
}
