// Classification and extraction run once per packet: they allocate nothing.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "tests/packets/FrameBuilder.h"
#include "tests/packets/TestTables.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (declared in sanitizer/allocator_interface.h,
// which not every compiler installs).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t), void (*free_hook)(const volatile void*));
#endif

namespace {

std::atomic<long> gHeapAllocations{0};

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers every malloc and new reaches this hook.
void CountAllocation(const volatile void*, std::size_t) { ++gHeapAllocations; }
void IgnoreFree(const volatile void*) {}
const bool gHooked = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
#endif

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
// Kept opaque to the optimiser: seen through, GCC pairs the malloc() here with a free()
// or operator delete at the call site and calls the pair a mismatch, though every
// operator new here is released by the operator delete below.
[[gnu::noipa]] void* operator new(std::size_t size) {
  ++gHeapAllocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noipa]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noipa]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

using namespace frames;

TEST(PerPacketPath, AllocatesNothing) {
  ASSERT_TRUE(testtables::UseRealTables());
#if defined(__SANITIZE_ADDRESS__)
  ASSERT_TRUE(gHooked);
#endif
  // The counter sees allocations: a vector's buffer is one.
  const long probe = gHeapAllocations.load();
  // Held through a volatile pointer so the optimiser cannot drop the pair.
  std::vector<int>* volatile counted = new std::vector<int>(3);
  delete counted;
  ASSERT_GE(gHeapAllocations.load() - probe, 2);

  const Bytes frames[] = {
      EthernetII(0x0800, IPv4(6, Tcp(40000, 443))),
      EthernetII(0x86DD, IPv6(17, Udp(5353, 5353))),
      EthernetII(0x8137, Ipx(17, 0x0451, 0x4003)),
      SnapFrame(0x080007, 0x809B, LongDdp(2, 100, 7, 2, 200, 9, 253)),
      Ieee8023(Llc(0x42, 0x42) + Bytes{0, 0, 2, 2} + Bytes(31, 0)),
  };
  std::vector<std::vector<UInt8>> blocks;
  for (const Bytes& f : frames) {
    std::vector<UInt8> block(16 + f.size(), 0);
    auto* r = reinterpret_cast<QuibPacket7*>(block.data());
    r->fPacketLength = UInt16(f.size());
    std::copy(f.begin(), f.end(), block.begin() + 16);
    blocks.push_back(std::move(block));
  }
  CPacket packet;
  CMediaSpec spec;
  const long before = gHeapAllocations.load();
  int found = 0;
  for (auto& block : blocks) {
    auto* r = reinterpret_cast<QuibPacket7*>(block.data());
    const UInt8* data = block.data() + 16;
    r->fTierkey = UTierkeyUtils::GetPacketTierkey(0, 0, data, r->fPacketLength);
    CPacket::FixPacketFlags(0, 0, data, r->fPacketLength, r);
    packet.SetPacket(0, 0, r, nullptr, false, 0, nullptr);
    found += packet.GetProtocol(spec) + packet.GetSrcPhysical(spec) + packet.GetDestPhysical(spec);
    found += packet.GetSrcLogical(spec) + packet.GetDestLogical(spec);
    found += packet.GetSrcPort(spec) + packet.GetDestPort(spec);
    found += packet.IsMulticast() + packet.IsBroadcast();
  }
  EXPECT_EQ(gHeapAllocations.load() - before, 0);
  EXPECT_GT(found, 20);  // the path did find what it looks for
}
