// A program the test starts and talks to while it runs (a server that runs
// until stopped), its standard output and error read as they come.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tools_test {

class Program {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `program` with `arguments`, standard input from /dev/null.
  Program(const std::string& program, const std::vector<std::string>& arguments) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int failed = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    if (failed != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start " + program);
    }
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Reads until standard output holds `text`; false when the program ended
  // or `timeout` passed first.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (out_.find(text) == std::string::npos) {
      if (!ReadSome(deadline)) return out_.find(text) != std::string::npos;
    }
    return true;
  }

  // Sends `signal` and returns at once (SIGSTOP and SIGCONT hold and resume
  // the program).
  void Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }

  // Sends `signal`, then waits for the end as Wait() does.
  int Stop(int signal, std::chrono::milliseconds timeout) {
    if (pid_ > 0) ::kill(pid_, signal);
    return Wait(timeout);
  }

  // Reads both streams to their end and returns the exit code; -1 when the
  // program did not end within `timeout` (it is killed) or ended by a signal.
  int Wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (ReadSome(deadline)) {
    }
    if (pid_ <= 0) return -1;
    if (out_fd_ >= 0 || err_fd_ >= 0) ::kill(pid_, SIGKILL);  // did not end in time
    int status = 0;
    ::waitpid(pid_, &status, 0);
    const bool ended_in_time = out_fd_ < 0 && err_fd_ < 0;
    pid_ = -1;
    return ended_in_time && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

 private:
  // Reads what came on either stream; false once both have ended or the
  // deadline has passed.
  bool ReadSome(Clock::time_point deadline) {
    if (out_fd_ < 0 && err_fd_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd polled[] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (::poll(polled, 2, static_cast<int>(left)) <= 0) return Clock::now() < deadline;
    Drain(polled[0], out_fd_, out_);
    Drain(polled[1], err_fd_, err_);
    return true;
  }
  static void Drain(const pollfd& polled, int& fd, std::string& text) {
    if (fd < 0 || !(polled.revents & (POLLIN | POLLHUP | POLLERR))) return;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else {
      ::close(fd);
      fd = -1;
    }
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_, err_;
};

}  // namespace tools_test
