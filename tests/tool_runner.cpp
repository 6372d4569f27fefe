#include "tool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testing_util {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces every "YYYY/MM/DD hh:mm:ss " at the start of a line by "<TS> ".
std::string maskTimestamps(const std::string& text) {
  static const char kShape[] = "dddd/dd/dd dd:dd:dd ";
  const size_t n = sizeof kShape - 1;
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    bool stamp = text.size() - pos >= n;
    for (size_t k = 0; stamp && k < n; ++k) {
      char c = text[pos + k];
      stamp = kShape[k] == 'd' ? (c >= '0' && c <= '9') : c == kShape[k];
    }
    if (stamp) {
      out += "<TS> ";
      pos += n;
    }
    size_t eol = text.find('\n', pos);
    size_t end = eol == std::string::npos ? text.size() : eol + 1;
    out.append(text, pos, end - pos);
    pos = end;
  }
  return out;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "qbs-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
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
  return ::lstat(file(name).c_str(), &st) == 0;
}

RunResult runTool(const std::string& dir, const std::vector<std::string>& args) {
  // Output goes to files rather than pipes so that large outputs cannot
  // block the child while the parent waits.
  TempDir capture;
  std::string outPath = capture.file("out"), errPath = capture.file("err");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);

  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

  std::vector<std::string> argvStore = {"quillbrookstamp"};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid;
  RunResult result;
  if (posix_spawn(&pid, QBS_TOOL_PATH, &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return result;
  }
  posix_spawn_file_actions_destroy(&actions);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.out = slurp(outPath);
  result.err = maskTimestamps(slurp(errPath));
  return result;
}

}  // namespace testing_util
