// Reports from the engines: through the installed reporter, else logged and answered Cancel.
#include "foundation/UReporter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

namespace {

class RecordingReporter : public IReporter {
 public:
  struct Shown {
    short alertID, iconID, soundID;
    std::string message;
  };
  SInt32 Alert(short alertID, const unsigned char* message, short iconID, short soundID) override {
    shown.push_back({alertID, iconID, soundID,
                     message != nullptr ? std::string(reinterpret_cast<const char*>(message + 1), message[0]) : ""});
    return answer;
  }
  std::vector<Shown> shown;
  SInt32 answer = UReporter::kFirstChoice;
};

}  // namespace

TEST(Reporter, ReportsReachTheInstalledReporterWithTheirAnswer) {
  RecordingReporter reporter;
  IReporter* const before = UReporter::Install(&reporter);
  ASSERT_EQ(UReporter::Installed(), &reporter);

  const unsigned char question[] = "\x08" "Go on?!!";
  EXPECT_EQ(UReporter::Alert(UReporter::kOKCancelAlert, question, 2, 3), UReporter::kFirstChoice);
  reporter.answer = UReporter::kCancel;
  EXPECT_EQ(UReporter::Alert(UReporter::kOKCancelAlert, question, 2, 3), UReporter::kCancel);
  UReporter::Error(std::string(300, 'x'));  // longer than a Pascal string holds

  ASSERT_EQ(reporter.shown.size(), 3u);
  EXPECT_EQ(reporter.shown[0].alertID, 10001);
  EXPECT_EQ(reporter.shown[0].message, "Go on?!!");
  EXPECT_EQ(reporter.shown[0].iconID, 2);
  EXPECT_EQ(reporter.shown[0].soundID, 3);
  EXPECT_EQ(reporter.shown[2].alertID, 10000);
  EXPECT_EQ(reporter.shown[2].iconID, 128);
  EXPECT_EQ(reporter.shown[2].soundID, -1);
  EXPECT_EQ(reporter.shown[2].message, std::string(255, 'x'));

  EXPECT_EQ(UReporter::Install(before), &reporter);
}

TEST(Reporter, WithoutAReporterReportsAreLoggedAndQuestionsCancelled) {
  IReporter* const before = UReporter::Install(nullptr);
  auto* appender = new log4cpp::StringQueueAppender("report-test");  // owned by the category
  log4cpp::Category& log = log4cpp::Category::getInstance("Report");
  log.addAppender(appender);

  const unsigned char question[] = "\x0C" "Open anyway?";
  EXPECT_EQ(UReporter::Alert(UReporter::kOKCancelAlert, question, 128, -1), UReporter::kCancel);
  UReporter::Error("The file is damaged.");
  EXPECT_EQ(UReporter::Alert(UReporter::kOneButtonAlert, nullptr, 128, -1), UReporter::kCancel);

  std::string logged;
  for (; !appender->getQueue().empty(); appender->popMessage()) logged += appender->getQueue().front();
  log.removeAppender(appender);
  UReporter::Install(before);
  EXPECT_NE(logged.find("Open anyway?"), std::string::npos) << logged;
  EXPECT_NE(logged.find("The file is damaged."), std::string::npos) << logged;
}
