// Arrays and dictionaries, with callbacks deciding how values are kept and compared.
#include "platform/corefoundation/CFInternal.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

const void* RetainValue(CFAllocatorRef, const void* value) { return CFRetain(value); }
void ReleaseValue(CFAllocatorRef, const void* value) { CFRelease(value); }
CFStringRef DescribeValue(const void* value) { return CFCopyDescription(value); }
Boolean EqualValues(const void* a, const void* b) { return CFEqual(a, b); }
CFHashCode HashValue(const void* value) { return CFHash(value); }

// Builds the text for one element. With no description callback it prints the pointer in angle
// brackets. With the standard CF-type callback it uses DescribeNested, so strings are quoted. Any
// other callback returns a new string, which is converted to UTF-8 and then released.
std::string DescribeWith(CFStringRef (*copyDescription)(const void*), const void* value) {
  if (copyDescription == nullptr) {
    char text[32];
    // snprintf truncates to 32 bytes rather than writing past the buffer.
    std::snprintf(text, sizeof text, "<%p>", value);
    return text;
  }
  if (copyDescription == DescribeValue) {
    return cfimpl::DescribeNested(value);
  }
  CFStringRef description = copyDescription(value);
  std::string text = cfimpl::StringToUTF8(description);
  CFRelease(description);
  return text;
}

}  // namespace

// The standard callback sets, all version 0: values are retained and released by reference
// counting and compared with CFEqual, and keys are also hashed with CFHash. DescribeValue doubles
// as a marker that DescribeWith recognises by its address.
const CFArrayCallBacks kCFTypeArrayCallBacks = {0, RetainValue, ReleaseValue, DescribeValue,
                                                EqualValues};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, RetainValue, ReleaseValue, DescribeValue, EqualValues, HashValue};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {
    0, RetainValue, ReleaseValue, DescribeValue, EqualValues};

// ---------------------------------------------------------------------------------------
// Arrays

struct CFOpaqueArray final : CFOpaqueObject {
  // A null callbacks pointer gives a zero-initialised set, so every callback is null: values are
  // stored unretained and compared by address. The callbacks are copied, so the caller's struct
  // need not outlive the array.
  CFOpaqueArray(const CFArrayCallBacks* callBacks, bool isMutable)
      : CFOpaqueObject(cfimpl::kTypeArray, false),
        callBacks(callBacks == nullptr ? CFArrayCallBacks{} : *callBacks),
        isMutable(isMutable) {}
  // Releases each stored value once, matching the Retain done when it was stored.
  ~CFOpaqueArray() override {
    for (const void* value : values) {
      Release(value);
    }
  }

  // Whatever the retain callback returns is what gets stored, and it may differ from the argument.
  // A null allocator is always passed.
  const void* Retain(const void* value) const {
    return callBacks.retain == nullptr ? value : callBacks.retain(nullptr, value);
  }
  void Release(const void* value) const {
    if (callBacks.release != nullptr) {
      callBacks.release(nullptr, value);
    }
  }

  // Compares in order using this array's equal callback, not the other's, or by address without
  // one; [a, b] and [b, a] are unequal.
  bool Equals(const CFOpaqueObject& other) const override {
    const auto& that = static_cast<const CFOpaqueArray&>(other);
    if (values.size() != that.values.size()) {
      return false;
    }
    for (size_t i = 0; i < values.size(); ++i) {
      bool same = callBacks.equal == nullptr ? values[i] == that.values[i]
                                             : bool(callBacks.equal(values[i], that.values[i]));
      if (!same) {
        return false;
      }
    }
    return true;
  }
  // The hash is only the count, which keeps equal arrays hashing equal because Equals requires
  // matching sizes.
  CFHashCode Hash() const override { return values.size(); }
  // The nested flag is ignored; each element goes on its own indented line as "index :
  // description".
  std::string Describe(bool) const override {
    std::string text = "<CFArray>{count = " + std::to_string(values.size()) + ", values = (";
    for (size_t i = 0; i < values.size(); ++i) {
      text += '\n';
      text += cfimpl::Indent(std::to_string(i) + " : " +
                             DescribeWith(callBacks.copyDescription, values[i]));
    }
    return text + "\n)}";
  }

  const CFArrayCallBacks callBacks;
  const bool isMutable;
  std::vector<const void*> values;
};

namespace {

// Null for a null or immutable array, so every mutator below silently does nothing on an array
// created immutable.
CFOpaqueArray* MutableArray(CFMutableArrayRef array) {
  return array != nullptr && array->isMutable ? array : nullptr;
}

// The copy takes the source's callbacks and retains every value again through them, so source and
// copy each own their references. The source must be non-null.
CFOpaqueArray* CopyArray(CFArrayRef array, bool isMutable) {
  auto* copy = new CFOpaqueArray(&array->callBacks, isMutable);
  copy->values.reserve(array->values.size());
  for (const void* value : array->values) {
    copy->values.push_back(copy->Retain(value));
  }
  return copy;
}

}  // namespace

CFTypeID CFArrayGetTypeID() { return cfimpl::kTypeArray; }

// The allocator is ignored. A negative count, or null values with a positive count, gives null; a
// count of zero with null values gives an empty array.
CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks) {
  if (numValues < 0 || (values == nullptr && numValues > 0)) {
    return nullptr;
  }
  auto* array = new CFOpaqueArray(callBacks, false);
  array->values.reserve(size_t(numValues));
  for (CFIndex i = 0; i < numValues; ++i) {
    array->values.push_back(array->Retain(values[i]));
  }
  return array;
}

// An immutable source cannot change, so it is shared by one more reference instead of copied; a
// mutable source becomes a new immutable array.
CFArrayRef CFArrayCreateCopy(CFAllocatorRef, CFArrayRef array) {
  if (array == nullptr) {
    return nullptr;
  }
  if (!array->isMutable) {
    return static_cast<CFArrayRef>(CFRetain(array));
  }
  return CopyArray(array, false);
}

// The capacity hint is ignored; the array grows as needed.
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks* callBacks) {
  return new CFOpaqueArray(callBacks, true);
}

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef, CFIndex, CFArrayRef array) {
  return array == nullptr ? nullptr : CopyArray(array, true);
}

CFIndex CFArrayGetCount(CFArrayRef array) {
  return array == nullptr ? 0 : CFIndex(array->values.size());
}

// A null array or out-of-range index gives null, which cannot be told apart from a stored null.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
  if (array == nullptr || index < 0 || size_t(index) >= array->values.size()) {
    return nullptr;
  }
  return array->values[size_t(index)];
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
  if (CFOpaqueArray* target = MutableArray(array)) {
    target->values.push_back(target->Retain(value));
  }
}

// An index equal to the count appends: with 3 values, index 3 adds at the end, while index 4 is
// ignored.
void CFArrayInsertValueAtIndex(CFMutableArrayRef array, CFIndex index, const void* value) {
  CFOpaqueArray* target = MutableArray(array);
  if (target == nullptr || index < 0 || size_t(index) > target->values.size()) {
    return;
  }
  target->values.insert(target->values.begin() + index, target->Retain(value));
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex index) {
  CFOpaqueArray* target = MutableArray(array);
  if (target == nullptr || index < 0 || size_t(index) >= target->values.size()) {
    return;
  }
  // The value is taken before erase and released after, so the array no longer holds it when the
  // release callback runs.
  const void* value = target->values[size_t(index)];
  target->values.erase(target->values.begin() + index);
  target->Release(value);
}

void CFArrayRemoveAllValues(CFMutableArrayRef array) {
  CFOpaqueArray* target = MutableArray(array);
  if (target == nullptr) {
    return;
  }
  // Swapping the elements out empties the array before any release runs, so release callbacks see
  // an empty array.
  std::vector<const void*> values;
  values.swap(target->values);
  for (const void* value : values) {
    target->Release(value);
  }
}

// ---------------------------------------------------------------------------------------
// Dictionaries

struct CFOpaqueDictionary final : CFOpaqueObject {
  // Hashes with the key callbacks' hash, or by address when there is none. It points at the
  // dictionary's own copy of the callbacks.
  struct KeyHash {
    const CFDictionaryKeyCallBacks* callBacks;
    size_t operator()(const void* key) const {
      return callBacks->hash == nullptr ? std::hash<const void*>()(key) : callBacks->hash(key);
    }
  };

  struct KeyEqual {
    const CFDictionaryKeyCallBacks* callBacks;
    bool operator()(const void* a, const void* b) const {
      return callBacks->equal == nullptr ? a == b : bool(callBacks->equal(a, b));
    }
  };

  // entries is declared after keyCallBacks, so it is built last and its functors point at the
  // already-copied callbacks inside this object; reordering the member declarations would break
  // this.
  CFOpaqueDictionary(const CFDictionaryKeyCallBacks* keyCallBacks,
                     const CFDictionaryValueCallBacks* valueCallBacks, bool isMutable)
      : CFOpaqueObject(cfimpl::kTypeDictionary, false),
        keyCallBacks(keyCallBacks == nullptr ? CFDictionaryKeyCallBacks{} : *keyCallBacks),
        valueCallBacks(valueCallBacks == nullptr ? CFDictionaryValueCallBacks{} : *valueCallBacks),
        isMutable(isMutable),
        entries(0, KeyHash{&this->keyCallBacks}, KeyEqual{&this->keyCallBacks}) {}
  ~CFOpaqueDictionary() override {
    for (const auto& [key, value] : entries) {
      ReleaseKey(key);
      ReleaseValue(value);
    }
  }

  const void* RetainKey(const void* key) const {
    return keyCallBacks.retain == nullptr ? key : keyCallBacks.retain(nullptr, key);
  }
  void ReleaseKey(const void* key) const {
    if (keyCallBacks.release != nullptr) {
      keyCallBacks.release(nullptr, key);
    }
  }
  const void* RetainValue(const void* value) const {
    return valueCallBacks.retain == nullptr ? value : valueCallBacks.retain(nullptr, value);
  }
  void ReleaseValue(const void* value) const {
    if (valueCallBacks.release != nullptr) {
      valueCallBacks.release(nullptr, value);
    }
  }

  // For a key already present, the stored key is kept and the key passed in is not retained. The
  // new value is retained before the old one is released, so setting the same value again never
  // drops it to zero in between. A new key is retained together with its value.
  void Set(const void* key, const void* value) {
    auto found = entries.find(key);
    if (found != entries.end()) {
      const void* old = found->second;
      found->second = RetainValue(value);
      ReleaseValue(old);
      return;
    }
    entries.emplace(RetainKey(key), RetainValue(value));
  }

  // Looks up each key with the other dictionary's hash and equality, then compares values with
  // this dictionary's value callback, or by address without one.
  bool Equals(const CFOpaqueObject& other) const override {
    const auto& that = static_cast<const CFOpaqueDictionary&>(other);
    if (entries.size() != that.entries.size()) {
      return false;
    }
    for (const auto& [key, value] : entries) {
      auto found = that.entries.find(key);
      if (found == that.entries.end()) {
        return false;
      }
      bool same = valueCallBacks.equal == nullptr ? value == found->second
                                                  : bool(valueCallBacks.equal(value, found->second));
      if (!same) {
        return false;
      }
    }
    return true;
  }
  CFHashCode Hash() const override { return entries.size(); }
  // Lines are sorted as text because unordered_map iteration order is unspecified; this gives
  // dictionaries with the same entries the same description whatever the insertion order.
  std::string Describe(bool) const override {
    std::vector<std::string> lines;
    for (const auto& [key, value] : entries) {
      lines.push_back(DescribeWith(keyCallBacks.copyDescription, key) + " : " +
                      DescribeWith(valueCallBacks.copyDescription, value));
    }
    std::sort(lines.begin(), lines.end());
    std::string text = "<CFDictionary>{count = " + std::to_string(entries.size()) + ", entries =>";
    for (const std::string& line : lines) {
      text += '\n';
      text += cfimpl::Indent(line);
    }
    return text + "\n}";
  }

  const CFDictionaryKeyCallBacks keyCallBacks;
  const CFDictionaryValueCallBacks valueCallBacks;
  const bool isMutable;
  std::unordered_map<const void*, const void*, KeyHash, KeyEqual> entries;
};

CFTypeID CFDictionaryGetTypeID() { return cfimpl::kTypeDictionary; }

// Pairs go through Set in order, so a duplicate key keeps its first key object and its last value:
// keys {k, k} with values {1, 2} give one entry, k : 2.
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
  if (numValues < 0 || ((keys == nullptr || values == nullptr) && numValues > 0)) {
    return nullptr;
  }
  auto* dict = new CFOpaqueDictionary(keyCallBacks, valueCallBacks, false);
  for (CFIndex i = 0; i < numValues; ++i) {
    dict->Set(keys[i], values[i]);
  }
  return dict;
}

// The capacity hint is ignored.
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
  return new CFOpaqueDictionary(keyCallBacks, valueCallBacks, true);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict) {
  return dict == nullptr ? 0 : CFIndex(dict->entries.size());
}

// value may be null for a presence test. It is written only on a hit, so a miss leaves it
// untouched.
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value) {
  if (dict == nullptr) {
    return false;
  }
  auto found = dict->entries.find(key);
  if (found == dict->entries.end()) {
    return false;
  }
  if (value != nullptr) {
    *value = found->second;
  }
  return true;
}

// Gives null for a miss, so a stored null value looks the same as a missing key here.
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key) {
  const void* value = nullptr;
  return CFDictionaryGetValueIfPresent(dict, key, &value) ? value : nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key) {
  return CFDictionaryGetValueIfPresent(dict, key, nullptr);
}

// Each non-null array needs room for CFDictionaryGetCount entries. keys[i] and values[i] come from
// the same entry, in the map's unspecified order.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values) {
  if (dict == nullptr) {
    return;
  }
  size_t i = 0;
  for (const auto& [key, value] : dict->entries) {
    if (keys != nullptr) {
      keys[i] = key;
    }
    if (values != nullptr) {
      values[i] = value;
    }
    ++i;
  }
}

// Ignored for a null or immutable dictionary.
void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
  if (dict != nullptr && dict->isMutable) {
    dict->Set(key, value);
  }
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key) {
  if (dict == nullptr || !dict->isMutable) {
    return;
  }
  auto found = dict->entries.find(key);
  if (found == dict->entries.end()) {
    return;
  }
  // The stored key and value are read before erase invalidates the iterator. The stored key, not
  // the one passed in, is released, because it is the one that was retained.
  const void* oldKey = found->first;
  const void* oldValue = found->second;
  dict->entries.erase(found);
  dict->ReleaseKey(oldKey);
  dict->ReleaseValue(oldValue);
}
