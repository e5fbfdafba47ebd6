/*
 * Starts a program with posix_spawn and collects its exit status and peak memory through wait4.
 * The constructor builds the argument and environment arrays from copies and keeps the process id
 * only if the spawn succeeds. From then on running() polls and wait() blocks; whichever sees the
 * end first stores the result through reap(), because a child can be collected only once.
 */
#include "tests/fault/child_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace fault_testing {

namespace {

std::string name_of(const std::string& assignment) {
    return assignment.substr(0, assignment.find('='));
}

// This process's environment with `extra` laid over it.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string assignment = *entry;
        bool replaced = false;
        // A variable that `extra` sets again is left out here, so the entry appended below is the
        // only one of that name from then on.
        for (const std::string& e : extra) replaced = replaced || name_of(e) == name_of(assignment);
        if (!replaced) result.push_back(assignment);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

// The pointers lead into the strings of `words`, which must outlive them unchanged. The null at
// the end marks the end of the array for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> result;
    for (std::string& w : words) result.push_back(w.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::string& output) {
    std::vector<std::string> arg_words = args;
    std::vector<std::string> env_words = merged_environment(env);
    std::vector<char*> argv = pointers(arg_words);
    std::vector<char*> envp = pointers(env_words);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // File actions run in the order added, so descriptor 1 is already the file. Sharing one
        // offset keeps the two streams from overwriting each other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    wait();
}

void ChildProcess::reap(int status, long peak_kib) {
    ended_ = true;
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    peak_rss_kib_ = peak_kib;
}

bool ChildProcess::running() {
    if (!started() || ended_) return false;
    int status;
    rusage usage{};
    const pid_t done = ::wait4(pid_, &status, WNOHANG, &usage);
    if (done == pid_) reap(status, usage.ru_maxrss);
    return done == 0;
}

int ChildProcess::wait() {
    if (!started() || ended_) return exit_status_;
    int status;
    rusage usage{};
    pid_t done;
    // A signal can interrupt the wait before the child has ended, so EINTR means trying again.
    do {
        done = ::wait4(pid_, &status, 0, &usage);
    } while (done < 0 && errno == EINTR);
    if (done == pid_)
        reap(status, usage.ru_maxrss);
    else
        ended_ = true;
    return exit_status_;
}

}  // namespace fault_testing
