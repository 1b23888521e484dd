// The program's entry: installs the hub's factory and the self-test runner, then runs.

#include <memory>

#include "app/CQuibSetup.h"
#include "app/CSkelvarApp.h"
#include "selftest/SkelvarTestSuite.h"
#include "selftest/StPrivateHome.h"
#include "selftest/UnitTestMain.h"

int main(int argc, char** argv) {
  CQuibSetup::InstallFactory();
  CSkelvarApp::InstallSelfTestRunner({[] { return std::shared_ptr<void>(std::make_shared<StPrivateHome>()); },
                                      [] { return UnitTestMain::main(SkelvarTestSuite()); }});
  return CSkelvarApp::main(argc, argv);
}
