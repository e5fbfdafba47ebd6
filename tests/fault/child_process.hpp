// A program run as a child process that the test can watch while it runs, unlike run(), which
// waits for the end: for two commands at once, a command under the fault layer, and memory use.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace fault_testing {

class ChildProcess {
  public:
    // Starts args[0] with the other words as its arguments and this process's environment, in
    // which `env` ("NAME=value") adds or replaces variables. Standard output and error go to
    // `output` (created or truncated) when it is not empty. started() tells whether it began.
    explicit ChildProcess(const std::vector<std::string>& args,
                          const std::vector<std::string>& env = {}, const std::string& output = "");
    // Waits for a child still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // True while the child has not ended. Does not block.
    bool running();
    // Waits for the end; the exit status, or -1 when the child was killed by a signal (or never
    // started). Later calls give the same value.
    int wait();
    // The child's peak resident memory in KiB; valid after wait().
    long peak_rss_kib() const { return peak_rss_kib_; }

  private:
    void reap(int status, long peak_kib);
    pid_t pid_ = -1;
    bool ended_ = false;
    int exit_status_ = -1;
    long peak_rss_kib_ = 0;
};

}  // namespace fault_testing
