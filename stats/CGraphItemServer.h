// A small observer pair: a server relays a reset or a message to the graphable items
// registered with it; an item registers itself when built and leaves when destroyed,
// and the server tells the remaining items when it goes away.
#pragma once

#include "foundation/ArrayEx.h"
#include "platform/toolbox/MacTypes.h"

class CGraphableItem;

class CGraphItemServer {
 public:
  CGraphItemServer();
  // Tells every listed item that the server is gone; the items are not deleted.
  virtual ~CGraphItemServer();
  CGraphItemServer(const CGraphItemServer&) = delete;
  CGraphItemServer& operator=(const CGraphItemServer&) = delete;

  virtual void SendReset();
  virtual void AddClientItem(CGraphableItem* item);
  virtual void RemoveClientItem(CGraphableItem* item);
  virtual void SendMessageToItems(long message, void* data);

  UInt32 CountClientItems() const { return m_ClientItems.GetCount(); }

 private:
  CArrayEx m_ClientItems;
};

class CGraphableItem {
 public:
  // Registers with the server; a null server is logged and nothing registers.
  explicit CGraphableItem(CGraphItemServer* server);
  virtual ~CGraphableItem();
  CGraphableItem(const CGraphableItem&) = delete;
  CGraphableItem& operator=(const CGraphableItem&) = delete;

  virtual void Reset() {}
  // Forgets the server.
  virtual void ServerDisconnected() { m_pDataServer = nullptr; }
  virtual void ReceiveMessage(long, void*) {}

  CGraphItemServer* GetServer() const { return m_pDataServer; }

 private:
  CGraphItemServer* m_pDataServer;
};
