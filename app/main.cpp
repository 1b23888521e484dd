// The program's entry: opens the log, reads the command line, and prints the usage line
// or runs the self-tests.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "foundation/ConfigureLog.h"
#include "foundation/UFileLocator.h"
#include "foundation/ULog4Cpp.h"
#include "selftest/SkelvarTestSuite.h"
#include "selftest/UnitTestMain.h"

namespace {

log4cpp::Category* gLog = &log4cpp::Category::getInstance("CSkelvarApp");

struct CommandLineOptions {
  bool runTests = false;
  bool printUsage = false;
};

// Every mode writes the log, so it is opened before the options are read. Without a log
// folder the program goes on without a log file.
void OpenLog() {
  try {
    ULog4Cpp::Init(UFileLocator::LogFilePath("skelvar.log.txt"));
  } catch (const std::exception& e) {
    std::cerr << "Skelvar: no log file: " << e.what() << std::endl;
  }
  ConfigureLog();
}

CommandLineOptions ExtractCommandLineOptions(int argc, char* const* argv) {
  CommandLineOptions options;
  int option = 0;
  while ((option = getopt(argc, argv, "d:t:p:r")) != -1) {
    switch (option) {
      case 'd':
        ULog4Cpp::SetPriority(optarg, log4cpp::Priority::DEBUG);
        gLog->info(std::string("debugging log enabled for ") + optarg);
        break;
      case 'r':
        log4cpp::Category::getRoot().setPriority(log4cpp::Priority::DEBUG);
        break;
      case 't':
        // The argument is ignored: "-test" reads as option t with the argument "est".
        options.runTests = true;
        break;
      case 'p':
        // Swallows a process-identification argument.
        break;
      case '?':
        options.printUsage = true;
        break;
      default:
        break;
    }
  }
  return options;
}

void Usage(const char* program) {
  std::cout << "usage: " << program << " [ -test ]" << " [ -dCLASSNAME ]*" << std::endl;
}

bool RunUnitTests() { return UnitTestMain::main(SkelvarTestSuite()); }

}  // namespace

int main(int argc, char** argv) {
  OpenLog();
  gLog->debug("main()");
  CommandLineOptions options = ExtractCommandLineOptions(argc, argv);
  if (options.printUsage) {
    Usage(argv[0]);
    return 0;
  }
  if (options.runTests) {
    // A failed or erring case ends the process with a non-zero status.
    return RunUnitTests() ? 0 : 1;
  }
  return 0;
}
