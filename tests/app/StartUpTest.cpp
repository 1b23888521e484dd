// The real program started under a file-size limit too small for its first preferences
// file: it must end by itself, not by SIGXFSZ (its main ignores the signal; the test
// program's own setting is put back to the default for it), and say why on standard error.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UFileLocator.h"
#include "tests/app/ScratchHome.h"

#ifdef SKELVAR_PROGRAM

extern char** environ;

namespace {

struct SRun {
  bool ended = false;  // within the time allowed
  int status = 0;
  std::string errors;  // standard error
};

// Runs the program with a fresh home, its file-size limit at limit bytes and SIGXFSZ as a
// new process has it, for at most seconds.
SRun RunUnderFileSizeLimit(rlim_t limit, int seconds) {
  SRun run;
  std::vector<std::string> settings;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) settings.emplace_back(*e);
  }
  // What the sanitizers find at exit is not this test's business.
  settings.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> environment;
  for (std::string& s : settings) environment.push_back(s.data());
  environment.push_back(nullptr);
  const std::string program = SKELVAR_PROGRAM;
  char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};

  int errors[2];
  if (::pipe2(errors, O_CLOEXEC) != 0) return run;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(errors[1], 2);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::signal(SIGXFSZ, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit small{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &small);
    ::execve(program.c_str(), arguments, environment.data());
    ::_exit(127);
  }
  ::close(errors[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wait{errors[0], POLLIN, 0};
    if (::poll(&wait, 1, int(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(errors[0], chunk, sizeof chunk);
    if (n <= 0) break;
    run.errors.append(chunk, size_t(n));
  }
  ::close(errors[0]);
  // Standard error closed: the program is ending; give it the rest of the time.
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t ended = ::waitpid(child, &run.status, WNOHANG);
    if (ended == child) {
      run.ended = true;
      return run;
    }
    ::usleep(20000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &run.status, 0);
  return run;
}

constexpr rlim_t kTooSmallForThePreferences = 300;
constexpr int kSecondsAllowed = 120;

}  // namespace

TEST(StartUp, AWritePastTheFileSizeLimitDoesNotEndTheProgram) {
  StScratchHome home("startup");
  const SRun run = RunUnderFileSizeLimit(kTooSmallForThePreferences, kSecondsAllowed);
  ASSERT_TRUE(run.ended) << "still running after " << kSecondsAllowed << " s:\n" << run.errors;
  ASSERT_FALSE(WIFSIGNALED(run.status))
      << "ended by signal " << WTERMSIG(run.status) << " (" << strsignal(WTERMSIG(run.status)) << ")\n"
      << run.errors;
}

TEST(StartUp, AStartThatCannotGoOnSaysWhyOnStandardError) {
  StScratchHome home("startup");
  const SRun run = RunUnderFileSizeLimit(kTooSmallForThePreferences, kSecondsAllowed);
  ASSERT_TRUE(run.ended) << run.errors;
  ASSERT_TRUE(WIFEXITED(run.status)) << run.errors;
  EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.errors;
  EXPECT_NE(
      run.errors.find("Skelvar: the application could not start: the preferences file could not be set up "
                      "(file too large)"),
      std::string::npos)
      << run.errors;
}

// Whatever limit keeps the first preferences file from being made, down to one that cuts its
// first bytes short or keeps the log empty, the reason given is the true one, and the log is
// pointed at only when it holds the failure.
TEST(StartUp, EveryFileSizeLimitTooSmallGivesTheTrueReason) {
  for (const rlim_t limit : {rlim_t(0), rlim_t(1), rlim_t(20), rlim_t(33), rlim_t(47), kTooSmallForThePreferences}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    StScratchHome home("startup");
    const SRun run = RunUnderFileSizeLimit(limit, kSecondsAllowed);
    ASSERT_TRUE(run.ended) << run.errors;
    EXPECT_NE(run.errors.find("the preferences file could not be set up (file too large)"), std::string::npos)
        << run.errors;
    std::ifstream in(UFileLocator::LogFilePath("skelvar.log.txt"));
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool logged = log.find("Initialize() failed") != std::string::npos;
    EXPECT_EQ(run.errors.find("(see the log)") != std::string::npos, logged) << run.errors << "\nlog:\n" << log;
    EXPECT_EQ(run.errors.find("(the log could not be written)") != std::string::npos, !logged) << run.errors;
  }
}

#endif  // SKELVAR_PROGRAM
