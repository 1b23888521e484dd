/*
 * Translates key codes with one fixed US layout. A table of plain and shifted characters is
 * expanded at compile time into two 128-entry arrays. GetScriptManagerVariable(smKCHRCache) hands
 * out the address of that layout, and KeyTranslate accepts only that address. It indexes the
 * arrays with the key bits, applies shift and caps lock from the modifier byte, and returns the
 * character; a key code missing from the table yields 0.
 */
#include "platform/hitoolbox/KeyTranslate.h"

#include <array>

#include "platform/hitoolbox/Events.h"

namespace {

// Both arrays are indexed by key code 0-127; a code absent from kUSKeys stays 0.
struct KeyboardLayout {
  std::array<UInt8, 128> plain{};
  std::array<UInt8, 128> shifted{};
};

struct KeyEntry {
  UInt8 keyCode;
  UInt8 plain;
  UInt8 shifted;
};

// The US keyboard, by key code. Keys without a shifted form repeat the plain one.
constexpr KeyEntry kUSKeys[] = {
    {0x00, 'a', 'A'},  {0x01, 's', 'S'},  {0x02, 'd', 'D'},   {0x03, 'f', 'F'},   {0x04, 'h', 'H'},
    {0x05, 'g', 'G'},  {0x06, 'z', 'Z'},  {0x07, 'x', 'X'},   {0x08, 'c', 'C'},   {0x09, 'v', 'V'},
    {0x0B, 'b', 'B'},  {0x0C, 'q', 'Q'},  {0x0D, 'w', 'W'},   {0x0E, 'e', 'E'},   {0x0F, 'r', 'R'},
    {0x10, 'y', 'Y'},  {0x11, 't', 'T'},  {0x12, '1', '!'},   {0x13, '2', '@'},   {0x14, '3', '#'},
    {0x15, '4', '$'},  {0x16, '6', '^'},  {0x17, '5', '%'},   {0x18, '=', '+'},   {0x19, '9', '('},
    {0x1A, '7', '&'},  {0x1B, '-', '_'},  {0x1C, '8', '*'},   {0x1D, '0', ')'},   {0x1E, ']', '}'},
    {0x1F, 'o', 'O'},  {0x20, 'u', 'U'},  {0x21, '[', '{'},   {0x22, 'i', 'I'},   {0x23, 'p', 'P'},
    {0x24, 0x0D, 0x0D}, {0x25, 'l', 'L'}, {0x26, 'j', 'J'},   {0x27, '\'', '"'},  {0x28, 'k', 'K'},
    {0x29, ';', ':'},  {0x2A, '\\', '|'}, {0x2B, ',', '<'},   {0x2C, '/', '?'},   {0x2D, 'n', 'N'},
    {0x2E, 'm', 'M'},  {0x2F, '.', '>'},  {0x30, 0x09, 0x09}, {0x31, ' ', ' '},   {0x32, '`', '~'},
    {0x33, 0x08, 0x08}, {0x35, 0x1B, 0x1B},
    // Keypad.
    {0x41, '.', '.'},  {0x43, '*', '*'},  {0x45, '+', '+'},   {0x47, 0x1B, 0x1B}, {0x4B, '/', '/'},
    {0x4C, 0x03, 0x03}, {0x4E, '-', '-'}, {0x51, '=', '='},   {0x52, '0', '0'},   {0x53, '1', '1'},
    {0x54, '2', '2'},  {0x55, '3', '3'},  {0x56, '4', '4'},   {0x57, '5', '5'},   {0x58, '6', '6'},
    {0x59, '7', '7'},  {0x5B, '8', '8'},  {0x5C, '9', '9'},
    // Function keys.
    {0x60, 0x10, 0x10}, {0x61, 0x10, 0x10}, {0x62, 0x10, 0x10}, {0x63, 0x10, 0x10}, {0x64, 0x10, 0x10},
    {0x65, 0x10, 0x10}, {0x67, 0x10, 0x10}, {0x6D, 0x10, 0x10}, {0x6F, 0x10, 0x10}, {0x76, 0x10, 0x10},
    {0x78, 0x10, 0x10}, {0x7A, 0x10, 0x10},
    // Help, navigation and forward delete.
    {0x72, 0x05, 0x05}, {0x73, 0x01, 0x01}, {0x74, 0x0B, 0x0B}, {0x75, 0x7F, 0x7F}, {0x77, 0x04, 0x04},
    {0x79, 0x0C, 0x0C}, {0x7B, 0x1C, 0x1C}, {0x7C, 0x1D, 0x1D}, {0x7D, 0x1F, 0x1F}, {0x7E, 0x1E, 0x1E},
};

// Every table code is below 128, so each entry fits; a later duplicate would overwrite an earlier
// one.
constexpr KeyboardLayout MakeLayout() {
  KeyboardLayout layout;
  for (const KeyEntry& k : kUSKeys) {
    layout.plain[k.keyCode] = k.plain;
    layout.shifted[k.keyCode] = k.shifted;
  }
  return layout;
}

constexpr KeyboardLayout kUSLayout = MakeLayout();

bool IsLetter(UInt8 c) { return c >= 'a' && c <= 'z'; }

}  // namespace

// The "cache" is just the layout's address, which KeyTranslate compares against; every other
// selector gives 0.
long GetScriptManagerVariable(short selector) {
  if (selector == smKCHRCache) return reinterpret_cast<long>(&kUSLayout);
  return 0;
}

// The state is always reset to 0, so no key ever starts a dead-key sequence. The keycode carries
// the key in bits 0-6 and modifiers in bits 8-15, and bit 7 is ignored.
UInt32 KeyTranslate(const void* transData, UInt16 keycode, UInt32* state) {
  if (state != nullptr) *state = 0;
  if (transData != &kUSLayout) return 0;
  const UInt8 key = UInt8(keycode & 0x7F);
  const UInt16 modifiers = UInt16(keycode & 0xFF00);
  UInt8 c = (modifiers & shiftKey) ? kUSLayout.shifted[key] : kUSLayout.plain[key];
  // Caps lock raises only lowercase letters: code 0x00 gives 'A', while code 0x12 stays '1'. With
  // shift also down, the shifted 'A' is left as it is.
  if ((modifiers & alphaLock) && IsLetter(c)) c = UInt8(c - 'a' + 'A');
  return c;
}
