/*
 * Runs a program with its output and error joined in one pipe and returns what it wrote. run_tool
 * sets up the pipe and the child's file actions, spawns, reads to the end of the output, reaps the
 * child and only then judges its status. Two small owner classes release the descriptors and the
 * file actions, also when an error is thrown.
 */
#include "image/subprocess.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "image/image_error.hpp"
#include "image/interruption.hpp"

extern char** environ;

namespace dravlin::image {

namespace {

// Closes a file descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    // Marks it closed, so the destructor does not close a number that may by then belong to
    // another file.
    fd_ = -1;
  }

 private:
  int fd_;
};

// posix_spawn's file actions, destroyed when they go out of scope.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

std::string command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& arg : argv) {
    if (!line.empty()) line += ' ';
    line += arg;
  }
  return line;
}

}  // namespace

std::string run_tool(const ToolRun& run) {
  int ends[2];
  // Close-on-exec keeps both pipe ends out of the program; the dup2 copies made below lose that
  // flag and stay open.
  if (pipe2(ends, O_CLOEXEC) != 0) {
    throw ImageError(std::string("cannot create a pipe: ") + std::strerror(errno));
  }
  Descriptor reader(ends[0]);
  Descriptor writer(ends[1]);

  FileActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), writer.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), writer.get(), STDERR_FILENO);
  if (!run.directory.empty()) {
    posix_spawn_file_actions_addchdir_np(actions.get(), run.directory.c_str());
  }

  std::vector<char*> argv;
  for (const auto& arg : run.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawn_error = posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
  // The parent's writing end must go before the reading starts; while it is open, read would never
  // report the end of the output.
  writer.reset();
  if (spawn_error != 0) {
    std::string message = "cannot run " + run.argv[0] + ": " + std::strerror(spawn_error);
    if (spawn_error == ENOENT && !run.package.empty()) {
      message += "; install the Debian package " + run.package + " (./dravlin image does)";
    }
    throw ImageError(message);
  }

  std::string output;
  char buffer[4096];
  // Reading comes before waitpid because a program that fills the pipe blocks until someone
  // empties it. EINTR leads back to the condition, which looks for an interruption.
  while (!interrupted()) {
    const ssize_t got = read(reader.get(), buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }

  if (interrupted()) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw ImageError("lost track of " + run.argv[0] + ": " + std::strerror(errno));
    }
  }
  // Asked before the status is judged, or the program killed above would be reported as a failed
  // tool, killed by signal 9.
  stop_if_interrupted();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string how = WIFEXITED(status)
                                ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                : "was killed by signal " + std::to_string(WTERMSIG(status));
    throw ImageError(run.argv[0] + " " + how + ":\n  " + command_line(run.argv) + "\n" + output);
  }
  return output;
}

}  // namespace dravlin::image
