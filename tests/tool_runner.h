// Helpers for end-to-end tests: a fresh temporary directory per test, ways
// to run the built tool in it (capturing both streams and the status), and
// the checks that the tests of several targets share.
#ifndef QBS_TESTS_TOOL_RUNNER_H_
#define QBS_TESTS_TOOL_RUNNER_H_

#include <sys/resource.h>

#include <span>
#include <string>
#include <vector>

namespace testing_util {

struct RunResult {
  int status = -1;  // exit status, or -1 when the tool did not exit normally
  int signal = 0;   // the signal that ended it, or 0 (set by runTool and runUnderStrace)
  std::string out;  // standard output, bytes as written
  std::string err;  // standard error, with logger timestamps replaced by "<TS> "
};

// A temporary directory that is removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Writes `content` to `name` inside the directory, creating it.
  void write(const std::string& name, const std::string& content) const;
  // The content of `name`; "<missing>" when it cannot be read.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

// The argument vector of one run of the built tool: "quillbrookstamp", then
// `args`, then a null pointer, as exec and posix_spawn take it. The pointers
// stay valid as long as the object lives.
class ToolArgv {
 public:
  explicit ToolArgv(const std::vector<std::string>& args);
  ToolArgv(const ToolArgv&) = delete;
  ToolArgv& operator=(const ToolArgv&) = delete;

  char** data() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// Runs the built tool with argv[0] "quillbrookstamp" and `args` in `dir`.
RunResult runTool(const std::string& dir, const std::vector<std::string>& args);

// Whether strace can be run.
bool haveStrace();

// Like runTool, under `strace -f -qq -o /dev/null STRACE_ARGS` (the tool's
// argv[0] is then its path): for faults injected at a chosen system call.
// strace ends by the signal that ended the tool, so `signal` is the tool's.
// A sanitizer build's leak checker is turned off for the tool.
RunResult runUnderStrace(const std::string& dir, const std::vector<std::string>& straceArgs,
                         const std::vector<std::string>& args);

// What a restricted run of the tool may not do; the defaults restrict nothing.
struct Restrictions {
  rlim_t fileSizeLimit = RLIM_INFINITY;  // a write past it fails with "File too large"
  bool unprivileged = false;             // run as nobody (65534) when the tests run as root
};

// Like runTool, with the tool restricted before it starts. SIGXFSZ is
// ignored, so a write past the file size limit fails rather than ending the
// tool. Both streams go through pipes, which the limit does not touch. A
// status of 120 to 123 means the restrictions could not be set up.
RunResult runRestricted(const std::string& dir, const std::vector<std::string>& args,
                        const Restrictions& restrictions);

// What a target's writer printed: standard output after the run sequence's
// "version for processing: VERSION\r\n" line. Where that line is missing, a
// text saying so, which no expected output equals.
std::string writerOutput(const RunResult& r, const std::string& version);

// The arguments as "[a] [b] ", to tell which case of a table failed.
std::string shownArgs(const std::vector<std::string>& args);

// One run of a target's writer, with the target file (the argument after
// "--file") before and after it.
struct WriterCase {
  std::vector<std::string> args;
  const char* before;  // the target file beforehand; nullptr: none
  const char* out;     // what the writer prints (see writerOutput)
  const char* after;   // the target file afterwards; nullptr: must not exist
  int status = 0;      // 1 when the writer reports a failure
};

// Runs each case in a fresh directory whose version.yaml holds `versionYaml`
// (read as `version`) and expects the case's status, the writer's output,
// nothing on standard error and the target file afterwards.
void expectWriterCases(std::span<const WriterCase> cases, const std::string& versionYaml,
                       const std::string& version);

}  // namespace testing_util

#endif  // QBS_TESTS_TOOL_RUNNER_H_
