// The program's entry: installs the hub's factory, the self-test runner, the alerts the
// engines report through and the packet file readers' progress window, then runs.

#include <memory>

#include "app/CQuibSetup.h"
#include "app/CSkelvarApp.h"
#include "packets/files/ui/FileProgressWindow.h"
#include "selftest/SkelvarTestSuite.h"
#include "selftest/StPrivateHome.h"
#include "selftest/UnitTestMain.h"
#include "ui/UAlertUtils.h"

int main(int argc, char** argv) {
  CQuibSetup::InstallFactory();
  UReporter::Install(&UAlertUtils::Reporter());
  UFileProgress::Install(FileProgressWindow::Maker());
  CSkelvarApp::InstallSelfTestRunner({[] { return std::shared_ptr<void>(std::make_shared<StPrivateHome>()); },
                                      [] { return UnitTestMain::main(SkelvarTestSuite()); }});
  return CSkelvarApp::main(argc, argv);
}
