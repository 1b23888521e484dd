// Generated filters over generated packets. The input drives a generator: the filter's
// condition tree (every node kind, AND and OR links, NOT flags) and a packet (Ethernet or
// Token Ring, several protocols, sliced or whole, with error flags). The compiled program
// must answer what the tree means, evaluated node by node, and stop exactly at its end.
// Inputs that start with 0xFF are a raw program instead, run against a generated packet
// from a buffer of exactly its size, so that any read past it is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filters/CAddressFilterNode.h"
#include "filters/CErrorFilterNode.h"
#include "filters/CFilter.h"
#include "filters/CLengthFilterNode.h"
#include "filters/CPluginFilterNode.h"
#include "filters/CPortFilterNode.h"
#include "filters/CProtocolFilterNode.h"
#include "filters/CStringFilterNode.h"
#include "filters/CValueFilterNode.h"
#include "filters/FilterCompiler.h"
#include "filters/FilterInterpreter.h"
#include "filters/IFilterPluginHost.h"
#include "foundation/ByteStream.h"
#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "platform/resources/Resources.h"

namespace {

using Bytes = std::vector<UInt8>;

// Bytes of the input, then zeros.
class Source {
 public:
  Source(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  // Once the input is used up every read yields 0, so generation never fails for lack of bytes; a
  // short input just takes the first entry of each list from then on.
  UInt8 U8() { return mAt < mSize ? mData[mAt++] : 0; }
  UInt16 U16() { return UInt16((U8() << 8) | U8()); }
  UInt32 U32() { return (UInt32(U16()) << 16) | U16(); }
  // Only the low bit of the byte counts, so each yes/no choice uses up one whole input byte.
  bool Bit() { return (U8() & 1) != 0; }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) { return items[U8() % N]; }
  bool Empty() const { return mAt >= mSize; }

 private:
  const uint8_t* mData;
  size_t mSize;
  // Index of the next unread byte; it only grows, and reads at or past mSize return 0.
  size_t mAt = 0;
};

// Small fixed pools shared by the packet generator and the filter specs, so generated conditions
// often name values that the generated packet carries.
const UInt8 kIPs[][4] = {{10, 0, 0, 1}, {10, 0, 0, 2}, {10, 1, 2, 3}, {192, 168, 1, 1}};
const UInt8 kMACs[][6] = {{0, 0x11, 0x22, 0x33, 0x44, 0x55}, {0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB},
                          {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
const UInt16 kPorts[] = {80, 53, 1234, 443};
const UInt16 kEtherTypes[] = {0x0800, 0x0806, 0x86DD, 0x8137};
const UInt32 kIPMasks[] = {0, 0xFF000000, 0xFFFF0000, 0xFFFFFFFF, 0xF0000000, 0xFFFFFF00};
const UInt32 kByteMasks[] = {0, 0x80000000, 0xFC000000, 0xF0000000, 0xC0000000};

// One side of an address condition: an IPv4 address in the first 4 bytes of fData or a hardware
// address in the first 6, each with a mask from its own list.
TMediaSpec AddressSpec(Source& in) {
  TMediaSpec spec{};
  spec.fClass = kMediaSpecClass_Address;
  if (in.Bit()) {
    spec.fType = kMediaSpecType_IPAddr;
    std::memcpy(spec.fData, in.Pick(kIPs), 4);
    spec.fMask = in.Pick(kIPMasks);
  } else {
    spec.fType = kMediaSpecType_EthernetAddr;
    std::memcpy(spec.fData, in.Pick(kMACs), 6);
    spec.fMask = in.Pick(kByteMasks);
  }
  return spec;
}

// The port goes into the first two bytes of fData, high byte first; e.g. 1234 (0x04D2) is stored
// as 0x04, 0x D2.
TMediaSpec PortSpec(Source& in) {
  TMediaSpec spec{};
  spec.fClass = kMediaSpecClass_Port;
  spec.fType = kMediaSpecType_IPPort;
  const UInt16 port = in.Pick(kPorts);
  spec.fData[0] = UInt8(port >> 8);
  spec.fData[1] = UInt8(port);
  spec.fMask = in.Bit() ? 0xC0000000 : 0;
  return spec;
}

// The tierkey form names either the packet's own tierkey or the parent that UTierkeyUtils reports
// for it, copied in host byte order; the Ethernet form stores the type high byte first.
TMediaSpec ProtocolSpec(Source& in, UInt16 tierkey) {
  TMediaSpec spec{};
  spec.fClass = kMediaSpecClass_Protocol;
  if (in.Bit()) {
    spec.fType = kMediaSpecType_Tierkey;
    const UInt16 id = in.Bit() ? tierkey : UTierkeyUtils::GetParentID(tierkey);
    std::memcpy(spec.fData, &id, 2);
  } else {
    spec.fType = kMediaSpecType_EthernetProto;
    const UInt16 type = in.Pick(kEtherTypes);
    spec.fData[0] = UInt8(type >> 8);
    spec.fData[1] = UInt8(type);
  }
  spec.fMask = 0xC0000000;
  return spec;
}

CFilterNode* MakeNode(Source& in, UInt16 tierkey) {
  CFilterNode* node = nullptr;
  // The byte modulo 8 chooses the node kind; cases 0 to 6 are fixed kinds and 7 is a plug-in node.
  switch (in.U8() % 8) {
    case 0: {
      auto* n = new CAddressFilterNode;
      n->SetData(AddressSpec(in), AddressSpec(in), in.Bit(), in.Bit());
      node = n;
      break;
    }
    case 1: {
      auto* n = new CProtocolFilterNode;
      n->SetData(ProtocolSpec(in, tierkey));
      node = n;
      break;
    }
    case 2: {
      auto* n = new CPortFilterNode;
      n->SetData(PortSpec(in), PortSpec(in), in.Bit(), in.Bit());
      node = n;
      break;
    }
    case 3: {
      auto* n = new CValueFilterNode;
      // Size is 0 to 4; the offset is either below 80 or any 16-bit value, so offsets far past the
      // packet's end are tried too.
      const UInt16 size = UInt16(in.U8() % 5);
      const UInt16 offset = in.Bit() ? UInt16(in.U8() % 80) : in.U16();
      n->SetData(size, OVMValue{{in.U8(), in.U8(), in.U8(), in.U8()}}, OVMValue{{in.U8(), in.U8(), in.U8(), in.U8()}},
                 offset, UInt8(in.U8() % 8), UInt8(in.U8() % 8));
      node = n;
      break;
    }
    case 4: {
      auto* n = new CErrorFilterNode;
      n->SetData(in.U8());
      node = n;
      break;
    }
    case 5: {
      auto* n = new CStringFilterNode;
      static const UInt8 kAlphabet[] = {'G', 'E', 'T', 'g', 'e', 't', ' ', 0x80, 0x00, 'A'};
      UInt8 pattern[4];
      // At most four pattern bytes, which fits pattern; with length 0 no byte of pattern is set.
      const SInt16 length = SInt16(in.U8() % 5);
      for (SInt16 i = 0; i < length; ++i) pattern[i] = in.Pick(kAlphabet);
      // Either -1, or the byte read as signed for start (so 200 gives -56) and as unsigned for end
      // (0 to 255).
      const SInt16 start = in.Bit() ? -1 : SInt16(SInt8(in.U8()));
      const SInt16 end = in.Bit() ? -1 : SInt16(in.U8());
      n->SetData(pattern, length, start, end, in.Bit());
      node = n;
      break;
    }
    case 6: {
      auto* n = new CLengthFilterNode;
      n->SetData(in.Bit() ? UInt16(in.U8() % 128) : in.U16(), in.Bit() ? UInt16(in.U8()) : in.U16());
      node = n;
      break;
    }
    default: {
      auto* n = new CPluginFilterNode;
      // "missing" is not among the names Plugins::GetPluginIndex knows, so this choice gives a
      // node whose plug-in the host cannot find.
      static const char* const kNames[] = {"even", "odd", "short", "missing"};
      n->SetData(in.Pick(kNames));
      node = n;
      break;
    }
  }
  // The NOT flag is drawn last, after the kind's own data.
  node->SetInverted(in.Bit());
  return node;
}

// budget is shared across the whole recursion, so one call from the entry point with 40 builds at
// most 40 nodes; no child is added at depth 12 or below.
CFilterNode* MakeTree(Source& in, UInt16 tierkey, int depth, int& budget) {
  if (budget <= 0) return nullptr;
  --budget;
  CFilterNode* node = MakeNode(in, tierkey);
  // An AND child is added when the byte is 0 modulo 3, an OR sibling when it is 0 modulo 4; at
  // depth 12 the && stops before the byte is read.
  if (depth < 12 && (in.U8() % 3) == 0) {
    if (CFilterNode* andNode = MakeTree(in, tierkey, depth + 1, budget)) node->AddAndNode(andNode);
  }
  if (depth < 12 && (in.U8() % 4) == 0) {
    if (CFilterNode* orNode = MakeTree(in, tierkey, depth + 1, budget)) node->AddOrNode(orNode);
  }
  return node;
}

// Plug-ins that decide by the packet's length.
class Plugins : public IFilterPluginHost {
 public:
  // Maps "even", "odd" and "short" to IDs 0, 1 and 2; any other name is refused.
  bool GetPluginIndex(const char* name, UInt16& outID) override {
    static const char* const kNames[] = {"even", "odd", "short"};
    for (UInt16 i = 0; i < 3; ++i) {
      if (std::strcmp(name, kNames[i]) == 0) {
        outID = i;
        return true;
      }
    }
    return false;
  }
  IPlugin* GetPlugin(UInt16 id) override {
    // The ID plus one is cast to a pointer as a tag that Filter below turns back into a number; it
    // is not dereferenced here.
    return id < 3 ? reinterpret_cast<IPlugin*>(uintptr_t(id + 1)) : nullptr;
  }
  // Tag 1 returns 0 for an even packet length and 1 otherwise; tag 2 returns 0 for an odd length
  // and -1 otherwise; tag 3 sets the slice to 20 and returns 0 below length 100 and 1 otherwise.
  long Filter(IPlugin* plugin, CPluginClient*, const CPacket& packet, short* slice) override {
    const UInt16 length = packet.GetPacketLength();
    switch (reinterpret_cast<uintptr_t>(plugin)) {
      case 1: return length % 2 == 0 ? 0 : 1;
      case 2: return length % 2 == 1 ? 0 : -1;
      default: *slice = 20; return length < 100 ? 0 : 1;
    }
  }
};

// A packet record followed by its bytes, in one block of exactly their size.
struct Packet {
  std::unique_ptr<UInt8[]> block;
  // Given the record inside block, so the two are kept in one object and freed together.
  CPacket packet;
};

std::unique_ptr<Packet> MakePacket(Source& in) {
  Bytes frame;
  // Token Ring when the byte is 0 modulo 16, otherwise Ethernet.
  const UInt8 mediaType = (in.U8() % 16) == 0 ? kMediaType_TokenRing : kMediaType_Ethernet;
  const UInt8* dst = in.Pick(kMACs);
  const UInt8* src = in.Pick(kMACs);
  if (mediaType == kMediaType_TokenRing) {
    frame = {0x10, 0x40};
    frame.insert(frame.end(), dst, dst + 6);
    frame.insert(frame.end(), src, src + 6);
    frame[8] |= 0x80;
    // routing is 0 to 31, and the byte itself plus routing - 1 zeros makes routing bytes in all;
    // e.g. 5 adds five bytes, while 0 and 1 each add one.
    const UInt8 routing = UInt8(in.U8() & 0x1F);
    frame.push_back(routing);
    frame.resize(frame.size() + (routing > 0 ? routing - 1 : 0), 0);
    frame.insert(frame.end(), {0xAA, 0xAA, 0x03, 0, 0, 0, 0x08, 0x00});
  } else {
    frame.insert(frame.end(), dst, dst + 6);
    frame.insert(frame.end(), src, src + 6);
    const UInt16 type = in.Pick(kEtherTypes);
    frame.push_back(UInt8(type >> 8));
    frame.push_back(UInt8(type));
  }
  // An IPv4 header with TCP or UDP (also behind a Token Ring SNAP header).
  const UInt8 protocol = in.Bit() ? 6 : 17;
  const UInt8* ipSrc = in.Pick(kIPs);
  const UInt8* ipDst = in.Pick(kIPs);
  // Only the protocol and the two addresses vary; the other header fields are constant.
  Bytes ip = {0x45, 0, 0, 40, 0x12, 0x34, 0, 0, 64, protocol, 0, 0};
  ip.insert(ip.end(), ipSrc, ipSrc + 4);
  ip.insert(ip.end(), ipDst, ipDst + 4);
  frame.insert(frame.end(), ip.begin(), ip.end());
  const UInt16 sport = in.Pick(kPorts);
  const UInt16 dport = in.Pick(kPorts);
  frame.insert(frame.end(), {UInt8(sport >> 8), UInt8(sport), UInt8(dport >> 8), UInt8(dport)});
  // 0 to 63 trailing bytes copied straight from the input.
  const size_t extra = in.U8() % 64;
  for (size_t i = 0; i < extra; ++i) frame.push_back(in.U8());
  frame.resize(frame.size() + 4, 0);  // the frame check sequence
  // When taken, the frame becomes byte % (size + 1) bytes long, so a 60-byte frame ends up
  // anywhere from 0 to 60 bytes, empty included.
  if (in.U8() % 8 == 0) frame.resize(in.U8() % (frame.size() + 1));  // damaged or cut short

  auto p = std::make_unique<Packet>();
  const UInt16 length = UInt16(frame.size());
  // When the byte is 0 modulo 4, a slice from 0 to length - 1 is drawn; a slice of 0 stores the
  // whole frame.
  const UInt16 slice = (in.U8() % 4 == 0 && length > 0) ? UInt16(in.U8() % length) : 0;
  const UInt16 stored = slice != 0 ? slice : length;
  // The packet bytes start 16 bytes into the block, right after the record, and the block ends
  // with the last stored byte.
  p->block.reset(new UInt8[16 + stored]);
  auto* record = reinterpret_cast<QuibPacket7*>(p->block.get());
  // The tierkey is taken from the full frame, even when only a slice of it is stored.
  record->fTierkey = UTierkeyUtils::GetPacketTierkey(mediaType, kPhysMedium_Native, frame.data(), length);
  record->fPacketLength = length;
  record->fSliceLength = slice;
  // Only flag bits in the mask are kept, and bit 0x08 only for Token Ring.
  record->fFlags = UInt8(in.U8() & (0x36 | (mediaType == kMediaType_TokenRing ? 0x08 : 0)));
  record->fStatus = 0;
  record->fTimeStamp = 0;
  if (stored != 0) std::memcpy(p->block.get() + 16, frame.data(), stored);
  p->packet.SetPacket(mediaType, kPhysMedium_Native, record, nullptr, false, 0, nullptr);
  return p;
}

// Runs a program from a block of exactly its size.
FILTER_ID Run(const CByteStream& program, const CPacket& packet, bool& endedAtEnd) {
  const UInt32 n = program.GetLength();
  // An empty program still gets a one-byte block, so that exact.get() is a valid pointer; its end
  // is then the same as its start.
  std::unique_ptr<UInt8[]> exact(new UInt8[n == 0 ? 1 : n]);
  if (n != 0) std::memcpy(exact.get(), program.GetData(), n);
  const UInt8* pc = exact.get();
  // Starts at the actual length; its value after the call is not used here.
  UInt16 slice = packet.GetActualLength();
  const FILTER_ID id = FilterCompare(packet, nullptr, slice, pc, exact.get() + n);
  // True only when pc, after FilterCompare, points just past the program's last byte.
  endedAtEnd = pc == exact.get() + n;
  return id;
}

bool Test(const CFilterNode& node, const CPacket& packet) {
  // The node is compiled from a clone whose NOT flag is cleared, and the flag is applied on the
  // line below, so that the check does not depend on how the compiler handles inversion.
  std::unique_ptr<CFilterNode> alone(node.Clone());
  alone->SetInverted(false);
  CByteStream program;
  FilterCompile(alone.get(), program);
  bool atEnd = false;
  const bool match = Run(program, packet, atEnd) != 0;
  // Inequality flips the result for an inverted node: a match then gives false and a miss true.
  return match != node.GetInverted();
}

// Declared ahead because Chain and Expression call each other.
bool Chain(const CFilterNode* m, const CPacket& packet);

// A node's expression holds when the node passes its own test and its AND chain holds; Chain
// counts an absent AND chain as true.
bool Expression(const CFilterNode& n, const CPacket& packet) {
  return Test(n, packet) && Chain(n.GetAndNode(), packet);
}

// A(m): true for no node; otherwise m's expression or that of any node of its or-chain.
bool Chain(const CFilterNode* m, const CPacket& packet) {
  if (m == nullptr) return true;
  // Tries m and then each OR sibling in turn, returning at the first expression that holds.
  for (const CFilterNode* n = m; n != nullptr; n = n->GetOrNode()) {
    if (Expression(*n, packet)) return true;
  }
  return false;
}

// Registers the length-based plug-in host and loads the tierkey tables; generated packets and
// protocol nodes both need those tables, so a failure aborts.
bool Setup() {
  static Plugins plugins;
  IFilterPluginHost::SetCurrent(&plugins);
  const ResFileRefNum ref = OpenResFile(SKELVAR_FUZZ_TABLES, 1);
  if (ref == -1 || !UTierkeyUtils::InitTierkeyUtils(nullptr)) {
    std::abort();
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A function-local static, so Setup runs for the first input only.
  static const bool ready = Setup();
  (void)ready;
  if (size > 0 && data[0] == 0xFF) {
    // At most 64 bytes after the marker feed the packet, and the rest is the program; e.g. a
    // 100-byte input uses bytes 1 to 64 for the packet and the last 35 bytes as program, while an
    // input of 65 bytes or fewer runs an empty program.
    Source in(data + 1, size > 65 ? 64 : size - 1);
    const std::unique_ptr<Packet> p = MakePacket(in);
    const size_t skip = size > 65 ? 65 : size;
    CByteStream program;
    if (size > skip) program.WriteBytes(data + skip, UInt32(size - skip));
    bool atEnd = false;
    // Nothing about the result is checked in this mode; only the run itself matters.
    Run(program, p->packet, atEnd);
    return 0;
  }
  Source in(data, size);
  const std::unique_ptr<Packet> p = MakePacket(in);
  int budget = 40;
  CFilter filter;
  // The tree is drawn from the bytes left after the packet and uses the packet's tierkey, so
  // protocol nodes can name it or its parent.
  filter.SetRootNode(MakeTree(in, p->packet.GetTierkey(), 0, budget));
  CByteStream program;
  FilterCompile(filter, program);
  bool atEnd = false;
  const FILTER_ID id = Run(program, p->packet, atEnd);
  // A filter without a root is expected to match nothing.
  const bool expected = filter.GetRootNode() != nullptr && Chain(filter.GetRootNode(), p->packet);
  // Fails on a wrong verdict, on a match that reports an ID other than the filter's own, or when
  // the program did not stop exactly at its end.
  if ((id != 0) != expected || (id != 0 && id != filter.GetID()) || !atEnd) {
    std::abort();
  }
  return 0;
}
