// Throughput of the project-file pipeline on generated .csproj-like files:
// the reader alone, and the whole rewrite (reader, Version stamping, writer
// into memory). The inputs come from shared/bench/make_inputs.sh; their
// directory is $QBS_BENCH_DATA (default /tmp/qbs-bench-data). A missing file
// skips its benchmark.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/byte_sink.h"
#include "targets/project_file.h"
#include "xml/xml_reader.h"

namespace {

// A file that can't be opened gives an empty string, since the iterator reads nothing from a
// failed stream. Callers take empty as missing, so a file of zero bytes skips its benchmark too.
std::string loadInput(const char* name) {
  const char* dir = std::getenv("QBS_BENCH_DATA");
  std::ifstream in(std::string(dir != nullptr ? dir : "/tmp/qbs-bench-data") + "/" + name,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void readTokens(benchmark::State& state, const char* name) {
  std::string input = loadInput(name);
  if (input.empty()) {
    state.SkipWithError("input missing: run shared/bench/make_inputs.sh");
    return;
  }
  for (auto _ : state) {
    // The reader moves forward through the input, so each iteration needs a new one to start from
    // the first byte again.
    xml::XmlReader reader(input);
    xml::Token token;
    size_t tokens = 0;
    while (reader.next(&token) == xml::XmlReader::Status::kToken) ++tokens;
    // Without a visible use of the count, the compiler could drop work whose result nobody reads.
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

// `copy`: with the plain stretches copied from reader to writer, or token
// by token (to measure what the copying gains).
void rewrite(benchmark::State& state, const char* name, bool copy) {
  std::string input = loadInput(name);
  if (input.empty()) {
    state.SkipWithError("input missing: run shared/bench/make_inputs.sh");
    return;
  }
  for (auto _ : state) {
    std::string bytes;
    bytes.reserve(input.size() + input.size() / 4 + 4096);
    support::StringSink out(&bytes);
    targets::ProjectRewrite r =
        targets::rewriteProjectFile(input, "1.2.3", &out, {.copyPlainRuns = copy});
    if (r.outcome != targets::ProjectRewrite::Outcome::kDone) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

BENCHMARK_CAPTURE(readTokens, proj_1m, "proj_1m.csproj")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readTokens, proj_100m, "proj_100m.csproj")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rewrite, proj_1m, "proj_1m.csproj", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rewrite, proj_100m, "proj_100m.csproj", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rewrite, proj_100m_by_token, "proj_100m.csproj", false)
    ->Unit(benchmark::kMillisecond);

}  // namespace
