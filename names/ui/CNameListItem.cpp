/*
 * Routes row allocation and release through the shared pool of CNameListItem blocks.
 */
#include "names/ui/CNameListItem.h"

#include "ui/TItemPool.h"

void* CNameListItem::operator new(std::size_t inSize) {
  return TPooledItem<CNameListItem>::New(inSize);
}

void CNameListItem::operator delete(void* inItem, std::size_t inSize) noexcept {
  TPooledItem<CNameListItem>::Delete(inItem, inSize);
}
