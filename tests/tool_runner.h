// Helpers for end-to-end tests: a fresh temporary directory per test and a
// way to run the built tool in it, capturing both streams and the status.
#ifndef QBS_TESTS_TOOL_RUNNER_H_
#define QBS_TESTS_TOOL_RUNNER_H_

#include <string>
#include <vector>

namespace testing_util {

struct RunResult {
  int status = -1;  // exit status, or -1 when the tool did not exit normally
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

// Runs the built tool with argv[0] "quillbrookstamp" and `args` in `dir`.
RunResult runTool(const std::string& dir, const std::vector<std::string>& args);

}  // namespace testing_util

#endif  // QBS_TESTS_TOOL_RUNNER_H_
