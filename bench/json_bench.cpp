// The JSON reader and writer alone, on generated package.json-like files
// (nested objects, long and escaped strings, unicode, numbers, arrays).
// The inputs come from the shared input generator and are never committed:
//   sh make_inputs.sh /tmp/qbs-bench-data BIN_DIR
// QBS_BENCH_DATA names another directory holding pkg_1m.json and
// pkg_100m.json. Times are wall-clock (the reader and the writer run on the
// calling thread).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "json/json.h"
#include "json/json_round_trip_testing.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "support/byte_sink.h"

namespace {

const std::string& input(const std::string& name) {
  static std::string cached[2];
  static std::string cachedName[2];
  size_t slot = name.find("100m") != std::string::npos ? 1 : 0;
  if (cachedName[slot] != name) {
    const char* dir = std::getenv("QBS_BENCH_DATA");
    std::string path = std::string(dir != nullptr ? dir : "/tmp/qbs-bench-data") + "/" + name;
    platform::FileError err;
    if (!platform::readWholeFile(path, &cached[slot], &err)) cached[slot].clear();
    cachedName[slot] = name;
  }
  return cached[slot];
}

void readBench(benchmark::State& state, const char* name) {
  const std::string& in = input(name);
  if (in.empty()) {
    state.SkipWithError("input missing; run make_inputs.sh");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = in;  // the reader takes its input over
    json::Document doc;
    state.ResumeTiming();
    std::string err;
    if (!json::readJson(std::move(copy), &doc, &err)) state.SkipWithError(err.c_str());
    benchmark::DoNotOptimize(doc.root());
    state.PauseTiming();
    doc = json::Document();  // freeing is not the reader's time
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void writeBench(benchmark::State& state, const char* name) {
  const std::string& in = input(name);
  if (in.empty()) {
    state.SkipWithError("input missing; run make_inputs.sh");
    return;
  }
  // The document is read from a copy backed by large pages, as the tool's
  // own read of a file is: the writer's lookups into the input then cost
  // what they cost in a run of the tool.
  std::string copy;
  copy.reserve(in.size());
  platform::preferLargePages(copy.data(), copy.capacity());
  copy.assign(in);
  json::Document doc;
  std::string err;
  if (!json::readJson(std::move(copy), &doc, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  // The encoding alone: the pieces are counted, not kept.
  struct CountingSink : support::ByteSink {
    size_t written = 0;
    bool write(std::string_view piece) override {
      written += piece.size();
      return true;
    }
  } count;
  for (auto _ : state) {
    count.written = 0;
    if (!json::writeJson(doc, count, &err)) state.SkipWithError(err.c_str());
    benchmark::DoNotOptimize(count.written);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count.written));
}

BENCHMARK_CAPTURE(readBench, pkg_1m, "pkg_1m.json")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(readBench, pkg_100m, "pkg_100m.json")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(writeBench, pkg_1m, "pkg_1m.json")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(writeBench, pkg_100m, "pkg_100m.json")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
