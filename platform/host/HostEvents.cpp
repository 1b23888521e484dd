/*
 * Translates between Qt keys and modifiers and Mac-style key codes, character codes and modifier
 * bits, and keeps the process's input state. That state is a FIFO queue of HostEvents plus the
 * last mouse position, button, modifiers and a key map, each updated by the Note functions as
 * events arrive. Producers add events with QueueEvent or PostEvent; the consumer pops them with
 * NextEvent or looks at and removes them by index, and ForgetWindowEvents drops every queued event
 * of one window.
 */
#include "platform/host/HostEvents.h"

#include <QString>

#include <cstring>
#include <deque>

#include "platform/host/HostQt.h"
#include "platform/toolbox/TextUtils.h"

namespace host {

namespace {

std::deque<HostEvent> gQueue;
bool gButtonDown = false;
HostPoint gMouse;
std::uint16_t gModifiers = 0;
// One bit per key code: code k is bit k % 8 of byte k / 8, so Shift's 0x38 is bit 0 of byte 7.
std::uint8_t gKeys[16] = {};

// The modifier keys' codes, set in the key map alongside ordinary keys.
enum : std::uint8_t {
  kKeyCommand = 0x37,
  kKeyShift = 0x38,
  kKeyCapsLock = 0x39,
  kKeyOption = 0x3A,
  kKeyControl = 0x3B,
};

struct SpecialKey {
  int qtKey;
  std::uint8_t keyCode;
  std::uint8_t charCode;
};

// Searched in order, so the first entry for a Qt key wins: Backtab reports Tab and Insert reports
// Help. Function keys carry character code 0x10 and modifier keys 0, which QtKeyFor treats as
// wildcards.
constexpr SpecialKey kSpecialKeys[] = {
    {Qt::Key_Return, kKeyReturn, 0x0D},   {Qt::Key_Enter, kKeyEnter, 0x03},
    {Qt::Key_Tab, kKeyTab, 0x09},         {Qt::Key_Backtab, kKeyTab, 0x09},
    {Qt::Key_Backspace, kKeyDelete, 0x08}, {Qt::Key_Delete, kKeyForwardDelete, 0x7F},
    {Qt::Key_Escape, kKeyEscape, 0x1B},   {Qt::Key_Left, kKeyLeft, 0x1C},
    {Qt::Key_Right, kKeyRight, 0x1D},     {Qt::Key_Up, kKeyUp, 0x1E},
    {Qt::Key_Down, kKeyDown, 0x1F},       {Qt::Key_Home, kKeyHome, 0x01},
    {Qt::Key_End, kKeyEnd, 0x04},         {Qt::Key_PageUp, kKeyPageUp, 0x0B},
    {Qt::Key_PageDown, kKeyPageDown, 0x0C}, {Qt::Key_Help, kKeyHelp, 0x05},
    {Qt::Key_Insert, kKeyHelp, 0x05},     {Qt::Key_Space, kKeySpace, 0x20},
    {Qt::Key_F1, 0x7A, 0x10},  {Qt::Key_F2, 0x78, 0x10},  {Qt::Key_F3, 0x63, 0x10},
    {Qt::Key_F4, 0x76, 0x10},  {Qt::Key_F5, 0x60, 0x10},  {Qt::Key_F6, 0x61, 0x10},
    {Qt::Key_F7, 0x62, 0x10},  {Qt::Key_F8, 0x64, 0x10},  {Qt::Key_F9, 0x65, 0x10},
    {Qt::Key_F10, 0x6D, 0x10}, {Qt::Key_F11, 0x67, 0x10}, {Qt::Key_F12, 0x6F, 0x10},
    {Qt::Key_Control, kKeyCommand, 0}, {Qt::Key_Shift, kKeyShift, 0},
    {Qt::Key_CapsLock, kKeyCapsLock, 0}, {Qt::Key_Alt, kKeyOption, 0},
    {Qt::Key_Meta, kKeyControl, 0},
};

// Key codes of the US keyboard, by the unshifted character on the key.
struct CharKey {
  char ch;
  char shifted;
  std::uint8_t keyCode;
};

constexpr CharKey kCharKeys[] = {
    {'a', 'A', 0x00}, {'s', 'S', 0x01}, {'d', 'D', 0x02}, {'f', 'F', 0x03}, {'h', 'H', 0x04},
    {'g', 'G', 0x05}, {'z', 'Z', 0x06}, {'x', 'X', 0x07}, {'c', 'C', 0x08}, {'v', 'V', 0x09},
    {'b', 'B', 0x0B}, {'q', 'Q', 0x0C}, {'w', 'W', 0x0D}, {'e', 'E', 0x0E}, {'r', 'R', 0x0F},
    {'y', 'Y', 0x10}, {'t', 'T', 0x11}, {'1', '!', 0x12}, {'2', '@', 0x13}, {'3', '#', 0x14},
    {'4', '$', 0x15}, {'6', '^', 0x16}, {'5', '%', 0x17}, {'=', '+', 0x18}, {'9', '(', 0x19},
    {'7', '&', 0x1A}, {'-', '_', 0x1B}, {'8', '*', 0x1C}, {'0', ')', 0x1D}, {']', '}', 0x1E},
    {'o', 'O', 0x1F}, {'u', 'U', 0x20}, {'[', '{', 0x21}, {'i', 'I', 0x22}, {'p', 'P', 0x23},
    {'l', 'L', 0x25}, {'j', 'J', 0x26}, {'\'', '"', 0x27}, {'k', 'K', 0x28}, {';', ':', 0x29},
    {'\\', '|', 0x2A}, {',', '<', 0x2B}, {'/', '?', 0x2C}, {'n', 'N', 0x2D}, {'m', 'M', 0x2E},
    {'.', '>', 0x2F}, {'`', '~', 0x32},
};

// Either the plain or the shifted character matches, so '!' finds the key of '1'.
const CharKey* FindCharKey(char32_t c) {
  for (const CharKey& k : kCharKeys) {
    if (char32_t(static_cast<unsigned char>(k.ch)) == c || char32_t(static_cast<unsigned char>(k.shifted)) == c) return &k;
  }
  return nullptr;
}

void SetKeyBit(std::uint8_t keyCode, bool down) {
  std::uint8_t& byte = gKeys[keyCode / 8];
  const std::uint8_t bit = std::uint8_t(1u << (keyCode % 8));
  byte = down ? std::uint8_t(byte | bit) : std::uint8_t(byte & ~bit);
}

}  // namespace

// The button bit is set while the button is up. Qt's Control maps to Command and its Meta to
// Control, the same pairing QtModifiers reverses.
std::uint16_t MacModifiers(Qt::KeyboardModifiers mods, bool buttonDown) {
  std::uint16_t m = buttonDown ? 0 : kModButtonState;
  if (mods & Qt::ControlModifier) m |= kModCmd;
  if (mods & Qt::ShiftModifier) m |= kModShift;
  if (mods & Qt::AltModifier) m |= kModOption;
  if (mods & Qt::MetaModifier) m |= kModControl;
  return m;
}

Qt::KeyboardModifiers QtModifiers(std::uint16_t mac) {
  Qt::KeyboardModifiers mods;
  if (mac & kModCmd) mods |= Qt::ControlModifier;
  if (mac & kModShift) mods |= Qt::ShiftModifier;
  if (mac & kModOption) mods |= Qt::AltModifier;
  if (mac & kModControl) mods |= Qt::MetaModifier;
  return mods;
}

// Special keys are matched first; otherwise the character comes from the text when it is
// printable, else from the Qt key, which Qt names in capitals and so is lowered unless Shift is
// held. Command-C, reported with a control character as text, thus gives 'c' and that key's code.
MacKey TranslateKey(int qtKey, const QString& text, Qt::KeyboardModifiers mods) {
  for (const SpecialKey& k : kSpecialKeys) {
    if (k.qtKey == qtKey) return MacKey{k.keyCode, k.charCode};
  }
  MacKey key;
  // With Command held Qt reports a control character; the key itself gives the letter.
  char32_t c = 0;
  if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F) {
    c = text.toUcs4().value(0);
  } else if (qtKey >= 0x20 && qtKey < 0x7F) {
    c = char32_t(qtKey);
    if (c >= 'A' && c <= 'Z' && !(mods & Qt::ShiftModifier)) c = c - 'A' + 'a';
  }
  if (c != 0) {
    const int mac = UnicodeToMacRoman(c);
    // A character Mac Roman lacks becomes '?'.
    key.charCode = mac >= 0 ? std::uint8_t(mac) : std::uint8_t('?');
    char32_t lower = c;
    if (lower >= 'A' && lower <= 'Z') lower = lower - 'A' + 'a';
    // The key code comes from the character's key on the US table, else from the Qt key, which
    // still names the key when a modifier produced some other character.
    if (const CharKey* k = FindCharKey(lower)) key.keyCode = k->keyCode;
    else if (qtKey >= 0x20 && qtKey < 0x7F) {
      char32_t base = char32_t(qtKey);
      if (base >= 'A' && base <= 'Z') base = base - 'A' + 'a';
      if (const CharKey* kb = FindCharKey(base)) key.keyCode = kb->keyCode;
    }
  }
  return key;
}

// A special entry matches on key code and character code, or on key code alone for function and
// modifier keys; text is set from its character code unless that is below 0x08 or the function-key
// code. Otherwise the text is the character and the Qt key comes from the key code's unshifted
// character, letters mapping onto Key_A upward.
int QtKeyFor(std::uint8_t keyCode, std::uint8_t charCode, QString* text) {
  text->clear();
  for (const SpecialKey& k : kSpecialKeys) {
    if (k.keyCode == keyCode && (k.charCode == charCode || k.charCode == 0x10 || k.charCode == 0)) {
      if (k.charCode >= 0x08 && k.charCode != 0x10) *text = QString(QChar(char16_t(k.charCode)));
      return k.qtKey;
    }
  }
  const char16_t u = MacRomanToUnicode(charCode);
  *text = QString(QChar(u));
  for (const CharKey& k : kCharKeys) {
    if (k.keyCode != keyCode) continue;
    const char base = k.ch;
    if (base >= 'a' && base <= 'z') return Qt::Key_A + (base - 'a');
    return int(static_cast<unsigned char>(base));
  }
  if (u >= 'a' && u <= 'z') return Qt::Key_A + (u - 'a');
  return int(u);
}

void QueueEvent(const HostEvent& event) { gQueue.push_back(event); }

void NoteMouse(HostPoint global, bool buttonDown) {
  gMouse = global;
  gButtonDown = buttonDown;
}

void NoteModifiers(Qt::KeyboardModifiers mods) {
  // The button bit is left out here and added back by CurrentModifiers from gButtonDown when
  // asked, so a later NoteMouse alone keeps it right. Caps Lock is not noted here.
  gModifiers = MacModifiers(mods, gButtonDown) & std::uint16_t(~kModButtonState);
  SetKeyBit(kKeyCommand, (mods & Qt::ControlModifier) != 0);
  SetKeyBit(kKeyShift, (mods & Qt::ShiftModifier) != 0);
  SetKeyBit(kKeyOption, (mods & Qt::AltModifier) != 0);
  SetKeyBit(kKeyControl, (mods & Qt::MetaModifier) != 0);
}

void NoteKey(std::uint8_t keyCode, bool down) { SetKeyBit(keyCode, down); }

void ForgetWindowEvents(HostWindow* window) {
  for (auto it = gQueue.begin(); it != gQueue.end();) {
    if (it->window == window) it = gQueue.erase(it);
    else ++it;
  }
}

bool NextEvent(HostEvent& out) {
  if (gQueue.empty()) return false;
  out = gQueue.front();
  gQueue.pop_front();
  return true;
}

std::size_t PendingEventCount() { return gQueue.size(); }
// at() throws for an index past the end, whereas RemovePendingEvent ignores one.
const HostEvent& PendingEventAt(std::size_t index) { return gQueue.at(index); }

void RemovePendingEvent(std::size_t index) {
  if (index < gQueue.size()) gQueue.erase(gQueue.begin() + std::ptrdiff_t(index));
}

void PostEvent(const HostEvent& event) { gQueue.push_back(event); }
void FlushPendingEvents() { gQueue.clear(); }

bool IsMouseButtonDown() { return gButtonDown; }
HostPoint MousePosition() { return gMouse; }

// Adds the button bit from the button's current state to the modifiers last noted.
std::uint16_t CurrentModifiers() {
  return std::uint16_t(gModifiers | (gButtonDown ? 0 : kModButtonState));
}

// keys must have room for all 16 bytes of the key map.
void KeysDown(std::uint8_t keys[16]) { std::memcpy(keys, gKeys, sizeof gKeys); }

}  // namespace host
