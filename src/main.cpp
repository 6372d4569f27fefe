// The program's entry: the option table, the run sequence and the dispatch
// to one target writer.
#include <exception>
#include <string>
#include <vector>

#include "cli/flag_set.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/run_lock.h"
#include "state.h"
#include "targets/targets.h"
#include "version/version_file.h"

namespace {

void registerOptions(cli::FlagSet* flags, Options* o) {
  flags->addSwitch("inc", "i", "increment patch version.", &o->inc);
  flags->addSwitch("incminor", "m", "increment minor version.", &o->incminor);
  flags->addSwitch("incmajor", "n", "increment major version.", &o->incmajor);
  flags->addText("pre", "p", "prerelease string", &o->pre);
  flags->addText("file", "f", "the file to set the verion into", &o->file);
  flags->addText("env", "e",
                 "the enviroment to set the version to. \r\n"
                 "npm: using npm package.json file\r\n"
                 "vs: visual studio file\r\n"
                 "iss: inno setup version\r\n"
                 "gores: winres integration for go",
                 &o->env);
  flags->addText("prop", "o",
                 "the property for the dfferent env.. \r\n"
                 "iss: inno setup define variable for the version\r\n"
                 "gores: list of all key pathes",
                 &o->prop);
}

// Calls the one target writer that `env` names, or none.
void processVersion() {
  struct Target {
    const char* env;
    void (*writer)();
  };
  static const Target kTargets[] = {
      {"npm", SetNpmVersion},     {"vs", SetVisualStudioVersion}, {"iss", SetInnoSetupVersion},
      {"gores", SetGoResVersion}, {"txt", SetTxtVersion},         {"ino", SetInoVersion},
      {"go", SetGoVersion},
  };
  for (const Target& t : kTargets) {
    if (state::options.env == t.env) {
      // Under the run lock, nothing but a killed run can have left
      // temporary files beside the target.
      platform::removeLeftovers(state::options.file);
      t.writer();
      return;
    }
  }
}

}  // namespace

int run(int argc, char** argv) {
  std::vector<std::string> commandLine = platform::commandLine(argc, argv);
  const std::string program = commandLine.empty() ? "" : commandLine.front();
  std::vector<std::string> args(commandLine.begin() + (commandLine.empty() ? 0 : 1),
                                commandLine.end());
  cli::FlagSet flags;
  registerOptions(&flags, &state::options);
  bool changed = false;

  // Held to the end of the run: parallel runs take turns.
  platform::RunLock lock("version.yaml");
  platform::removeLeftovers("version.yaml");
  const bool readable = loadYamlFile();

  std::string err;
  switch (flags.parse(args, &err)) {
    case cli::FlagSet::Outcome::kOk:
      break;
    case cli::FlagSet::Outcome::kHelp:
      platform::writeStderr(flags.usage(program));
      platform::writeStdout("flags: help requested\n");
      return 2;
    case cli::FlagSet::Outcome::kError:
      platform::writeStderr(err + "\n" + flags.usage(program));
      platform::writeStdout(err + "\n");
      return 2;
  }

  versionConfig& v = state::version;
  const Options& o = state::options;
  // Each increment adds one and leaves the lower numbers as they were.
  if (o.incmajor) {
    v.Major = incremented(v.Major);
    platform::writeStdout("increment major: " + std::to_string(v.Major) + "\r\n");
    changed = true;
  }
  if (o.incminor) {
    v.Minor = incremented(v.Minor);
    platform::writeStdout("increment minor: " + std::to_string(v.Minor) + "\r\n");
    changed = true;
  }
  if (o.inc) {
    v.Patch = incremented(v.Patch);
    platform::writeStdout("increment patch: " + std::to_string(v.Patch) + "\r\n");
    changed = true;
  }
  if (!o.pre.empty()) {
    changed = true;
    if (o.pre == " ") {
      v.Prerelease.clear();
      platform::writeStdout("prerelease resetted\n");
    } else {
      v.Prerelease = o.pre;
      platform::writeStdout("prerelease changed: " + o.pre + "\r\n");
    }
  }
  if (changed) {
    // A file that could not be read cleanly holds more than the record
    // does; saving would lose it.
    if (readable) {
      saveYamlFile();
    } else {
      platform::writeStdout("version file not saved: it could not be read\r\n");
    }
  }

  platform::writeStdout("version for processing: " + v.SemanticString() + "\r\n");
  processVersion();
  return 0;
}

int main(int argc, char** argv) {
  // Running out of memory (or any other failure that throws) ends the run
  // with a fatal logger line; unwinding removes any temporary file first.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    platform::logLine(std::string("fatal error: ") + e.what());
  } catch (...) {
    platform::logLine("fatal error");
  }
  return 1;
}
