/*
 * Keeps the server's list of registered items and relays resets and messages to them. Each relay,
 * and the destructor, walks a copy of the list, so an item that unregisters during the call does
 * not disturb the walk. An item joins in its constructor and leaves in its destructor, unless the
 * server's destructor has already made it forget the server.
 */
#include "stats/CGraphItemServer.h"

#include <vector>

#include "foundation/ULog4Cpp.h"

namespace {

// A copy of the list, so that items may leave while they are being told something.
std::vector<CGraphableItem*> Snapshot(const CArrayEx& items) {
  std::vector<CGraphableItem*> copy(items.GetCount());
  for (UInt32 i = 0; i < items.GetCount(); ++i) {
    items.GetItem(SInt32(i), &copy[i]);
  }
  return copy;
}

}  // namespace

// The array stores the item pointers themselves, one pointer-sized element each; lookups compare
// pointer values.
CGraphItemServer::CGraphItemServer() : m_ClientItems(sizeof(CGraphableItem*), nullptr, false) {}

CGraphItemServer::~CGraphItemServer() {
  // Each item forgets the server here, so its own destructor later does not call RemoveClientItem
  // on a server that is gone.
  for (CGraphableItem* item : Snapshot(m_ClientItems)) {
    item->ServerDisconnected();
  }
  m_ClientItems.RemoveAllItems();
}

void CGraphItemServer::AddClientItem(CGraphableItem* inItem) {
  if (m_ClientItems.GetIndexOf(&inItem, 0) != CArrayEx::kArrayIndex_Invalid) {
    SignalText_("!(m_ClientItems.GetIndexOf( &inItem ) == CArrayEx::kArrayIndex_Invalid)");
  }
  m_ClientItems.AddItem(&inItem, 0);
}

void CGraphItemServer::RemoveClientItem(CGraphableItem* inItem) {
  // An item that is not listed only raises a soft assertion and the list stays as it is.
  const SInt32 nIndex = m_ClientItems.GetIndexOf(&inItem, 0);
  if (!(nIndex != CArrayEx::kArrayIndex_Invalid)) {
    SoftAssert_(nIndex != CArrayEx::kArrayIndex_Invalid);
    return;
  }
  m_ClientItems.RemoveItems(1, nIndex);
}

void CGraphItemServer::SendReset() {
  for (CGraphableItem* item : Snapshot(m_ClientItems)) {
    item->Reset();
  }
}

void CGraphItemServer::SendMessageToItems(long message, void* data) {
  for (CGraphableItem* item : Snapshot(m_ClientItems)) {
    item->ReceiveMessage(message, data);
  }
}

CGraphableItem::CGraphableItem(CGraphItemServer* server) : m_pDataServer(server) {
  SoftAssert_(m_pDataServer != 0);
  if (m_pDataServer != nullptr) {
    m_pDataServer->AddClientItem(this);
  }
}

CGraphableItem::~CGraphableItem() {
  if (m_pDataServer != nullptr) {
    m_pDataServer->RemoveClientItem(this);
  }
}
