// Data, numbers and booleans.
#include "platform/corefoundation/CFInternal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

// ---------------------------------------------------------------------------------------
// Data

struct CFOpaqueData final : CFOpaqueObject {
  // Takes the bytes by value, so the object owns its own copy.
  explicit CFOpaqueData(std::vector<UInt8> bytes)
      : CFOpaqueObject(cfimpl::kTypeData, false), bytes(std::move(bytes)) {}

  bool Equals(const CFOpaqueObject& other) const override {
    return bytes == static_cast<const CFOpaqueData&>(other).bytes;
  }
  CFHashCode Hash() const override {
    // Runs FNV-1a over every byte, in line with Equals, which compares the whole byte vectors.
    CFHashCode h = 14695981039346656037ull;  // FNV-1a
    for (UInt8 b : bytes) {
      h = (h ^ b) * 1099511628211ull;
    }
    return h;
  }
  std::string Describe(bool) const override {
    constexpr size_t kShown = 32;
    std::string text = "<CFData>{length = " + std::to_string(bytes.size()) + ", bytes = 0x";
    static const char kHex[] = "0123456789abcdef";
    // Shows at most the first 32 bytes as lowercase hex, adding "..." when more follow.
    for (size_t i = 0; i < bytes.size() && i < kShown; ++i) {
      text += kHex[bytes[i] >> 4];
      text += kHex[bytes[i] & 0x0F];
    }
    if (bytes.size() > kShown) {
      text += "...";
    }
    return text + "}";
  }

  const std::vector<UInt8> bytes;
};

CFTypeID CFDataGetTypeID() { return cfimpl::kTypeData; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
  if (length < 0 || (bytes == nullptr && length > 0)) {
    return nullptr;
  }
  // A zero length builds an empty vector, so no range is formed from a null pointer.
  return new CFOpaqueData(length == 0 ? std::vector<UInt8>() : std::vector<UInt8>(bytes, bytes + length));
}

CFIndex CFDataGetLength(CFDataRef data) { return data == nullptr ? 0 : CFIndex(data->bytes.size()); }

const UInt8* CFDataGetBytePtr(CFDataRef data) { return data == nullptr ? nullptr : data->bytes.data(); }

// ---------------------------------------------------------------------------------------
// Numbers: an integer of up to 64 bits or a double, with the type it was made as

namespace {

// The fixed-size type behind each C type name.
CFNumberType Canonical(CFNumberType type) {
  switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
      return kCFNumberSInt8Type;
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
      return kCFNumberSInt16Type;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
      return kCFNumberSInt32Type;
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
    case kCFNumberLongType:
    case kCFNumberCFIndexType:
      static_assert(sizeof(long) == 8 && sizeof(CFIndex) == 8);
      // The assertion ensures at compile time that long and CFIndex are 64 bits wide, so mapping
      // both to SInt64 loses nothing.
      return kCFNumberSInt64Type;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
      return kCFNumberFloat32Type;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
      return kCFNumberFloat64Type;
  }
  // Unknown types map to 0, which CFNumberCreate and CFNumberGetValue treat as a rejection.
  return CFNumberType(0);
}

bool IsFloat(CFNumberType canonical) {
  return canonical == kCFNumberFloat32Type || canonical == kCFNumberFloat64Type;
}

const char* TypeName(CFNumberType canonical) {
  switch (canonical) {
    case kCFNumberSInt8Type: return "kCFNumberSInt8Type";
    case kCFNumberSInt16Type: return "kCFNumberSInt16Type";
    case kCFNumberSInt32Type: return "kCFNumberSInt32Type";
    case kCFNumberFloat32Type: return "kCFNumberFloat32Type";
    case kCFNumberFloat64Type: return "kCFNumberFloat64Type";
    // Every canonical value not listed above is named as SInt64.
    default: return "kCFNumberSInt64Type";
  }
}

// True when the integer survives a trip through double.
bool IntegerFitsDouble(SInt64 value) {
  double d = double(value);
  // The range test must come first: values near 2^63 round up to 9223372036854775808.0, which
  // SInt64 cannot hold, so converting it back would be undefined. Below that, the round trip
  // detects lost bits: 2^53 + 1 comes back as 2^53 and fails.
  return d < 9223372036854775808.0 && SInt64(d) == value;
}

template <class T>
bool StoreInteger(bool isFloat, SInt64 integer, double real, void* out) {
  constexpr SInt64 lo = std::numeric_limits<T>::min();
  constexpr SInt64 hi = std::numeric_limits<T>::max();
  T result;
  bool exact;
  if (isFloat) {
    // NaN has no integer value, so 0 is stored and reported inexact.
    if (std::isnan(real)) {
      result = 0;
      exact = false;
    } else if (real <= double(lo)) {
      result = T(lo);
      exact = real == double(lo);
    } else if (real >= double(hi)) {
      result = T(hi);
      exact = sizeof(T) < sizeof(SInt64) && real == double(hi);  // 2^63 - 1 has no double
    } else {
      // Within range, the fraction is dropped toward zero and the loss is reported: 3.7 gives 3
      // and false, and -3.7 gives -3 and false.
      double whole = std::trunc(real);
      result = T(whole);
      exact = whole == real;
    }
  } else {
    result = T(integer);  // wraps modulo 2^n, as the original did
    // An integer source is exact only when it lies within the target's range.
    exact = integer >= lo && integer <= hi;
  }
  std::memcpy(out, &result, sizeof result);
  return exact;
}

template <class T>
bool StoreReal(bool isFloat, SInt64 integer, double real, void* out) {
  double value = isFloat ? real : double(integer);
  // A float source counts as exact here; an integer source is exact only if it survives the round
  // trip through double.
  bool exact = isFloat || IntegerFitsDouble(integer);
  T result;
  if constexpr (sizeof(T) == sizeof(float)) {
    // A finite double beyond float's range becomes a signed infinity and is reported inexact,
    // instead of going through an out-of-range conversion.
    if (std::isfinite(value) && std::fabs(value) > double(std::numeric_limits<float>::max())) {
      result = value > 0 ? std::numeric_limits<float>::infinity()
                         : -std::numeric_limits<float>::infinity();
      exact = false;
    } else {
      result = float(value);
      // The result is exact only when the float converts back to the same double. NaN never
      // compares equal to itself, so it is tested separately.
      exact = exact && (double(result) == value || std::isnan(value));
    }
  } else {
    // A double target takes the value as it stands, with exactness already decided above.
    result = value;
  }
  std::memcpy(out, &result, sizeof result);
  return exact;
}

}  // namespace

struct CFOpaqueNumber final : CFOpaqueObject {
  CFOpaqueNumber(CFNumberType type, SInt64 integer, double real)
      : CFOpaqueObject(cfimpl::kTypeNumber, false), type(type), integer(integer), real(real) {}

  bool isFloat() const { return IsFloat(type); }

  bool Equals(const CFOpaqueObject& other) const override {
    const auto& that = static_cast<const CFOpaqueNumber&>(other);
    // Two integers compare exactly. Otherwise both sides are compared as doubles, so integer 2
    // equals float 2.0.
    if (!isFloat() && !that.isFloat()) {
      return integer == that.integer;
    }
    double a = isFloat() ? real : double(integer);
    double b = that.isFloat() ? that.real : double(that.integer);
    return a == b;
  }
  CFHashCode Hash() const override {
    if (!isFloat()) {
      return CFHashCode(integer);
    }
    // Whole doubles below 9.2e18 in magnitude hash as that integer, so values Equals matches
    // across types, such as 2 and 2.0, also hash alike. The bound stays below 2^63, so the
    // conversion is defined.
    if (std::trunc(real) == real && std::fabs(real) < 9.2e18) {
      return CFHashCode(SInt64(real));
    }
    return std::hash<double>()(real);
  }
  std::string Describe(bool) const override {
    char value[64];
    if (isFloat()) {
      // Seventeen significant digits are enough for any double to read back as the same value.
      std::snprintf(value, sizeof value, "%+.17g", real);
    } else {
      std::snprintf(value, sizeof value, "%+lld", static_cast<long long>(integer));
    }
    return std::string("<CFNumber>{value = ") + value + ", type = " + TypeName(type) + "}";
  }

  // Stored in canonical form, so a number created as kCFNumberIntType reports kCFNumberSInt32Type.
  const CFNumberType type;  // canonical
  const SInt64 integer;     // the value when the type is an integer type
  const double real;        // the value when the type is a floating-point type
};

CFTypeID CFNumberGetTypeID() { return cfimpl::kTypeNumber; }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr) {
  CFNumberType canonical = Canonical(type);
  if (valuePtr == nullptr || canonical == 0) {
    return nullptr;
  }
  SInt64 integer = 0;
  double real = 0;
  // Copies with memcpy, so valuePtr needs no particular alignment. The number of bytes read is the
  // size of the canonical type.
  auto load = [valuePtr](auto& value) { std::memcpy(&value, valuePtr, sizeof value); };
  switch (canonical) {
    case kCFNumberSInt8Type: { SInt8 v; load(v); integer = v; break; }
    case kCFNumberSInt16Type: { SInt16 v; load(v); integer = v; break; }
    case kCFNumberSInt32Type: { SInt32 v; load(v); integer = v; break; }
    case kCFNumberSInt64Type: { SInt64 v; load(v); integer = v; break; }
    // A float widens to double without loss.
    case kCFNumberFloat32Type: { float v; load(v); real = v; break; }
    default: { double v; load(v); real = v; break; }
  }
  return new CFOpaqueNumber(canonical, integer, real);
}

CFNumberType CFNumberGetType(CFNumberRef number) {
  return number == nullptr ? CFNumberType(0) : number->type;
}

Boolean CFNumberIsFloatType(CFNumberRef number) { return number != nullptr && number->isFloat(); }

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr) {
  CFNumberType canonical = Canonical(type);
  if (number == nullptr || valuePtr == nullptr || canonical == 0) {
    return false;
  }
  bool f = number->isFloat();
  // The value is written even when the result is false; the return value only says whether the
  // conversion was exact.
  switch (canonical) {
    case kCFNumberSInt8Type: return StoreInteger<SInt8>(f, number->integer, number->real, valuePtr);
    case kCFNumberSInt16Type: return StoreInteger<SInt16>(f, number->integer, number->real, valuePtr);
    case kCFNumberSInt32Type: return StoreInteger<SInt32>(f, number->integer, number->real, valuePtr);
    case kCFNumberSInt64Type: return StoreInteger<SInt64>(f, number->integer, number->real, valuePtr);
    case kCFNumberFloat32Type: return StoreReal<float>(f, number->integer, number->real, valuePtr);
    default: return StoreReal<double>(f, number->integer, number->real, valuePtr);
  }
}

// ---------------------------------------------------------------------------------------
// Booleans: two constants

struct CFOpaqueBoolean final : CFOpaqueObject {
  // Constexpr-constructed and immortal, so the two constants are ready during constant
  // initialization, before any dynamic initializer runs.
  constexpr explicit CFOpaqueBoolean(bool value) : CFOpaqueObject(cfimpl::kTypeBoolean, true), value(value) {}
  CFHashCode Hash() const override { return value ? 1 : 0; }
  std::string Describe(bool) const override {
    return value ? "<CFBoolean>{value = true}" : "<CFBoolean>{value = false}";
  }
  const bool value;
};

namespace {
// Constant-initialized, so they are usable from any static initializer.
constinit const CFOpaqueBoolean gTrue(true);
constinit const CFOpaqueBoolean gFalse(false);
}  // namespace

const CFBooleanRef kCFBooleanTrue = &gTrue;
const CFBooleanRef kCFBooleanFalse = &gFalse;

CFTypeID CFBooleanGetTypeID() { return cfimpl::kTypeBoolean; }

// A null argument reads as false.
Boolean CFBooleanGetValue(CFBooleanRef boolean) { return boolean != nullptr && boolean->value; }
