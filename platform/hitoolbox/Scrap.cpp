/*
 * Keeps one process-wide scrap of typed flavours and mirrors it onto the host clipboard. Each
 * clear or put rewrites the whole host clipboard from the flavour map and records the host's
 * change count. Reads compare that count: while it still matches, the local map answers; otherwise
 * the host's text and prefixed MIME blocks do. Scrap refs are addresses of entries in a deque, one
 * per clear, and only the newest entry is accepted.
 */
#include "platform/hitoolbox/Scrap.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "platform/host/HostClipboard.h"
#include "platform/toolbox/TextUtils.h"

struct OpaqueScrapRef {
  UInt32 generation = 0;
};

namespace {

const std::string kMimePrefix = "application/x-skelvar-";

struct Flavor {
  ScrapFlavorFlags flags = 0;
  std::vector<UInt8> bytes;
};

// What this process put since the last clear; it stays the answer while the host
// clipboard still holds what was written from it.
struct Scrap {
  // A deque keeps earlier entries at their addresses when a new one is pushed, so a stale ref
  // never equals the current one.
  std::deque<OpaqueScrapRef> refs{OpaqueScrapRef{}};  // one per clear; old ones stay stale
  OpaqueScrapRef* Ref() { return &refs.back(); }
  std::map<ScrapFlavorType, Flavor> flavors;
  unsigned writtenChange = 0;  // the host's change count right after the last write
  // False until the first write, so until then every read goes to the host.
  bool ours = false;
};

Scrap& Current() {
  static Scrap scrap;
  return scrap;
}

// CR LF loses its CR and a lone CR becomes LF before the encoding change, so "a\r\nb\rc" becomes
// "a\nb\nc".
std::string MacToHost(const std::vector<UInt8>& mac) {
  std::string text(mac.begin(), mac.end());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        text.erase(i, 1);
      } else {
        text[i] = '\n';
      }
    }
  }
  return MacRomanToUTF8(text);
}

// Characters Mac Roman lacks become '?', CR LF keeps a single CR and a lone LF becomes CR, so
// "a\r\nb\n" becomes "a\rb\r".
std::vector<UInt8> HostToMac(const std::string& utf8) {
  std::string mac;
  UTF8ToMacRoman(utf8, mac, '?');
  std::vector<UInt8> out;
  out.reserve(mac.size());
  for (size_t i = 0; i < mac.size(); ++i) {
    if (mac[i] == '\r' && i + 1 < mac.size() && mac[i + 1] == '\n') continue;
    out.push_back(mac[i] == '\n' ? UInt8('\r') : UInt8(mac[i]));
  }
  return out;
}

// Rebuilds the host clipboard from the whole map, so an empty map empties it. The change count is
// read after the write, so HostStillOurs holds only until some later write.
void WriteHost(Scrap& s) {
  host::ClipboardContents contents;
  for (const auto& [type, flavor] : s.flavors) {
    if (flavor.flags & kScrapFlavorMaskSenderOnly) continue;
    if (type == kScrapFlavorTypeText) {
      contents.hasText = true;
      contents.text = MacToHost(flavor.bytes);
    } else {
      contents.blocks[ScrapFlavorMimeType(type)] = flavor.bytes;
    }
  }
  host::SetClipboard(contents);
  s.writtenChange = host::ClipboardChangeCount();
  s.ours = true;
}

bool HostStillOurs(const Scrap& s) { return s.ours && host::ClipboardChangeCount() == s.writtenChange; }

// The bytes of a flavour: this process's own while the host holds them, else the host's.
bool FlavorBytes(ScrapFlavorType type, std::vector<UInt8>* out) {
  Scrap& s = Current();
  // While ours, sender-only flavours are found too, because they live only in the map.
  if (HostStillOurs(s)) {
    const auto it = s.flavors.find(type);
    if (it == s.flavors.end()) return false;
    *out = it->second.bytes;
    return true;
  }
  const host::ClipboardContents contents = host::GetClipboard(kMimePrefix);
  if (type == kScrapFlavorTypeText) {
    if (!contents.hasText) return false;
    *out = HostToMac(contents.text);
    return true;
  }
  const auto it = contents.blocks.find(ScrapFlavorMimeType(type));
  if (it == contents.blocks.end()) return false;
  out->assign(it->second.begin(), it->second.end());
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The flavour of one of our MIME types; false for other types.
bool FlavorOfMimeType(const std::string& mime, ScrapFlavorType* outType) {
  const std::string& prefix = kMimePrefix;
  if (mime.compare(0, prefix.size(), prefix) != 0) return false;
  ScrapFlavorType type = 0;
  int count = 0;
  // Each plain character or %XX escape adds one byte, high byte first, and exactly four are
  // needed: the suffix "ab%20c" gives 'a', 'b', 0x20, 'c', while "abc" or "abcde" is rejected.
  for (size_t i = prefix.size(); i < mime.size(); ++i, ++count) {
    int c = static_cast<unsigned char>(mime[i]);
    if (mime[i] == '%') {
      if (i + 2 >= mime.size() || HexDigit(mime[i + 1]) < 0 || HexDigit(mime[i + 2]) < 0) return false;
      c = HexDigit(mime[i + 1]) * 16 + HexDigit(mime[i + 2]);
      i += 2;
    }
    type = (type << 8) | ScrapFlavorType(c);
  }
  if (count != 4) return false;
  *outType = type;
  return true;
}

// Own flavours keep their flags; from the host, text comes first, then each block whose MIME type
// parses back to a flavour, with no flags.
std::vector<ScrapFlavorInfo> Flavors() {
  Scrap& s = Current();
  std::vector<ScrapFlavorInfo> list;
  if (HostStillOurs(s)) {
    for (const auto& [type, flavor] : s.flavors) list.push_back(ScrapFlavorInfo{type, flavor.flags});
    return list;
  }
  const host::ClipboardContents contents = host::GetClipboard(kMimePrefix);
  if (contents.hasText) list.push_back(ScrapFlavorInfo{kScrapFlavorTypeText, kScrapFlavorMaskNone});
  for (const auto& block : contents.blocks) {
    ScrapFlavorType type = 0;
    if (FlavorOfMimeType(block.first, &type)) list.push_back(ScrapFlavorInfo{type, kScrapFlavorMaskNone});
  }
  return list;
}

}  // namespace

OSStatus GetScrapFlavorCount(ScrapRef inScrap, UInt32* outCount) {
  if (inScrap != Current().Ref()) return badScrapRefErr;
  if (outCount == nullptr) return paramErr;
  *outCount = UInt32(Flavors().size());
  return noErr;
}

OSStatus GetScrapFlavorInfoList(ScrapRef inScrap, UInt32* ioCount, ScrapFlavorInfo outInfo[]) {
  if (inScrap != Current().Ref()) return badScrapRefErr;
  // A null array is allowed only when no entries are asked for.
  if (ioCount == nullptr || (outInfo == nullptr && *ioCount > 0)) return paramErr;
  const std::vector<ScrapFlavorInfo> list = Flavors();
  const UInt32 n = std::min<UInt32>(*ioCount, UInt32(list.size()));
  std::copy_n(list.begin(), n, outInfo);
  *ioCount = n;
  return noErr;
}

std::string ScrapFlavorMimeType(ScrapFlavorType inFlavorType) {
  std::string type = kMimePrefix;
  // Bytes go from the high one down; anything but an ASCII letter or digit becomes %XX, which fits
  // the four-byte buffer with its terminator.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>((inFlavorType >> shift) & 0xFF);
    if (c < 0x80 && std::isalnum(c)) {
      type += char(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      type += escaped;
    }
  }
  return type;
}

OSStatus GetCurrentScrap(ScrapRef* outScrap) {
  if (outScrap == nullptr) return paramErr;
  *outScrap = Current().Ref();
  return noErr;
}

OSStatus ClearCurrentScrap() {
  Scrap& s = Current();
  // The pushed entry becomes the current ref; older ones remain in the deque with different
  // addresses.
  s.refs.push_back(OpaqueScrapRef{UInt32(s.refs.size())});
  s.flavors.clear();
  WriteHost(s);
  return noErr;
}

OSStatus PutScrapFlavor(ScrapRef inScrap, ScrapFlavorType inFlavorType, ScrapFlavorFlags inFlags, Size inSize,
                        const void* inData) {
  Scrap& s = Current();
  if (inScrap != s.Ref()) return badScrapRefErr;
  if (inSize < 0 || inData == nullptr) return paramErr;
  if (s.flavors.count(inFlavorType) != 0) return duplicateScrapFlavorErr;
  const auto* bytes = static_cast<const UInt8*>(inData);
  s.flavors[inFlavorType] = Flavor{inFlags, std::vector<UInt8>(bytes, bytes + inSize)};
  // Each put rewrites the whole host clipboard, not just the new flavour.
  WriteHost(s);
  return noErr;
}

OSStatus GetScrapFlavorSize(ScrapRef inScrap, ScrapFlavorType inFlavorType, Size* outSize) {
  if (inScrap != Current().Ref()) return badScrapRefErr;
  if (outSize == nullptr) return paramErr;
  std::vector<UInt8> bytes;
  if (!FlavorBytes(inFlavorType, &bytes)) {
    *outSize = 0;
    return noTypeErr;
  }
  *outSize = Size(bytes.size());
  return noErr;
}

OSStatus GetScrapFlavorData(ScrapRef inScrap, ScrapFlavorType inFlavorType, Size* ioSize, void* outDestination) {
  if (inScrap != Current().Ref()) return badScrapRefErr;
  // A null destination is allowed only when *ioSize is zero or less, and then nothing is copied.
  if (ioSize == nullptr || (outDestination == nullptr && *ioSize > 0)) return paramErr;
  std::vector<UInt8> bytes;
  if (!FlavorBytes(inFlavorType, &bytes)) {
    *ioSize = 0;
    return noTypeErr;
  }
  const Size n = std::min<Size>(*ioSize, Size(bytes.size()));
  if (n > 0) std::memcpy(outDestination, bytes.data(), size_t(n));
  *ioSize = n;
  return noErr;
}
