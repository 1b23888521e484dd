/*
 * Hands the history view its preferences source, then registers each statistics window, graph and
 * pane class with URegistrar, so that window layouts can build them by class.
 */
#include "statviews/UStatGraphsRegistry.h"

#include "platform/powerplant/URegistrar.h"
#include "statviews/CErrorStatisticsWindow.h"
#include "statviews/CHistoryBorderPane.h"
#include "statviews/CHistoryGraphView.h"
#include "statviews/CHistoryView.h"
#include "statviews/CNetworkStatisticsWindow.h"
#include "statviews/CSizeView.h"
#include "statviews/CSummaryView.h"
#include "statviews/CTamrelGraph.h"

void UStatGraphsRegistry::RegisterClasses(IStatPrefsStore* (*inPrefs)()) {
  // This is set before any class is registered, so every history view built from a layout can
  // reach the source; a null function is passed on unchanged.
  CHistoryView::SetPrefsSource(inPrefs);
  URegistrar::RegisterType<CTamrelGraph>();
  URegistrar::RegisterType<CNetworkStatisticsWindow>();
  URegistrar::RegisterType<CErrorStatisticsWindow>();
  URegistrar::RegisterType<CHistoryView>();
  URegistrar::RegisterType<CHistoryBorderPane>();
  URegistrar::RegisterType<CHistoryGraphView>();
  URegistrar::RegisterType<CSizeView>();
  URegistrar::RegisterType<CSizeStatPane>();
  URegistrar::RegisterType<CSizeLegendPane>();
  URegistrar::RegisterType<CSummaryView>();
  URegistrar::RegisterType<CSummaryTreeView>();
  URegistrar::RegisterType<CSummaryListView>();
}
