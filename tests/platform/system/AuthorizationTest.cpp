/*
 * Checks the authorization layer: reference lifetime, asking for the execute right with and
 * without extending it, running a tool with that right, and the privileged tool path. Tests that
 * need root skip themselves otherwise. The checks for another user run in a forked child that
 * drops to uid and gid 65534. Each helper there returns a distinct code for the first step that
 * differs, so the parent's single expectation of 0 names the failure.
 */
#include "platform/system/Authorization.h"

#include <gtest/gtest.h>

#include "tests/support/ForkedChild.h"

#include <sys/capability.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The one right asked for throughout: the execute right with no value, wrapped below as a set of
// 1.
AuthorizationItem gAdminRight{kAuthorizationRightExecute, 0, nullptr, 0};
AuthorizationRights gAdminRights{1, &gAdminRight};

OSStatus AskForAdmin(AuthorizationRef ref, AuthorizationFlags flags) {
  return AuthorizationCopyRights(ref, &gAdminRights, nullptr, flags, nullptr);
}

// Runs body in a child process that has given up root for user nobody; the child's exit
// status is body's result.
int AsNobody(int (*body)(const char*), const char* argument) {
  // The group is dropped before the user, because after setuid the process can no longer change
  // its gid. Failing either gives 100, a failed fork gives 102, and no status from Wait gives 101.
  const pid_t child = forked::Fork([&]() -> int {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 100;
    return body(argument);
  });
  if (child < 0) return 102;
  return forked::Wait(child).value_or(101);
}

class AuthorizationFixture : public ::testing::Test {
 protected:
  // Clears the process-wide tool path after each test, so a path one test sets does not reach the
  // default-path test.
  void TearDown() override { AuthorizationSetPrivilegedToolPath(nullptr); }
};

TEST_F(AuthorizationFixture, ReferencesAreCheckedAndFreedOnce) {
  AuthorizationRef ref = nullptr;
  ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &ref),
            errAuthorizationSuccess);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(AuthorizationFree(ref, kAuthorizationFlagDefaults), errAuthorizationSuccess);
  // A freed reference must be recognised: freeing it or using it again reports
  // errAuthorizationInvalidRef.
  EXPECT_EQ(AuthorizationFree(ref, kAuthorizationFlagDefaults), errAuthorizationInvalidRef);
  EXPECT_EQ(AskForAdmin(ref, kAuthorizationFlagExtendRights), errAuthorizationInvalidRef);
  EXPECT_EQ(AuthorizationCreate(nullptr, nullptr, 0, nullptr), errAuthorizationInvalidPointer);
  AuthorizationRef fresh = nullptr;
  ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, 0, &fresh), errAuthorizationSuccess);
  EXPECT_EQ(AuthorizationCopyRights(fresh, nullptr, nullptr, 0, nullptr),
            errAuthorizationInvalidSet);
  AuthorizationFree(fresh, 0);
}

TEST_F(AuthorizationFixture, RootIsGrantedTheAdministratorRight) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root";
  }
  AuthorizationRef ref = nullptr;
  ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, 0, &ref), errAuthorizationSuccess);
  // Held rights only, until they are extended.
  EXPECT_EQ(AskForAdmin(ref, kAuthorizationFlagDefaults), errAuthorizationDenied);
  // A user name and a password change nothing: they are not even looked at.
  char user[] = "someone";
  char password[] = "secret";
  AuthorizationItem items[] = {{kAuthorizationEnvironmentUsername, 7, user, 0},
                               {kAuthorizationEnvironmentPassword, 6, password, 0}};
  AuthorizationEnvironment environment{2, items};
  AuthorizationRights* granted = nullptr;
  // Extending grants root the right. The returned set holds only the requested item, with a null
  // value, and is freed with AuthorizationFreeItemSet.
  ASSERT_EQ(AuthorizationCopyRights(ref, &gAdminRights, &environment,
                                    kAuthorizationFlagExtendRights, &granted),
            errAuthorizationSuccess);
  ASSERT_NE(granted, nullptr);
  ASSERT_EQ(granted->count, 1u);
  EXPECT_STREQ(granted->items[0].name, kAuthorizationRightExecute);
  EXPECT_EQ(granted->items[0].value, nullptr);
  AuthorizationFreeItemSet(granted);
  // The extended right stays held in ref, so the default-flag check that was denied above now
  // succeeds.
  EXPECT_EQ(AskForAdmin(ref, kAuthorizationFlagDefaults), errAuthorizationSuccess);
  AuthorizationItem other{"system.other.right", 0, nullptr, 0};
  AuthorizationRights otherRights{1, &other};
  // Root is granted only the execute right; other right names are refused even when extending.
  EXPECT_NE(AuthorizationCopyRights(ref, &otherRights, nullptr, kAuthorizationFlagExtendRights,
                                    nullptr),
            errAuthorizationSuccess);
  AuthorizationFree(ref, kAuthorizationFlagDestroyRights);
}

// For a tool without the capture capabilities, extending fails with
// errAuthorizationInteractionNotAllowed unless interaction is allowed, and then with
// errAuthorizationDenied. Executing without the right is denied, and asking at creation fails and
// leaves created null. Codes 10 to 14 name the failing step.
int AskWithoutCapabilities(const char* tool) {
  AuthorizationSetPrivilegedToolPath(tool);
  AuthorizationRef ref = nullptr;
  if (AuthorizationCreate(nullptr, nullptr, 0, &ref) != errAuthorizationSuccess) {
    return 10;
  }
  if (AskForAdmin(ref, kAuthorizationFlagExtendRights) != errAuthorizationInteractionNotAllowed) {
    return 11;
  }
  if (AskForAdmin(ref, kAuthorizationFlagExtendRights | kAuthorizationFlagInteractionAllowed) !=
      errAuthorizationDenied) {
    return 12;
  }
  char* none[] = {nullptr};
  if (AuthorizationExecuteWithPrivileges(ref, "/bin/true", 0, none, nullptr) !=
      errAuthorizationDenied) {
    return 13;
  }
  AuthorizationRef created = nullptr;
  if (AuthorizationCreate(&gAdminRights, nullptr, kAuthorizationFlagExtendRights, &created) !=
          errAuthorizationInteractionNotAllowed ||
      created != nullptr) {
    return 14;
  }
  return 0;
}

// With both capabilities on the tool, asking at creation succeeds without interaction allowed, and
// the right is then held.
int AskWithCapabilities(const char* tool) {
  AuthorizationSetPrivilegedToolPath(tool);
  AuthorizationRef ref = nullptr;
  if (AuthorizationCreate(&gAdminRights, nullptr, kAuthorizationFlagExtendRights, &ref) !=
      errAuthorizationSuccess) {
    return 20;
  }
  return AskForAdmin(ref, kAuthorizationFlagDefaults) == errAuthorizationSuccess ? 0 : 21;
}

// Other users get the right when, and only when, the tool file carries the capture
// capabilities.
TEST_F(AuthorizationFixture, OtherUsersNeedTheToolsCapabilities) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to set file capabilities and to become another user";
  }
  // mkdtemp makes the folder 0700; 0755 lets user 65534 reach the tool inside it. The tool is only
  // a file to carry capabilities, and its stream closes at the end of the braces, before the
  // chmod.
  char folder[] = "/tmp/skelvar-auth.XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  ::chmod(folder, 0755);
  const std::string tool = std::string(folder) + "/tool";
  { std::ofstream(tool) << "#!/bin/sh\n"; }
  ::chmod(tool.c_str(), 0755);

  EXPECT_FALSE(AuthorizationToolHasCaptureCapabilities(tool.c_str()));
  EXPECT_EQ(AsNobody(&AskWithoutCapabilities, tool.c_str()), 0);

  // Where the file system keeps no file capabilities, cap_set_file fails, and the test then cleans
  // up and skips instead of failing.
  cap_t caps = cap_from_text("cap_net_raw,cap_net_admin+ep");
  ASSERT_NE(caps, nullptr);
  int set = cap_set_file(tool.c_str(), caps);
  cap_free(caps);
  if (set != 0) {
    fs::remove_all(folder);
    GTEST_SKIP() << "the file system keeps no file capabilities here";
  }
  EXPECT_TRUE(AuthorizationToolHasCaptureCapabilities(tool.c_str()));
  EXPECT_EQ(AsNobody(&AskWithCapabilities, tool.c_str()), 0);

  // One of the two is not enough.
  caps = cap_from_text("cap_net_raw+ep");
  cap_set_file(tool.c_str(), caps);
  cap_free(caps);
  EXPECT_FALSE(AuthorizationToolHasCaptureCapabilities(tool.c_str()));
  EXPECT_EQ(AsNobody(&AskWithoutCapabilities, tool.c_str()), 0);
  fs::remove_all(folder);
}

TEST_F(AuthorizationFixture, ExecuteRunsTheToolWithItsArgumentsOrFails) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root for the administrator right";
  }
  AuthorizationRef ref = nullptr;
  ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, 0, &ref), errAuthorizationSuccess);
  char one[] = "hello";
  char two[] = "world";
  char* arguments[] = {one, two, nullptr};
  EXPECT_EQ(AuthorizationExecuteWithPrivileges(ref, "/bin/echo", 0, arguments, nullptr),
            errAuthorizationDenied)
      << "the right must be held first";
  ASSERT_EQ(AskForAdmin(ref, kAuthorizationFlagExtendRights), errAuthorizationSuccess);

  FILE* pipe = nullptr;
  // Given a pipe pointer, the tool's standard output comes back as a FILE*, and echo joins both
  // arguments with a space.
  ASSERT_EQ(AuthorizationExecuteWithPrivileges(ref, "/bin/echo", 0, arguments, &pipe),
            errAuthorizationSuccess);
  ASSERT_NE(pipe, nullptr);
  char line[64] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  EXPECT_STREQ(line, "hello world\n");
  std::fclose(pipe);
  int status = 0;
  EXPECT_GT(::waitpid(-1, &status, 0), 0) << "the tool is the caller's child";

  EXPECT_EQ(AuthorizationExecuteWithPrivileges(ref, "/no/such/tool", 0, arguments, nullptr),
            errAuthorizationToolExecuteFailure);
  // echo was reaped above, so -1 here means there is no child at all.
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a failed start leaves no child";
  EXPECT_EQ(AuthorizationExecuteWithPrivileges(ref, nullptr, 0, arguments, nullptr),
            errAuthorizationInvalidPointer);
  AuthorizationFree(ref, 0);
}

TEST_F(AuthorizationFixture, DefaultToolIsTheCaptureToolOfTheMainBundle) {
  const std::string path = AuthorizationGetPrivilegedToolPath();
  EXPECT_NE(path.find("SkelvarCaptureTool.app/Contents/MacOS/SkelvarCaptureTool"),
            std::string::npos)
      << path;
  AuthorizationSetPrivilegedToolPath("/x/y");
  EXPECT_EQ(AuthorizationGetPrivilegedToolPath(), "/x/y");
}

}  // namespace
