/*
 * Runs the built tool as a child process in a scratch directory and turns what it did into a
 * RunResult that tests can compare. Plain runs and strace runs share one spawn helper, which
 * captures output in files. Restricted runs fork by hand, because limits and the user change must
 * be applied inside the child before exec, and read the output through pipes. Timestamps on
 * standard error are masked, so expected texts can be fixed strings. The table runner at the end
 * builds on these pieces: it writes the inputs, runs the tool, then checks status, output and
 * target.
 */
#include "tool_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace testing_util {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The marker keeps a file that cannot be opened distinct from an empty one, which yields "".
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces every "YYYY/MM/DD hh:mm:ss " at the start of a line by "<TS> ".
std::string maskTimestamps(const std::string& text) {
  // In the shape, d matches one digit and every other character matches itself; with the trailing
  // space it is 20 characters long.
  static const char kShape[] = "dddd/dd/dd dd:dd:dd ";
  const size_t n = sizeof kShape - 1;
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    // Fewer than 20 characters left cannot hold a stamp, and this check also keeps text[pos + k]
    // in range.
    bool stamp = text.size() - pos >= n;
    for (size_t k = 0; stamp && k < n; ++k) {
      char c = text[pos + k];
      stamp = kShape[k] == 'd' ? (c >= '0' && c <= '9') : c == kShape[k];
    }
    if (stamp) {
      out += "<TS> ";
      pos += n;
    }
    // The rest of the line is copied with its newline, so pos is at a line start on each pass; a
    // last line without a newline runs to the end of the text.
    size_t eol = text.find('\n', pos);
    size_t end = eol == std::string::npos ? text.size() : eol + 1;
    out.append(text, pos, end - pos);
    pos = end;
  }
  return out;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qbs-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern holds the real path afterwards. The directory
  // gets mode 0700, so a test that runs the tool as another user must chmod it first.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error_code, remove_all reports failure without throwing a filesystem error out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out << content;
}

std::string TempDir::read(const std::string& name) const { return slurp(file(name)); }

bool TempDir::exists(const std::string& name) const {
  struct stat st;
  // lstat does not follow links, so even a dangling symbolic link counts as existing.
  return ::lstat(file(name).c_str(), &st) == 0;
}

ToolArgv::ToolArgv(const std::vector<std::string>& args) : strings_{"quillbrookstamp"} {
  strings_.insert(strings_.end(), args.begin(), args.end());
  // Pointers are taken only once strings_ is complete: a later insertion could move the strings
  // and leave them dangling.
  for (std::string& s : strings_) pointers_.push_back(s.data());
  pointers_.push_back(nullptr);
}

namespace {

// Runs `argv` (argv[0] found on PATH when `searchPath`, else the path of the
// program) in `dir` and waits for it.
RunResult spawnAndWait(const std::string& dir, const char* program, char** argv, bool searchPath) {
  // Output goes to files rather than pipes so that large outputs cannot
  // block the child while the parent waits.
  TempDir capture;
  std::string outPath = capture.file("out"), errPath = capture.file("err");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);

  // File actions run in the order added, so the capture files are opened before the directory
  // changes.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

  pid_t pid;
  RunResult result;
  int spawned = searchPath ? posix_spawnp(&pid, program, &actions, nullptr, argv, environ)
                           : posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn leaves the defaults: status -1, signal 0 and empty streams.
  if (spawned != 0) return result;
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  result.out = slurp(outPath);
  result.err = maskTimestamps(slurp(errPath));
  return result;
}

}  // namespace

RunResult runTool(const std::string& dir, const std::vector<std::string>& args) {
  ToolArgv argv(args);
  return spawnAndWait(dir, QBS_TOOL_PATH, argv.data(), false);
}

bool haveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

RunResult runUnderStrace(const std::string& dir, const std::vector<std::string>& straceArgs,
                         const std::vector<std::string>& args) {
  std::vector<std::string> strings{"strace", "-f", "-qq", "-o", "/dev/null"};
  // The leak checker of a sanitizer build cannot work under ptrace.
  const char* asan = std::getenv("ASAN_OPTIONS");
  strings.push_back("-E");
  // Options already in the environment are kept and the new one is appended: a=1 becomes
  // ASAN_OPTIONS=a=1:detect_leaks=0, and an unset or empty variable gives no stray colon.
  strings.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                    (asan != nullptr && *asan != '\0' ? ":" : "") + "detect_leaks=0");
  strings.insert(strings.end(), straceArgs.begin(), straceArgs.end());
  strings.push_back(QBS_TOOL_PATH);
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  return spawnAndWait(dir, "strace", argv.data(), true);
}

RunResult runRestricted(const std::string& dir, const std::vector<std::string>& args,
                        const Restrictions& restrictions) {
  // Everything the child needs is made before the fork: between fork and
  // exec it only makes system calls.
  ToolArgv argv(args);
  RunResult result;
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return result;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // dup2 clears close-on-exec on the copies; the pipes' own ends close at exec.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(outPipe[1], 1) < 0 || ::dup2(errPipe[1], 2) < 0 ||
        ::chdir(dir.c_str()) != 0) {
      ::_exit(120);
    }
    ::signal(SIGXFSZ, SIG_IGN);
    // Set before privileges are dropped: if the inherited hard limit is lower, raising it to the
    // default RLIM_INFINITY needs privilege.
    const struct rlimit limit = {restrictions.fileSizeLimit, restrictions.fileSizeLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(121);
    if (restrictions.unprivileged && ::geteuid() == 0) {
      // The user id goes last, since after setuid the process may no longer change its groups.
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
        ::_exit(122);
      }
    }
    ::execv(QBS_TOOL_PATH, argv.data());
    ::_exit(123);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (pid < 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return result;
  }

  // Both pipes are read as they fill, so that neither can block the tool.
  std::string err;
  std::string* sinks[2] = {&result.out, &err};
  struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int openPipes = 2;
  char buf[4096];
  while (openPipes > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      // Any event leads to a read, not just POLLIN: a closed pipe may report only POLLHUP, and the
      // read returning 0 is what retires it.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[k]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[k].fd);
        fds[k].fd = -1;  // poll passes over it from now on
        --openPipes;
      }
    }
  }
  // Descriptors are still open here only if poll itself failed.
  for (const struct pollfd& p : fds) {
    if (p.fd >= 0) ::close(p.fd);
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.err = maskTimestamps(err);
  return result;
}

std::string writerOutput(const RunResult& r, const std::string& version) {
  const std::string line = "version for processing: " + version + "\r\n";
  // The line ending is part of the search, so version 1.2.3 does not match a line for 1.2.3-rc.
  const size_t at = r.out.find(line);
  return at == std::string::npos ? "<no processing line in: " + r.out + ">"
                                 : r.out.substr(at + line.size());
}

std::string shownArgs(const std::vector<std::string>& args) {
  std::string text;
  // Brackets make blank arguments visible: -p and a space give "[-p] [ ] ".
  for (const std::string& a : args) text += "[" + a + "] ";
  return text;
}

void expectWriterCases(std::span<const WriterCase> cases, const std::string& versionYaml,
                       const std::string& version) {
  for (const WriterCase& c : cases) {
    const std::string shown = shownArgs(c.args);
    std::string target;
    // Only the long spelling --file is recognised, and the last one wins; stopping one short keeps
    // args[i + 1] in range.
    for (size_t i = 0; i + 1 < c.args.size(); ++i) {
      if (c.args[i] == "--file") target = c.args[i + 1];
    }
    // A fatal assertion returns from this function, so later cases are not run, whereas the EXPECT
    // checks below let the loop go on.
    ASSERT_FALSE(target.empty()) << "no --file in " << shown;
    TempDir dir;
    dir.write("version.yaml", versionYaml);
    if (c.before != nullptr) dir.write(target, c.before);
    const RunResult r = runTool(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << shown;
    EXPECT_EQ(writerOutput(r, version), c.out) << shown;
    EXPECT_EQ(r.err, "") << shown;
    if (c.after == nullptr) {
      EXPECT_FALSE(dir.exists(target)) << shown;
    } else {
      EXPECT_EQ(dir.read(target), c.after) << shown;
    }
  }
}

}  // namespace testing_util
