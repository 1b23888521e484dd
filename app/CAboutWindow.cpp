/*
 * Opens the About window. CreateAndShowAboutBox builds it from layout kPPobID, and during that
 * build FinishCreateSelf writes "Version " and the version string into the caption pane. The new
 * window stays in a unique_ptr until it has passed the cast and been shown, so a failed cast or a
 * throw before that point deletes it.
 */
#include "app/CAboutWindow.h"

#include <memory>

#include "foundation/ULog4Cpp.h"
#include "ui/UKitchenSink.h"
#include "ui/UViewUtils.h"

namespace {
log4cpp::Category* gAboutWindowLog = &log4cpp::Category::getInstance("CAboutWindow");
}

CAboutWindow* CAboutWindow::CreateAndShowAboutBox(LCommander* inSuperCommander) {
  std::unique_ptr<LWindow> window(LWindow::CreateWindow(kPPobID, inSuperCommander));
  CAboutWindow* about = dynamic_cast<CAboutWindow*>(window.get());
  ThrowIfNull_(about);
  UKitchenSink::DuckTheDock(*about);
  UViewUtils::ShowHidePaneByID(about, kHiddenPane, false);
  about->Show();
  window.release();
  return about;
}

void CAboutWindow::FinishCreateSelf() {
  LWindow::FinishCreateSelf();
  const std::string version = "Version " + UKitchenSink::GetVersionString();
  UKitchenSink::SetDescriptorForPaneID(*this, kVersionCaption, version);
  gAboutWindowLog->debug("FinishCreateSelf() version=" + version + " caption=" + std::to_string(kVersionCaption));
}
