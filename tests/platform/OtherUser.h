#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corla::test {

/// Tests that need a user without root's rights: run as root, the test prepares its files,
/// runs itself again as user nobody through setpriv (the child finds the folder in
/// ChildFolder()) and checks the result; run as another user, it does the work itself.
inline constexpr unsigned kNobody = 65534;
inline constexpr const char* kChildFolderVariable = "CORLA_TEST_CHILD_FOLDER";

/// The folder the parent prepared, in the child run as nobody; empty in any other process.
inline std::string ChildFolder()
{
    const char* folder = std::getenv(kChildFolderVariable);
    return folder ? std::string(folder) : std::string();
}

/// Runs the current test again as nobody with `folder`; true when the child passed. Sets
/// `skip` to a reason when the child cannot run at all here.
inline bool RunCurrentTestAsNobody(const std::string& folder, std::string& skip)
{
    char exe[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        skip = "the test program's path is unknown";
        return false;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::string uid = "--reuid=" + std::to_string(kNobody);
    std::string gid = "--regid=" + std::to_string(kNobody);
    const char* argv[] = {
        "setpriv", uid.c_str(), gid.c_str(), "--clear-groups", "--", exe, filter.c_str(), nullptr};
    ::setenv(kChildFolderVariable, folder.c_str(), 1);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawnp(&pid, "setpriv", nullptr, nullptr, const_cast<char**>(argv), environ);
    ::unsetenv(kChildFolderVariable);
    if (spawned != 0) {
        skip = "setpriv cannot be started";
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) { }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        skip = "setpriv cannot run the test program";
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace corla::test
