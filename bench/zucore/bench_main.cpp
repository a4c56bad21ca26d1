// The benchmark program's entry: the core is up for the whole run.
#include <benchmark/benchmark.h>

#include "zu/core/core_context.h"

int main(int argc, char** argv) {
  zu::context_create();
  zu::log_set_console(false);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zu::context_destroy();
  return 0;
}
