/*
 * Keeps one process-wide progress maker in a function-local static. Install swaps it with
 * std::exchange, and Make calls it, returning null while the maker is empty.
 */
#include "packets/files/FileProgress.h"

#include <utility>

namespace {

UFileProgress::Maker& InstalledFileProgressMaker() {
  static UFileProgress::Maker maker;
  return maker;
}

}  // namespace

UFileProgress::Maker UFileProgress::Install(Maker maker) {
  return std::exchange(InstalledFileProgressMaker(), std::move(maker));
}

std::unique_ptr<IFileProgress> UFileProgress::Make(const unsigned char* caption, UInt32 min, UInt32 max) {
  const Maker& maker = InstalledFileProgressMaker();
  return maker ? maker(caption, min, max) : nullptr;
}
