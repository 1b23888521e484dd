/*
 * Fills and checks the resource fork of the preferences file. The constructor turns the bundle
 * identifier into a Pascal string and passes it, with the creator and file type, to InitPrefsFile.
 * BuildDefaultPrefsFile goes through kDefaultBlocks in order. It skips blocks the file already has
 * and copies the others from gAppResFile. VerifyPrefsFile only checks that the blocks in
 * kVerifiedBlocks are present. Both open the fork with StResourceFork for the length of the call,
 * and both use HasBlock to test for a block without loading its data.
 */
#include "app/CQuibPrefsFile.h"

#include <cstring>

#include "foundation/StResourceFile.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UResourceUtils.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/resources/Resources.h"

SInt16 gAppResFile = -1;

namespace {

log4cpp::Category& QuibPrefsFileLog() { return log4cpp::Category::getInstance("CQuibPrefsFile"); }

struct SDefaultBlock {
  ResType type;
  SInt16 id;
};

// In the order they are copied.
constexpr SDefaultBlock kDefaultBlocks[] = {
    {FOUR_CHAR_CODE("Pckt"), 130}, {FOUR_CHAR_CODE("Filt"), 128}, {FOUR_CHAR_CODE("Name"), 129},
    {FOUR_CHAR_CODE("Name"), 128}, {FOUR_CHAR_CODE("Grup"), 129}, {FOUR_CHAR_CODE("Grup"), 128},
    {FOUR_CHAR_CODE("Act "), 128}, {FOUR_CHAR_CODE("vers"), 1},
};

// Only these blocks decide verification: 'Pckt' 130, 'Name' 129, 'Grup' 129 and 'vers' 1 are
// copied when missing, but a file without them still verifies.
constexpr SDefaultBlock kVerifiedBlocks[] = {
    {FOUR_CHAR_CODE("Filt"), 128}, {FOUR_CHAR_CODE("Name"), 128},
    {FOUR_CHAR_CODE("Grup"), 128}, {FOUR_CHAR_CODE("Act "), 128},
};

// Spells the code high byte first: i = 0 shifts by 24 and i = 3 by 0, so FOUR_CHAR_CODE("Filt")
// gives "Filt".
std::string TypeText(ResType type) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) {
    text[size_t(i)] = char((type >> (24 - 8 * i)) & 0xFF);
  }
  return text;
}

// Whether the file holds the block, without loading it.
bool HasBlock(SInt16 refNum, ResType type, SInt16 id) {
  StResourceFile saved;
  UseResFile(refNum);
  // With loading off, Get1Resource returns a handle without reading the data, and it searches only
  // the current file, not the resource chain. Loading is turned back on before either return.
  SetResLoad(false);
  Handle block = Get1Resource(type, id);
  SetResLoad(true);
  if (block == nullptr) {
    return false;
  }
  ReleaseResource(block);
  return true;
}

}  // namespace

CQuibPrefsFile::CQuibPrefsFile() {
  Str255 name;
  // The length goes into the one-byte Pascal length, so the identifier must fit in 255 bytes.
  const size_t length = std::strlen(kBundleIdentifier);
  name[0] = UInt8(length);
  std::memcpy(name + 1, kBundleIdentifier, length);
  InitPrefsFile(name, kCreator, kFileType);
}

CQuibPrefsFile::~CQuibPrefsFile() = default;

OSErr CQuibPrefsFile::BuildDefaultPrefsFile() {
  QuibPrefsFileLog().debug("BuildDefaultPrefsFile");
  try {
    StResourceFork fork(this, fsRdWrPerm);
    const SInt16 prefsFile = GetResourceForkRefNum();
    for (const SDefaultBlock& block : kDefaultBlocks) {
      if (HasBlock(prefsFile, block.type, block.id)) {
        continue;  // the user's own block stays
      }
      // The value -1 means the application's file was never opened, and then every missing block
      // is only logged.
      if (gAppResFile == -1 || !HasBlock(gAppResFile, block.type, block.id)) {
        QuibPrefsFileLog().warn("BuildDefaultPrefsFile: the application has no default '" + TypeText(block.type) + "' " +
                   std::to_string(block.id));
        continue;
      }
      // The first failed copy throws out of the loop. The catch below keeps the blocks already
      // copied, and the function still returns noErr.
      ThrowIfOSErr_(CopyResource(block.type, block.id, gAppResFile, prefsFile));
    }
  } catch (...) {
    // Logged by the failure function; the blocks copied so far stay.
  }
  return noErr;
}

bool CQuibPrefsFile::VerifyPrefsFile() {
  QuibPrefsFileLog().debug("VerifyPrefsFile");
  try {
    StResourceFork fork(this, fsRdPerm);
    for (const SDefaultBlock& block : kVerifiedBlocks) {
      if (!HasBlock(GetResourceForkRefNum(), block.type, block.id)) {
        return false;
      }
    }
  } catch (...) {
    return false;
  }
  return true;
}
