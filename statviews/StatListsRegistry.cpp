/*
 * Registers the statistics list and view classes with URegistrar so that panes of those classes
 * can be built from streams. Also fetches HTML report rows from a statistics window's node or
 * protocol view, returning one of three states and filling the rows only in the found state.
 */
#include "statviews/StatListsRegistry.h"

#include "platform/powerplant/URegistrar.h"
#include "platform/ppgui/LWindow.h"
#include "statviews/CConversationStatList.h"
#include "statviews/CDetailNodeListView.h"
#include "statviews/CDetailProtocolListView.h"
#include "statviews/CNodeStatList.h"
#include "statviews/CProtocolStatList.h"
#include "statviews/CStatDetailsView.h"

namespace StatListsRegistry {

void RegisterClasses() {
  URegistrar::RegisterType<CNodeStatList>();
  URegistrar::RegisterType<CNodeStatView>();
  URegistrar::RegisterType<CProtocolStatList>();
  URegistrar::RegisterType<CProtocolStatView>();
  URegistrar::RegisterType<CConversationStatList>();
  URegistrar::RegisterType<CConversationStatView>();
  URegistrar::RegisterType<CStatDetailsView>();
  URegistrar::RegisterType<CDetailNodeListView>();
  URegistrar::RegisterType<CDetailProtocolListView>();
}

EHtmlListState GetNodeRows(LWindow* inWindow, std::vector<SHtmlNodeRow>& outRows) {
  if (inWindow == nullptr) return EHtmlListState::kWindowClosed;
  // The cast yields null both when pane 200 is absent and when it holds another class; either way
  // the result is kListMissing.
  auto* view = dynamic_cast<CNodeStatView*>(inWindow->FindPaneByID(200));
  if (view == nullptr || view->GetList() == nullptr) return EHtmlListState::kListMissing;
  // This is the only path that touches outRows, so in the other states it stays as the caller
  // passed it.
  view->GetList()->GetHtmlRows(outRows);
  return EHtmlListState::kListFound;
}

EHtmlListState GetProtocolRows(LWindow* inWindow, std::vector<SHtmlProtocolRow>& outRows) {
  if (inWindow == nullptr) return EHtmlListState::kWindowClosed;
  auto* view = dynamic_cast<CProtocolStatView*>(inWindow->FindPaneByID(300));
  if (view == nullptr || view->GetList() == nullptr) return EHtmlListState::kListMissing;
  view->GetList()->GetHtmlRows(outRows);
  return EHtmlListState::kListFound;
}

}  // namespace StatListsRegistry
