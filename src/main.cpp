// The program's entry: the option table, the run sequence and the dispatch
// to one target writer. The run's state (the option values and the version
// record) lives here, in run(), and goes to the other parts as values; only
// main ends the process.
#include <exception>
#include <string>
#include <vector>

#include "cli/flag_set.h"
#include "platform/io.h"
#include "platform/process.h"
#include "platform/run_lock.h"
#include "targets/targets.h"
#include "text/quote.h"
#include "version/version_file.h"

namespace {

// The option values, written only by parsing.
struct Options {
  bool inc = false;
  bool incminor = false;
  bool incmajor = false;
  std::string pre;
  std::string file;
  std::string env;
  std::string prop;
};

// The version file, always in the current directory.
constexpr const char* kVersionFile = "version.yaml";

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

// The target writers by the `env` value that names each.
struct Target {
  const char* env;
  targets::TargetWriter* writer;
};
constexpr Target kTargets[] = {
    {"npm", targets::SetNpmVersion},       {"vs", targets::SetVisualStudioVersion},
    {"iss", targets::SetInnoSetupVersion}, {"gores", targets::SetGoResVersion},
    {"txt", targets::SetTxtVersion},       {"ino", targets::SetInoVersion},
    {"go", targets::SetGoVersion},
};

// The writer that `env` names, or nullptr (also for the empty value, which
// means no target).
targets::TargetWriter* writerFor(const std::string& env) {
  for (const Target& t : kTargets) {
    if (env == t.env) return t.writer;
  }
  return nullptr;
}

// The command-line error for an `env` value that names no kind.
std::string unknownEnvMessage(const std::string& env) {
  std::string message =
      "invalid argument " + quoteText(env) + " for \"-e, --env\" flag: not one of";
  const char* sep = " ";
  for (const Target& t : kTargets) {
    message += sep;
    message += t.env;
    sep = ", ";
  }
  return message;
}

}  // namespace

int run(int argc, char** argv, platform::Console& console, platform::Files& files) {
  std::vector<std::string> commandLine = platform::commandLine(argc, argv);
  const std::string program = commandLine.empty() ? "" : commandLine.front();
  std::vector<std::string> args(commandLine.begin() + (commandLine.empty() ? 0 : 1),
                                commandLine.end());
  Options o;
  version::versionConfig v;
  cli::FlagSet flags;
  registerOptions(&flags, &o);
  bool changed = false;

  // Held to the end of the run: parallel runs take turns.
  platform::RunLock lock(kVersionFile, console);
  files.removeLeftovers(kVersionFile);
  const version::VersionLoad load = version::loadYamlFile(kVersionFile, &v, console, files);
  if (load == version::VersionLoad::kUnreadable) return 1;

  std::string err;
  switch (flags.parse(args, &err)) {
    case cli::FlagSet::Outcome::kOk:
      break;
    case cli::FlagSet::Outcome::kHelp:
      console.writeStderr(flags.usage(program));
      console.writeStdout("flags: help requested\n");
      return 2;
    case cli::FlagSet::Outcome::kError:
      console.writeStderr(err + "\n" + flags.usage(program));
      console.writeStdout(err + "\n");
      return 2;
  }
  // A misspelt kind would otherwise stamp nothing and say nothing.
  targets::TargetWriter* const writer = writerFor(o.env);
  if (writer == nullptr && !o.env.empty()) {
    err = unknownEnvMessage(o.env);
    console.writeStderr(err + "\n" + flags.usage(program));
    console.writeStdout(err + "\n");
    return 2;
  }

  // Each increment adds one and leaves the lower numbers as they were.
  if (o.incmajor) {
    v.Major = version::incremented(v.Major);
    console.writeStdout("increment major: " + std::to_string(v.Major) + "\r\n");
    changed = true;
  }
  if (o.incminor) {
    v.Minor = version::incremented(v.Minor);
    console.writeStdout("increment minor: " + std::to_string(v.Minor) + "\r\n");
    changed = true;
  }
  if (o.inc) {
    v.Patch = version::incremented(v.Patch);
    console.writeStdout("increment patch: " + std::to_string(v.Patch) + "\r\n");
    changed = true;
  }
  if (!o.pre.empty()) {
    changed = true;
    if (o.pre == " ") {
      v.Prerelease.clear();
      console.writeStdout("prerelease resetted\n");
    } else {
      v.Prerelease = o.pre;
      console.writeStdout("prerelease changed: " + o.pre + "\r\n");
    }
  }
  // A file that could not be read cleanly holds more than the record does;
  // saving would lose it, and its record may hold defaults.
  bool done = load == version::VersionLoad::kClean;
  if (changed && !done) {
    console.writeStdout("version file not saved: it could not be read\r\n");
  }
  // Without a target the save comes here; with one it waits for the target
  // to be written, so that a failed stamp leaves the version unused.
  if (changed && done && writer == nullptr)
    done = version::saveYamlFile(kVersionFile, v, console, files);

  console.writeStdout("version for processing: " + v.SemanticString() + "\r\n");
  if (writer == nullptr) return done ? 0 : 1;
  if (load != version::VersionLoad::kClean) {
    console.writeStdout("target not written: the version file could not be read\r\n");
    return 1;
  }
  // Under the run lock, nothing but a killed run can have left temporary
  // files beside the target.
  files.removeLeftovers(o.file);
  const targets::TargetOutcome outcome =
      writer(targets::TargetRequest{o.file, o.prop, v}, console, files);
  done = outcome.complete && !outcome.fatal;
  if (changed) {
    if (outcome.written) {
      done = version::saveYamlFile(kVersionFile, v, console, files) && done;
    } else {
      console.logLine("version file not saved: the target was not written");
    }
  }
  return done ? 0 : 1;
}

int main(int argc, char** argv) {
  // Running out of memory (or any other failure that throws) ends the run
  // with a fatal logger line; unwinding removes any temporary file first.
  platform::Console& console = platform::systemConsole();
  try {
    return run(argc, argv, console, platform::systemFiles());
  } catch (const std::exception& e) {
    console.logLine(std::string("fatal error: ") + e.what());
  } catch (...) {
    console.logLine("fatal error");
  }
  return 1;
}
