// The statistics engine per packet: a realistic mix of packets between 10,000 hosts in
// 100,000 conversations fed through a statistics context, and the cost of entity and
// tuple lookups as the tables grow. Reports nanoseconds of thread CPU time per packet (or
// per lookup) and the peak memory of the process.
//
// The feed is the one the program gives its statistics: the packets lie one after the
// other in one contiguous block in arrival order, each record a packet header and its
// stored bytes, as the statistics handler's ring holds them, and the context counts them
// through its batch entry in batches of the handler's size, each packet a view into the
// block. Which conversation each packet belongs to is drawn as before (every conversation
// once, then a skewed draw, shuffled), so the measured packets spread over all the
// conversations. The context's one-packet entry on the same block, and the older
// scattered feed (each packet's bytes read from its conversation's own buffer, a cache
// miss of its own) are printed beside it.
//
// Beside the context, on the same packets in the same run, a plain tally: flat
// open-addressing hash tables of the hardware addresses, network addresses and 5-tuples
// and an array of protocols, read straight from
// the frames (of the same block; of the scattered buffers for the scattered line), the
// least work a per-packet tally can do. The ratio of the two is the figure to compare
// between machines.
//
// Last, the growth of the cost from the smallest table to the largest: rounds on the two
// alternate, so that each ratio compares the machine in one state.
//
//   StatContextBench [packets] [context [conversations [measured]]]
//     packets: default 1000000; "context": skip the lookups; conversations: measure the
//     known-conversation figures at that count only, over measured packets (default
//     500000), for profiling.
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <utility>
#include <vector>

#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "platform/resources/Resources.h"
#include "packets/CPacketBuffer.h"
#include "stats/CStatContext.h"
#include "stats/CStatisticsHandler.h"
#include "stats/IStatPluginHost.h"
#include "tests/packets/FrameBuilder.h"

using namespace frames;

// Every C++ allocation of the process is counted, so that the per-packet path can be
// shown to allocate nothing.
namespace {
std::size_t gAllocations = 0;
}  // namespace

// Kept out of line: inlined into their callers, the compiler takes the malloc and free
// inside for a mismatched pair.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// CPU time of this thread: on a shared machine, time spent waiting for a core is not counted.
double ThreadNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Hardware counters of this thread, user mode only: instructions, cache misses (the
// last level's, as the kernel maps the generic event) and data TLB load misses. A counter
// the kernel or the machine refuses reads as unavailable.
class Counters {
 public:
  enum { kInstructions, kCacheMisses, kTlbMisses, kCount };
  Counters() {
    const std::pair<UInt32, UInt64> events[kCount] = {
        {PERF_TYPE_HARDWARE, PERF_COUNT_HW_INSTRUCTIONS},
        {PERF_TYPE_HARDWARE, PERF_COUNT_HW_CACHE_MISSES},
        {PERF_TYPE_HW_CACHE, PERF_COUNT_HW_CACHE_DTLB | (PERF_COUNT_HW_CACHE_OP_READ << 8) |
                                 (PERF_COUNT_HW_CACHE_RESULT_MISS << 16)}};
    for (int i = 0; i < kCount; ++i) {
      perf_event_attr attr{};
      attr.size = sizeof attr;
      attr.type = events[i].first;
      attr.config = events[i].second;
      attr.disabled = 1;
      attr.exclude_kernel = 1;
      attr.exclude_hv = 1;
      mFd[i] = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
  }
  ~Counters() {
    for (int fd : mFd) {
      if (fd >= 0) close(fd);
    }
  }
  Counters(const Counters&) = delete;
  Counters& operator=(const Counters&) = delete;

  void Start() {
    for (int fd : mFd) {
      if (fd >= 0) ioctl(fd, PERF_EVENT_IOC_ENABLE, 0);
    }
  }
  void Stop() {
    for (int fd : mFd) {
      if (fd >= 0) ioctl(fd, PERF_EVENT_IOC_DISABLE, 0);
    }
  }
  // The count so far, or -1 when the counter is unavailable.
  double Read(int which) const {
    UInt64 value = 0;
    if (mFd[which] < 0 || read(mFd[which], &value, sizeof value) != sizeof value) return -1;
    return double(value);
  }
  // Per packet: the counts since the last Take, divided by packets.
  void Take(double packets, double* out) {
    for (int i = 0; i < kCount; ++i) {
      const double now = Read(i);
      out[i] = now < 0 ? -1 : (now - mLast[i]) / packets;
      mLast[i] = now;
    }
  }

 private:
  int mFd[kCount];
  double mLast[kCount] = {};
};

// A per-packet count, or a dash where the counter was unavailable.
void PrintCount(double value) {
  if (value < 0) {
    std::printf(" %6s", "-");
  } else {
    std::printf(" %6.2f", value);
  }
}

constexpr UInt32 kHosts = 10000;
constexpr UInt32 kConversations = 100000;
constexpr UInt64 kT0 = UInt64(3660681600u) * 1000000;

class NoPlugins : public IStatPluginHost {
 public:
  void ProcessPacket(CPluginClient*, CPacket*) override {}
  void ResetCounts(CPluginClient*) override {}
  void UpdateSummary(CPluginClient*) override {}
  void StartCapture(CPluginClient*) override {}
  void StopCapture(CPluginClient*) override {}
};

Bytes MacOf(UInt32 host) {
  return {0x02, 0x00, 0x5E, UInt8(host >> 16), UInt8(host >> 8), UInt8(host)};
}

Bytes IpOf(UInt32 host) { return {10, UInt8(host >> 16), UInt8(host >> 8), UInt8(host)}; }

// The headers of one conversation's packets (stored as a slice) and the lengths its
// packets have on the wire.
struct Conversation {
  Bytes frame;
  UInt16 tierkey;
  UInt16 lengths[2];
};

Conversation MakeConversation(std::mt19937& random, UInt32 index) {
  const UInt32 a = random() % kHosts;
  UInt32 b = random() % kHosts;
  if (b == a) b = (b + 1) % kHosts;
  const UInt16 sport = UInt16(32768 + index % 28000);
  Conversation c;
  switch (random() % 20) {
    case 0:  // ARP to the broadcast address
      c.frame = EthernetII(0x0806, Arp(1), Bytes(6, 0xFF), MacOf(a));
      c.lengths[0] = c.lengths[1] = 64;
      break;
    case 1:  // multicast discovery
      c.frame = EthernetII(0x0800, IPv4(17, Udp(5353, 5353, Bytes(40, 0)), IpOf(a), {224, 0, 0, 251}),
                           {0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB}, MacOf(a));
      c.lengths[0] = c.lengths[1] = 110;
      break;
    case 2:
    case 3:  // name lookups
      c.frame = EthernetII(0x0800, IPv4(17, Udp(sport, 53, Bytes(30, 0)), IpOf(a), IpOf(b)), MacOf(b), MacOf(a));
      c.lengths[0] = 80;
      c.lengths[1] = 200;
      break;
    case 4:  // ping
      c.frame = EthernetII(0x0800, IPv4(1, Icmp(8) + Bytes(56, 0), IpOf(a), IpOf(b)), MacOf(b), MacOf(a));
      c.lengths[0] = c.lengths[1] = 102;
      break;
    case 5:
    case 6:  // other UDP
      c.frame = EthernetII(0x0800, IPv4(17, Udp(sport, 40000, Bytes(20, 0)), IpOf(a), IpOf(b)), MacOf(b), MacOf(a));
      c.lengths[0] = 300;
      c.lengths[1] = 1200;
      break;
    case 7:  // IPv6 web
      c.frame = EthernetII(0x86DD, IPv6(6, Tcp(sport, 443), IPv6Address(UInt8(a)), IPv6Address(UInt8(b))),
                           MacOf(b), MacOf(a));
      c.lengths[0] = 90;
      c.lengths[1] = 1518;
      break;
    default: {  // web and other TCP
      const UInt16 ports[] = {443, 443, 443, 80, 80, 22, 8080};
      c.frame = EthernetII(0x0800, IPv4(6, Tcp(sport, ports[random() % 7]), IpOf(a), IpOf(b)), MacOf(b), MacOf(a));
      c.lengths[0] = 66;
      c.lengths[1] = 1518;
      break;
    }
  }
  c.tierkey = UTierkeyUtils::GetPacketTierkey(0, 0, c.frame.data(), UInt16(c.frame.size()));
  return c;
}

struct Feed {
  std::vector<Conversation> conversations;
  std::vector<QuibPacket7> headers;
  std::vector<UInt32> which;  // conversation of each packet
  // The same packets as records in one block, in arrival order: the header, the stored
  // bytes and a pad byte to an even length, as the ring lays them out; at: where each
  // record starts.
  std::vector<UInt8> block;
  std::vector<std::size_t> at;
};

// Every conversation appears once at the start; the rest of the packets follow a skewed
// draw, so that a few conversations carry most of the traffic.
Feed MakeFeed(UInt32 packets, UInt32 conversations, UInt32 seed) {
  std::mt19937 random(seed);
  Feed feed;
  for (UInt32 i = 0; i < conversations; ++i) feed.conversations.push_back(MakeConversation(random, i));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (UInt32 i = 0; i < packets; ++i) {
    const UInt32 c = i < conversations ? i : UInt32(conversations * std::pow(unit(random), 3.0));
    feed.which.push_back(std::min(c, conversations - 1));
  }
  std::shuffle(feed.which.begin() + std::min(packets, conversations), feed.which.end(), random);
  feed.headers.resize(packets);
  for (UInt32 i = 0; i < packets; ++i) {
    const Conversation& c = feed.conversations[feed.which[i]];
    QuibPacket7& h = feed.headers[i];
    h.fTierkey = c.tierkey;
    h.fPacketLength = c.lengths[random() % 2];
    h.fSliceLength = UInt16(c.frame.size());
    h.fFlags = 0;
    h.fStatus = 0;
    h.fTimeStamp = kT0 + UInt64(i) * 50;  // 20,000 packets per second
  }
  std::size_t bytes = 0;
  for (UInt32 i = 0; i < packets; ++i) {
    const std::size_t n = feed.conversations[feed.which[i]].frame.size();
    bytes += sizeof(QuibPacket7) + n + (n & 1);
  }
  feed.block.resize(bytes);
  feed.at.resize(packets);
  std::size_t offset = 0;
  for (UInt32 i = 0; i < packets; ++i) {
    const Bytes& frame = feed.conversations[feed.which[i]].frame;
    feed.at[i] = offset;
    std::memcpy(feed.block.data() + offset, &feed.headers[i], sizeof(QuibPacket7));
    std::memcpy(feed.block.data() + offset + sizeof(QuibPacket7), frame.data(), frame.size());
    offset += sizeof(QuibPacket7) + frame.size() + (frame.size() & 1);
  }
  return feed;
}

QuibPacket7* RecordAt(Feed& feed, std::size_t offset) {
  return reinterpret_cast<QuibPacket7*>(feed.block.data() + offset);
}

// The length of a record of the block, read from its header as the ring reads it.
std::size_t RecordLength(const UInt8* record) {
  const auto* header = reinterpret_cast<const QuibPacket7*>(record);
  const UInt16 slice = header->fSliceLength;
  const UInt16 stored = slice != 0 ? slice : UInt16(header->fPacketLength);
  return sizeof(QuibPacket7) + stored + (stored & 1);
}

// The first pass over a feed and the measured ones are separate functions, so that a
// profiler can be told to count the measured ones alone (callgrind --toggle-collect).

// The block through the batch entry, batches of the handler's size, each packet a view
// into the block.
__attribute__((always_inline)) inline double CountBatches(CStatContext& context, Feed& feed,
                                                       UInt32 first, UInt32 count) {
  std::vector<CPacket> batch;
  batch.reserve(CStatisticsHandler::kBatchPackets);
  const double start = ThreadNanoseconds();
  std::size_t offset = feed.at[first];
  for (UInt32 i = 0; i < count; ++i) {
    batch.emplace_back(0, 0, RecordAt(feed, offset), nullptr, false, 0, nullptr);
    offset += RecordLength(feed.block.data() + offset);
    if (batch.size() == CStatisticsHandler::kBatchPackets || i + 1 == count) {
      context.ProcessPackets(batch, nullptr);
      batch.clear();
    }
  }
  return (ThreadNanoseconds() - start) / count;
}

// The block one packet at a time.
__attribute__((noinline)) double RunSingle(CStatContext& context, Feed& feed, UInt32 first,
                                           UInt32 count) {
  const double start = ThreadNanoseconds();
  std::size_t offset = feed.at[first];
  for (UInt32 i = 0; i < count; ++i) {
    CPacket packet(0, 0, RecordAt(feed, offset), nullptr, false, 0, nullptr);
    offset += RecordLength(feed.block.data() + offset);
    context.ProcessPacket(packet, nullptr);
  }
  return (ThreadNanoseconds() - start) / count;
}

// The scattered feed one packet at a time: each packet's bytes in its conversation's
// own buffer.
__attribute__((noinline)) double RunScattered(CStatContext& context, Feed& feed, UInt32 first,
                                              UInt32 count) {
  const double start = ThreadNanoseconds();
  for (UInt32 i = first; i < first + count; ++i) {
    Conversation& c = feed.conversations[feed.which[i]];
    CPacket packet(0, 0, &feed.headers[i], c.frame.data(), false, 0, nullptr);
    context.ProcessPacket(packet, nullptr);
  }
  return (ThreadNanoseconds() - start) / count;
}

// The same packets through the statistics handler as the program feeds it: each packet
// delivered into the handler's ring (not timed: that is the adapter's work), then the
// ring drained by the handler's idle-time counting (timed), a few thousand packets at a
// time so that the ring does not fill.
__attribute__((noinline)) double RunHandler(CStatisticsHandler& handler, Feed& feed, UInt32 first,
                                            UInt32 count) {
  constexpr UInt32 kChunk = 4000;
  double spent = 0;
  std::size_t offset = feed.at[first];
  for (UInt32 done = 0; done < count;) {
    const UInt32 n = std::min(kChunk, count - done);
    for (UInt32 i = 0; i < n; ++i) {
      CPacket packet(0, 0, RecordAt(feed, offset), nullptr, false, 0, nullptr);
      offset += RecordLength(feed.block.data() + offset);
      handler.ReceivePacket(&packet);
    }
    const double start = ThreadNanoseconds();
    while (handler.HasQueuedPackets()) handler.ProcessPackets();
    spent += ThreadNanoseconds() - start;
    done += n;
  }
  return spent / count;
}

__attribute__((noinline)) double Run(CStatContext& context, Feed& feed, UInt32 first,
                                     UInt32 count) {
  return CountBatches(context, feed, first, count);
}

__attribute__((noinline)) double Fill(CStatContext& context, Feed& feed, UInt32 count) {
  return CountBatches(context, feed, 0, count);
}

// The peer: what a plain per-packet tally keeps, keyed by the bytes it reads.
struct TallyCount {
  UInt64 packets = 0;
  UInt64 bytes = 0;
};

// Keys are plain byte arrays, so that hashing and comparing never read padding.
template <std::size_t N>
using Key = std::array<UInt8, N>;

// 64-bit words of the key, multiplied and folded: a fast hash of good spread.
template <std::size_t N>
inline UInt64 HashKey(const Key<N>& key) {
  UInt64 h = 0x9E3779B97F4A7C15ull ^ N;
  std::size_t i = 0;
  for (; i + 8 <= N; i += 8) {
    UInt64 w;
    std::memcpy(&w, key.data() + i, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  if (i < N) {
    UInt64 w = 0;
    std::memcpy(&w, key.data() + i, N - i);
    h = (h ^ w) * 0x94D049BB133111EBull;
    h ^= h >> 29;
  }
  return h;
}

// A flat open-addressing table (linear probing, at most half full): keys and counts inline
// in one array, what a good engineer writes for a per-packet tally.
template <std::size_t N>
class FlatTally {
 public:
  FlatTally() { mSlots.resize(1024); mMask = mSlots.size() - 1; }

  TallyCount& operator[](const Key<N>& key) {
    if ((mSize + 1) * 2 > mSlots.size()) Grow();
    return Find(key, HashKey(key));
  }
  std::size_t size() const { return mSize; }

 private:
  struct Slot {
    Key<N> key;
    bool used = false;
    TallyCount count;
  };

  TallyCount& Find(const Key<N>& key, UInt64 hash) {
    for (std::size_t i = hash & mMask;; i = (i + 1) & mMask) {
      Slot& slot = mSlots[i];
      if (!slot.used) {
        slot.used = true;
        slot.key = key;
        ++mSize;
        return slot.count;
      }
      if (slot.key == key) return slot.count;
    }
  }
  void Grow() {
    std::vector<Slot> old(mSlots.size() * 2);
    old.swap(mSlots);
    mMask = mSlots.size() - 1;
    mSize = 0;
    for (const Slot& slot : old) {
      if (slot.used) Find(slot.key, HashKey(slot.key)) = slot.count;
    }
  }

  std::vector<Slot> mSlots;
  std::size_t mMask = 0;
  std::size_t mSize = 0;
};

struct Tally {
  FlatTally<6> nodes;
  FlatTally<16> hosts;
  std::vector<TallyCount> protocols = std::vector<TallyCount>(65536);  // indexed by the key
  std::size_t protocolsSeen = 0;
  FlatTally<40> tuples;  // source, destination, ports, protocol, zero padding

  static void Add(TallyCount& c, UInt16 length) {
    c.packets += 1;
    c.bytes += length;
  }

  void Count(const UInt8* frame, UInt16 stored, UInt16 tierkey, UInt16 length) {
    if (stored < 14) return;
    Key<6> mac;
    std::memcpy(mac.data(), frame + 6, 6);
    Add(nodes[mac], length);
    std::memcpy(mac.data(), frame, 6);
    Add(nodes[mac], length);
    TallyCount& protocol = protocols[tierkey];
    protocolsSeen += protocol.packets == 0;
    Add(protocol, length);
    const UInt16 type = UInt16(frame[12] << 8 | frame[13]);
    Key<40> t{};
    const UInt8* l4 = nullptr;
    if (type == 0x0800 && stored >= 34) {
      std::memcpy(t.data(), frame + 26, 4);
      std::memcpy(t.data() + 16, frame + 30, 4);
      t[36] = frame[23];
      l4 = frame + 14 + (frame[14] & 0x0F) * 4;
    } else if (type == 0x86DD && stored >= 54) {
      std::memcpy(t.data(), frame + 22, 16);
      std::memcpy(t.data() + 16, frame + 38, 16);
      t[36] = frame[20];
      l4 = frame + 54;
    } else {
      return;
    }
    Key<16> host;
    std::memcpy(host.data(), t.data(), 16);
    Add(hosts[host], length);
    std::memcpy(host.data(), t.data() + 16, 16);
    Add(hosts[host], length);
    if ((t[36] == 6 || t[36] == 17) && l4 + 4 <= frame + stored) {
      std::memcpy(t.data() + 32, l4, 4);  // both ports, as on the wire
    }
    Add(tuples[t], length);
  }

  std::size_t Entries() const { return nodes.size() + hosts.size() + protocolsSeen + tuples.size(); }
};

// The tally reads the records of the same block.
__attribute__((always_inline)) inline double CountTally(Tally& tally, Feed& feed, UInt32 first,
                                                     UInt32 count) {
  const double start = ThreadNanoseconds();
  std::size_t offset = feed.at[first];
  for (UInt32 i = 0; i < count; ++i) {
    const UInt8* record = feed.block.data() + offset;
    const auto& h = *reinterpret_cast<const QuibPacket7*>(record);
    tally.Count(record + sizeof(QuibPacket7), h.fSliceLength, h.fTierkey, h.fPacketLength);
    offset += RecordLength(record);
  }
  return (ThreadNanoseconds() - start) / count;
}

__attribute__((noinline)) double RunTally(Tally& tally, Feed& feed, UInt32 first, UInt32 count) {
  return CountTally(tally, feed, first, count);
}

__attribute__((noinline)) double FillTally(Tally& tally, Feed& feed, UInt32 count) {
  return CountTally(tally, feed, 0, count);
}

// The tally on the scattered feed.
__attribute__((noinline)) double RunTallyScattered(Tally& tally, Feed& feed, UInt32 first,
                                                   UInt32 count) {
  const double start = ThreadNanoseconds();
  for (UInt32 i = first; i < first + count; ++i) {
    const Conversation& c = feed.conversations[feed.which[i]];
    const QuibPacket7& h = feed.headers[i];
    tally.Count(c.frame.data(), h.fSliceLength, h.fTierkey, h.fPacketLength);
  }
  return (ThreadNanoseconds() - start) / count;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

CMediaSpec Address(UInt32 n) {
  UInt8 data[24] = {10, UInt8(n >> 16), UInt8(n >> 8), UInt8(n)};
  data[0] = UInt8(10 + (n >> 24));
  return CMediaSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, 0, data);
}

// ns per lookup of entities already in a table of n entities, in random order.
double EntityLookup(UInt32 n) {
  CEntityTable table;
  for (UInt32 i = 0; i < n; ++i) {
    CMediaSpec spec = Address(i);
    table.AddEntity(spec);
  }
  std::mt19937 random(7);
  std::vector<CMediaSpec> probes;
  for (int i = 0; i < 1000000; ++i) probes.push_back(Address(random() % n));
  UInt32 index = 0;
  UInt64 sum = 0;
  const double start = ThreadNanoseconds();
  for (const CMediaSpec& spec : probes) {
    table.EntityToIndex(spec, index, false);
    sum += index;
  }
  const double ns = (ThreadNanoseconds() - start) / probes.size();
  if (sum == 1) std::printf(" ");
  return ns;
}

// ns per lookup of tuples already in a table of n tuples.
double TupleLookup(UInt32 n) {
  CEntityTable entities;
  CTupleTable tuples(entities);
  const UInt32 hosts = std::max<UInt32>(2, UInt32(std::sqrt(double(n))) + 1);
  std::vector<UInt32> ids;
  for (UInt32 i = 0; i < hosts; ++i) {
    UInt32 index = 0;
    entities.EntityToIndex(Address(i), index, true);
    ids.push_back(index);
  }
  std::vector<STupleEntry> all;
  for (UInt32 i = 0; all.size() < n; ++i) {
    STupleEntry t = {ids[i % hosts], 0x40000000u, ids[(i / hosts + i) % hosts], 0};
    UInt32 index = 0;
    if (tuples.TupleToIndex(t, index, false) != 0) {
      tuples.TupleToIndex(t, index, true);
      all.push_back(t);
    }
  }
  std::mt19937 random(9);
  std::vector<STupleEntry> probes;
  for (int i = 0; i < 1000000; ++i) probes.push_back(all[random() % all.size()]);
  UInt32 index = 0;
  UInt64 sum = 0;
  const double start = ThreadNanoseconds();
  for (STupleEntry& t : probes) {
    tuples.TupleToIndex(t, index, false);
    sum += index;
  }
  const double ns = (ThreadNanoseconds() - start) / probes.size();
  if (sum == 1) std::printf(" ");
  return ns;
}

}  // namespace

// Resident memory of the process now, in megabytes.
double ResidentMB();

double ResidentMB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Anonymous memory of the process in huge pages now, in megabytes.
double HugePagesMB();

double HugePagesMB() {
  double kilobytes = 0;
  if (FILE* f = std::fopen("/proc/self/smaps_rollup", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::sscanf(line, "AnonHugePages: %lf", &kilobytes) == 1) break;
    }
    std::fclose(f);
  }
  return kilobytes / 1024.0;
}

int main(int argc, char** argv) {
  const UInt32 packets = argc > 1 ? UInt32(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  const bool contextOnly = argc > 2 && std::strcmp(argv[2], "context") == 0;
  const ResFileRefNum tables = OpenResFile(SKELVAR_BENCH_TABLES, 1);
  if (tables == -1 || !UTierkeyUtils::InitTierkeyUtils(nullptr)) {
    std::fprintf(stderr, "cannot load the protocol tables %s\n", SKELVAR_BENCH_TABLES);
    return 1;
  }
  NoPlugins plugins;
  // The machine may be shared: the first figure is the best of the runs, the table's the
  // median.
  constexpr int kRuns = 5;

  {
    Feed feed = MakeFeed(packets, std::min(packets, kConversations), 1);
    const double before = ResidentMB();
    double best = 1e30;
    for (int run = 0; run < kRuns; ++run) {
      CStatContext context(plugins, 0);
      context.Reset(nullptr, 0, 0, nullptr);
      best = std::min(best, Run(context, feed, 0, packets));
      if (run + 1 < kRuns) continue;
      std::printf("%u packets, %u hosts, %u conversations: %.1f ns/packet (%.2f M packets/s)\n",
                  packets, kHosts, UInt32(feed.conversations.size()), best, 1000.0 / best);
      std::printf("  nodes %u, protocols %u, conversations %u, entities %u, tuples %u\n",
                  context.GetNodeStats()->GetCount(), context.GetProtocolStats()->GetCount(),
                  context.GetConversationStats()->GetCount(), context.GetEntityTable()->GetCount(),
                  context.GetTupleTable()->GetCount());
      std::printf("  memory of the context %.1f MB (records %.1f MB, entity and tuple items %.1f MB)\n",
                  ResidentMB() - before, context.GetMemoryUsed() / 1048576.0,
                  (context.GetEntityTable()->GetMemoryUsed() + context.GetTupleTable()->GetMemoryUsed()) /
                      1048576.0);
      std::printf("  peak memory of the process %.1f MB (the packet set %.1f MB of it)\n",
                  PeakKilobytes() / 1024.0, before);
    }
  }

  std::printf("\nPackets of conversations already seen, read from one block in arrival order:\n"
              "the context's batch entry beside a plain tally, same\n"
              "packets, same run (ns of thread CPU time per packet, median of %d runs; memory\n"
              "per conversation from the resident size; instructions, last-level cache misses\n"
              "and data TLB misses per packet over all runs, context / tally)\n", kRuns);
  std::printf("%13s %9s %9s %7s %9s %9s %6s %11s %7s %7s %7s %7s %7s %7s\n", "conversations",
              "entities", "tuples", "allocs", "context", "tally", "ratio", "B/conv", "instr", "",
              "LLC", "", "dTLB", "");
  std::vector<UInt32> counts = {1000u, 100000u, 1000000u};
  if (contextOnly && argc > 3) counts = {UInt32(std::strtoul(argv[3], nullptr, 10))};
  for (UInt32 conversations : counts) {
    const UInt32 kMeasured =
        contextOnly && argc > 4 ? UInt32(std::strtoul(argv[4], nullptr, 10)) : 500000;
    Feed feed = MakeFeed(conversations + kMeasured, conversations, 3);
    double base = ResidentMB();
    auto context = std::make_unique<CStatContext>(plugins, 0);
    context->Reset(nullptr, 0, 0, nullptr);
    Fill(*context, feed, conversations);  // every conversation once
    const double contextMB = ResidentMB() - base;
    base = ResidentMB();
    auto tally = std::make_unique<Tally>();
    FillTally(*tally, feed, conversations);
    const double tallyMB = ResidentMB() - base;
    std::vector<double> ours, peer, single, scattered, peerScattered, handled;
    CStatisticsHandler handler(*context, nullptr, nullptr);
    handler.StartCapture();
    std::size_t allocations = 0;
    Counters counters;
    double ourCounts[Counters::kCount] = {}, peerCounts[Counters::kCount] = {};
    double scratch[Counters::kCount];
    for (int run = 0; run < kRuns; ++run) {
      const std::size_t before = gAllocations;
      counters.Take(1, scratch);
      counters.Start();
      ours.push_back(Run(*context, feed, conversations, kMeasured));
      counters.Stop();
      counters.Take(double(kMeasured) * kRuns, scratch);
      for (int i = 0; i < Counters::kCount; ++i) ourCounts[i] += scratch[i];
      allocations += gAllocations - before;
      counters.Start();
      peer.push_back(RunTally(*tally, feed, conversations, kMeasured));
      counters.Stop();
      counters.Take(double(kMeasured) * kRuns, scratch);
      for (int i = 0; i < Counters::kCount; ++i) peerCounts[i] += scratch[i];
      single.push_back(RunSingle(*context, feed, conversations, kMeasured));
      scattered.push_back(RunScattered(*context, feed, conversations, kMeasured));
      peerScattered.push_back(RunTallyScattered(*tally, feed, conversations, kMeasured));
      handled.push_back(RunHandler(handler, feed, conversations, kMeasured));
    }
    handler.StopCapture();
    const UInt64 overruns = handler.GetPacketOverruns();
    const double a = Median(ours), b = Median(peer);
    std::printf("%13u %9u %9u %7.3f %9.1f %9.1f %6.2f %5.0f/%-5.0f", conversations,
                context->GetEntityTable()->GetCount(), context->GetTupleTable()->GetCount(),
                double(allocations) / (double(kMeasured) * kRuns), a, b, a / b,
                contextMB * 1048576.0 / conversations, tallyMB * 1048576.0 / conversations);
    for (int i = 0; i < Counters::kCount; ++i) {
      PrintCount(ourCounts[i] < 0 ? -1 : ourCounts[i]);
      PrintCount(peerCounts[i] < 0 ? -1 : peerCounts[i]);
    }
    std::printf("\n");
    const double c = Median(single), d = Median(scattered), e = Median(peerScattered);
    const double f = Median(handled);
    std::printf("%13s one packet at a time %.1f (%.2f x tally); through the handler's ring %.1f "
                "(%.2f x tally%s)\n", "", c, c / b, f, f / b, overruns != 0 ? ", OVERRUNS" : "");
    std::printf("%13s scattered feed: context %.1f, tally %.1f, ratio %.2f; huge pages %.0f MB\n",
                "", d, e, d / e, HugePagesMB());
  }
  std::printf("(context: the batch entry on the block; allocs: C++ allocations per packet of\n"
              " the context; B/conv: context / tally. The machine may be shared: compare the\n"
              " ratios.)\n");

  // The growth of the cost from the smallest to the largest table, measured in rounds
  // that alternate between the two, so that both sides of each ratio see the machine in
  // the same state: on a shared machine, the rows above are taken minutes apart. Through
  // the batch entry and through the handler's ring.
  if (counts.size() > 1) {
    const UInt32 small = counts.front(), large = counts.back();
    constexpr UInt32 kMeasured = 500000;
    constexpr int kPairs = 7;
    struct Side {
      Side(NoPlugins& plugins, UInt32 conversations)
          : conversations(conversations),
            feed(MakeFeed(conversations + kMeasured, conversations, 3)),
            context(std::make_unique<CStatContext>(plugins, 0)) {
        context->Reset(nullptr, 0, 0, nullptr);
        Fill(*context, feed, conversations);
        handler = std::make_unique<CStatisticsHandler>(*context, nullptr, nullptr);
        handler->StartCapture();
      }
      ~Side() { handler->StopCapture(); }
      UInt32 conversations;
      Feed feed;
      std::unique_ptr<CStatContext> context;
      std::unique_ptr<CStatisticsHandler> handler;
      std::vector<double> batch, handled;
    };
    Side smallSide(plugins, small);
    Side largeSide(plugins, large);
    std::vector<double> batchRatios, handlerRatios;
    for (int pair = 0; pair < kPairs; ++pair) {
      for (Side* side : {&smallSide, &largeSide}) {
        side->batch.push_back(Run(*side->context, side->feed, side->conversations, kMeasured));
      }
      batchRatios.push_back(largeSide.batch.back() / smallSide.batch.back());
      for (Side* side : {&smallSide, &largeSide}) {
        side->handled.push_back(
            RunHandler(*side->handler, side->feed, side->conversations, kMeasured));
      }
      handlerRatios.push_back(largeSide.handled.back() / smallSide.handled.back());
    }
    std::printf("\nCost at %u conversations / cost at %u, %d pairs of rounds side by side:\n",
                large, small, kPairs);
    const auto print = [](const char* label, const std::vector<double>& ratios,
                          const std::vector<double>& largeCosts,
                          const std::vector<double>& smallCosts, bool overruns) {
      std::printf("  %-22s median %.2f (%.1f / %.1f ns); each pair:", label, Median(ratios),
                  Median(largeCosts), Median(smallCosts));
      for (double r : ratios) std::printf(" %.2f", r);
      std::printf("%s\n", overruns ? " (OVERRUNS)" : "");
    };
    print("batch entry", batchRatios, largeSide.batch, smallSide.batch, false);
    print("through the handler", handlerRatios, largeSide.handled, smallSide.handled,
          smallSide.handler->GetPacketOverruns() + largeSide.handler->GetPacketOverruns() != 0);
  }

  if (!contextOnly) {
    std::printf("\nEntity and tuple lookups (ns per lookup of an entry already in the table)\n");
    std::printf("%12s %10s %10s\n", "entries", "entity", "tuple");
    for (UInt32 n : {1000u, 10000u, 100000u, 1000000u}) {
      double entity = 1e30, tuple = 1e30;
      for (int run = 0; run < kRuns; ++run) {
        entity = std::min(entity, EntityLookup(n));
        tuple = std::min(tuple, TupleLookup(n));
      }
      std::printf("%12u %10.1f %10.1f\n", n, entity, tuple);
    }
  }
  return 0;
}
