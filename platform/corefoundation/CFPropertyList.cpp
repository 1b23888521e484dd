// Property lists (XML or binary, read with libplist) turned into CF objects.
#include "platform/corefoundation/CFInternal.h"

#include <plist/plist.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Limits that keep a hostile file from exhausting the stack or the heap. libplist frees
// (and reads binary lists) recursively and copies shared binary objects, so the input is
// measured before libplist sees it.
constexpr int kMaxDepth = 64;           // containers inside containers, the top one included
constexpr size_t kMaxNodes = 1'000'000;  // values once shared objects are copied

// Deepest nesting of <array> and <dict> elements; comments, processing instructions and
// CDATA sections are skipped. Unclosed elements count, since a failed parse frees them too.
int XMLDepth(const std::string& text) {
  int depth = 0;
  int deepest = 0;
  size_t i = 0;
  // Moves i past the next occurrence of end. If end never appears it moves i to the end of the
  // text, so an unclosed comment or CDATA section ends the scan.
  auto skipPast = [&text, &i](const char* end) {
    size_t found = text.find(end, i);
    i = found == std::string::npos ? text.size() : found + std::strlen(end);
  };
  while ((i = text.find('<', i)) != std::string::npos) {
    if (text.compare(i, 4, "<!--") == 0) {
      skipPast("-->");
      continue;
    }
    if (text.compare(i, 9, "<![CDATA[") == 0) {
      skipPast("]]>");
      continue;
    }
    ++i;
    // Only letters form the name, lowercased, so "<Array>" counts, while "<?xml" or "<!DOCTYPE"
    // give an empty name and are ignored.
    bool closing = i < text.size() && text[i] == '/';
    size_t nameStart = closing ? i + 1 : i;
    size_t nameEnd = nameStart;
    while (nameEnd < text.size() && std::isalpha(UInt8(text[nameEnd]))) {
      ++nameEnd;
    }
    std::string name = text.substr(nameStart, nameEnd - nameStart);
    for (char& c : name) {
      c = char(std::tolower(UInt8(c)));
    }
    size_t close = text.find('>', nameEnd);
    // An element like "<array/>" opens nothing. close > nameEnd keeps close - 1 inside the tag.
    bool selfClosing = close != std::string::npos && close > nameEnd && text[close - 1] == '/';
    if (name == "array" || name == "dict") {
      if (closing) {
        // Unmatched closing tags never push depth below zero. For example,
        // "<dict><array></array><array>" reaches 2.
        depth = std::max(0, depth - 1);
      } else if (!selfClosing) {
        deepest = std::max(deepest, ++depth);
      }
    }
    // Scanning resumes after '>'; a tag with no '>' ends the scan.
    i = close == std::string::npos ? text.size() : close + 1;
  }
  return deepest;
}

// Checks a binary list's structure (trailer, offset table, references) and that its
// nesting and the number of values after copying shared objects stay within the limits.
bool CheckBinary(const std::string& bytes, std::string& error) {
  const auto* data = reinterpret_cast<const UInt8*>(bytes.data());
  size_t size = bytes.size();
  // Reads a big-endian unsigned integer of width bytes; every caller keeps at + width inside the
  // buffer.
  auto readNumber = [data](size_t at, size_t width) {
    UInt64 value = 0;
    for (size_t k = 0; k < width; ++k) {
      value = (value << 8) | data[at + k];
    }
    return value;
  };
  // The minimum is an 8-byte header plus the 32-byte trailer.
  if (size < 8 + 32) {
    error = "binary property list too short";
    return false;
  }
  const size_t trailer = size - 32;
  // The trailer is read as: byte 6 is the offset width and byte 7 the reference width, then three
  // big-endian 64-bit fields give the object count, the top object and the offset table's start.
  size_t offsetSize = data[trailer + 6];
  size_t refSize = data[trailer + 7];
  UInt64 objectCount = readNumber(trailer + 8, 8);
  UInt64 top = readNumber(trailer + 16, 8);
  UInt64 table = readNumber(trailer + 24, 8);
  auto validWidth = [](size_t w) { return w == 1 || w == 2 || w == 4 || w == 8; };
  // Capping objectCount at the input size bounds the vectors sized by it. The last test checks
  // that the offset table fits before the trailer; for example, 10 objects with 2-byte offsets
  // need 20 bytes.
  if (!validWidth(offsetSize) || !validWidth(refSize) || objectCount == 0 || objectCount > size ||
      top >= objectCount || table < 8 || table > trailer ||
      (trailer - table) / offsetSize < objectCount) {
    error = "binary property list has a damaged trailer";
    return false;
  }
  auto offsetOf = [&](UInt64 object) { return readNumber(size_t(table + object * offsetSize), offsetSize); };

  // The references an object holds: [first, first + count * refSize); false when damaged.
  auto children = [&](UInt64 object, bool& container, size_t& first, UInt64& count) {
    // An object must start after the header and before the offset table.
    UInt64 at = offsetOf(object);
    if (at < 8 || at >= table) {
      return false;
    }
    UInt8 marker = data[at];
    UInt8 kind = marker >> 4;
    count = 0;
    container = kind == 0xA || kind == 0xC || kind == 0xD;
    if (!container) {
      return true;
    }
    count = marker & 0x0F;
    size_t pos = size_t(at) + 1;
    // A low nibble of 0xF means the count follows as an integer marker whose low nibble n gives a
    // width of 2^n bytes, at most 8.
    if (count == 0x0F) {
      if (pos >= table || (data[pos] >> 4) != 0x1 || (data[pos] & 0x0F) > 3) {
        return false;
      }
      size_t width = size_t(1) << (data[pos] & 0x0F);
      if (pos + 1 + width > table) {
        return false;
      }
      count = readNumber(pos + 1, width);
      pos += 1 + width;
    }
    // A dictionary holds key references and then value references, so the count doubles; the cap
    // keeps the doubling from overflowing.
    if (kind == 0xD) {
      if (count > (UInt64(1) << 62)) {
        return false;
      }
      count *= 2;
    }
    first = pos;
    // Dividing instead of multiplying keeps the bound check from overflowing.
    return count <= (table - pos) / refSize;
  };

  // Depth-first walk with an explicit stack; each object's expanded size is kept once known.
  constexpr UInt64 kUnknown = 0;
  // expanded holds each finished object's value count, with shared objects counted once per
  // reference. Zero can mean "unknown" because every object counts at least itself. onPath marks
  // the objects on the current stack.
  std::vector<UInt64> expanded(size_t(objectCount), kUnknown);
  std::vector<bool> onPath(size_t(objectCount), false);
  struct Frame {
    UInt64 object;
    size_t first;
    UInt64 count;
    UInt64 next;
    UInt64 total;
  };
  std::vector<Frame> stack;
  // Total starts at 1 for the object itself. Only a container is checked against the depth limit,
  // since a plain value's frame has no references and is popped on the next pass.
  auto push = [&](UInt64 object) {
    Frame frame{object, 0, 0, 0, 1};
    bool container = false;
    if (!children(object, container, frame.first, frame.count)) {
      error = "binary property list has a damaged object";
      return false;
    }
    // Frames on the stack are all containers: the frame of a plain value leaves at once.
    if (container && stack.size() + 1 > size_t(kMaxDepth)) {
      error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
      return false;
    }
    onPath[size_t(object)] = true;
    stack.push_back(frame);
    return true;
  };
  if (!push(top)) {
    return false;
  }
  // When a frame has used all its references, its total is stored and added to its parent's. For
  // example, an array that references one string twice totals 1 + 1 + 1 = 3.
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.count) {
      UInt64 total = frame.total;
      expanded[size_t(frame.object)] = total;
      onPath[size_t(frame.object)] = false;
      stack.pop_back();
      if (!stack.empty()) {
        stack.back().total += total;
        if (stack.back().total > kMaxNodes) {
          error = "more than " + std::to_string(kMaxNodes) + " values";
          return false;
        }
      }
      continue;
    }
    UInt64 child = readNumber(frame.first + size_t(frame.next) * refSize, refSize);
    ++frame.next;
    // Reaching an object that is still on the path would be a cycle.
    if (child >= objectCount || onPath[size_t(child)]) {
      error = "binary property list has a damaged reference";
      return false;
    }
    // An object that is already measured is added again without a second walk, so shared objects
    // cost nothing more to check.
    if (expanded[size_t(child)] != kUnknown) {
      frame.total += expanded[size_t(child)];
      if (frame.total > kMaxNodes) {
        error = "more than " + std::to_string(kMaxNodes) + " values";
        return false;
      }
      continue;
    }
    if (!push(child)) {
      return false;
    }
  }
  return true;
}

// Frees the libplist tree on every return path.
struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

struct Converter {
  std::string error;
  size_t nodes = 0;

  // A new reference, or null with error set. Dates and UIDs have no CF form here and give
  // null with error empty: the caller leaves them out.
  // depth counts the containers around the node.
  CFTypeRef Convert(plist_t node, int depth) {
    // This counts values again during conversion; for XML input it is the only count.
    if (++nodes > kMaxNodes) {
      error = "more than " + std::to_string(kMaxNodes) + " values";
      return nullptr;
    }
    switch (plist_get_node_type(node)) {
      case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value ? kCFBooleanTrue : kCFBooleanFalse;
      }
      case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        auto integer = static_cast<SInt64>(value);  // negative numbers are stored two's complement
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &integer);
      }
      case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &value);
      }
      case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return String(text, length);
      }
      case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        // A null data pointer gives empty data.
        return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes),
                            bytes == nullptr ? 0 : CFIndex(length));
      }
      case PLIST_ARRAY:
        return Array(node, depth + 1);
      case PLIST_DICT:
        return Dictionary(node, depth + 1);
      default:
        return nullptr;
    }
  }

  // Failure sets error, so the containers above stop and release what they built.
  CFTypeRef String(const char* text, uint64_t length) {
    CFStringRef str = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text),
                                              text == nullptr ? 0 : CFIndex(length),
                                              kCFStringEncodingUTF8, false);
    if (str == nullptr) {
      error = "a string is not valid UTF-8";
    }
    return str;
  }

  // Convert(root, 0) puts the top dictionary at depth 1, so 64 levels pass and the 65th fails.
  bool TooDeep(int depth) {
    if (depth > kMaxDepth) {
      error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
      return true;
    }
    return false;
  }

  // depth counts this container.
  CFTypeRef Array(plist_t node, int depth) {
    if (TooDeep(depth)) {
      return nullptr;
    }
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    uint32_t count = plist_array_get_size(node);
    for (uint32_t i = 0; i < count; ++i) {
      CFTypeRef value = Convert(plist_array_get_item(node, i), depth);
      // Null with error set means failure. Null with an empty error is a skipped date or UID,
      // which leaves the array shorter.
      if (value == nullptr && !error.empty()) {
        CFRelease(array);
        return nullptr;
      }
      if (value != nullptr) {
        // The array retains the value, so the converter's own reference is released right after.
        CFArrayAppendValue(array, value);
        CFRelease(value);
      }
    }
    return array;
  }

  CFTypeRef Dictionary(plist_t node, int depth) {
    if (TooDeep(depth)) {
      return nullptr;
    }
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    while (iter != nullptr) {
      char* key = nullptr;
      plist_t item = nullptr;
      plist_dict_next_item(node, iter, &key, &item);
      if (key == nullptr || item == nullptr) {
        std::free(key);
        break;
      }
      CFTypeRef keyString = String(key, std::strlen(key));
      std::free(key);
      // A key that is not UTF-8 has already set error, so its value is not converted.
      CFTypeRef value = keyString == nullptr ? nullptr : Convert(item, depth);
      if (value != nullptr) {
        CFDictionarySetValue(dict, keyString, value);
      }
      CFRelease(keyString);
      CFRelease(value);
      // The first failure stops the walk; a skipped date or UID leaves error empty and the loop
      // continues.
      if (!error.empty()) {
        break;
      }
    }
    std::free(iter);
    if (!error.empty()) {
      CFRelease(dict);
      return nullptr;
    }
    return dict;
  }
};

}  // namespace

namespace cfimpl {

// Size checks come first, then the structure or nesting depth is measured before libplist parses,
// because libplist's reading and freeing recurse.
CFDictionaryRef CreateDictionaryFromPropertyList(const std::string& bytes, std::string& error) {
  if (bytes.empty()) {
    error = "the file is empty";
    return nullptr;
  }
  if (bytes.size() > cfimpl::kMaxPropertyListSize) {
    error = "the file is larger than " + std::to_string(cfimpl::kMaxPropertyListSize) + " bytes";
    return nullptr;
  }
  // The uint32_t casts are exact, since the size is at most 16 MiB.
  if (plist_is_binary(bytes.data(), uint32_t(bytes.size()))) {
    if (!CheckBinary(bytes, error)) {
      return nullptr;
    }
  } else if (XMLDepth(bytes) > kMaxDepth) {
    error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return nullptr;
  }
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), uint32_t(bytes.size()), &root);
  // The owner takes the tree at once, so each return below frees it.
  PlistPtr owner(root);
  if (root == nullptr) {
    error = "not a property list (XML or binary)";
    return nullptr;
  }
  if (plist_get_node_type(root) != PLIST_DICT) {
    error = "the top level is not a dictionary";
    return nullptr;
  }
  Converter converter;
  // The result is a new reference that the caller owns.
  CFTypeRef dict = converter.Convert(root, 0);
  if (dict == nullptr) {
    error = converter.error;
    return nullptr;
  }
  return static_cast<CFDictionaryRef>(dict);
}

}  // namespace cfimpl
