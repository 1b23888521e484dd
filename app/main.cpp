// The program's entry: applies the process settings, installs the hub's factory, the
// self-test runner, the alerts the engines report through and the packet file readers'
// progress window, then runs.

#include <memory>

#include "app/CQuibSetup.h"
#include "app/CSkelvarApp.h"
#include "foundation/UProcessSettings.h"
#include "foundation/UReporter.h"
#include "packets/files/ui/FileProgressWindow.h"
#include "platform/powerplant/LPeriodical.h"
#include "selftest/SkelvarTestSuite.h"
#include "selftest/StPrivateHome.h"
#include "selftest/UnitTestMain.h"
#include "ui/UAlertUtils.h"

namespace {

// Shows the reports that waited (raised during packet delivery or on another thread) from
// idle time, a tenth of a second after they came at the latest.
class CPendingReportDelivery : public LPeriodical {
 public:
  CPendingReportDelivery() { StartIdling(kInterval); }
  void SpendTime(const EventRecord&) override { UReporter::DeliverPending(); }

 private:
  static constexpr double kInterval = 0.1;
};

}  // namespace

int main(int argc, char** argv) {
  UProcessSettings::Apply();
  CQuibSetup::InstallFactory();
  UReporter::Install(&UAlertUtils::Reporter());
  UFileProgress::Install(FileProgressWindow::Maker());
  CPendingReportDelivery pendingReports;
  CSkelvarApp::InstallSelfTestRunner({[] { return std::shared_ptr<void>(std::make_shared<StPrivateHome>()); },
                                      [] { return UnitTestMain::main(SkelvarTestSuite()); }});
  const int status = CSkelvarApp::main(argc, argv);
  UReporter::Install(nullptr);  // reports that never found their turn are logged
  return status;
}
