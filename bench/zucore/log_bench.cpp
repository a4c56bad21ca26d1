// One log line to the log file: ours (header, formatting, the file buffer) beside
// spdlog's synchronous file logger writing the same line with the same header.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <string>

#include "zu/core/core_log.h"

using namespace zu;

namespace {

// An existing folder is left as it is, so both benchmarks can call this on every run.
std::string bench_folder() {
  std::string dir = (std::filesystem::temp_directory_path() / "zu_log_bench").string();
  std::filesystem::create_directories(dir);
  return dir;
}

void BM_LogLine_File(benchmark::State& state) {
  std::string dir = bench_folder();
  string_t log_path, history_path;
  std::string log_text = dir + "/bench_log.txt", history_text = dir + "/bench_history.txt";
  string_init_const(log_path, log_text.c_str());
  string_init_const(history_path, history_text.c_str());
  log_open(log_path, history_path);
  int i = 0;
  for (auto _ : state) log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "frame %d of %s saved", i++, "camera-1");
  // The timer stops when the loop above ends, so this flush stays out of the measured time.
  log_flush();
  state.SetItemsProcessed(state.iterations());
}

void BM_Baseline_SpdlogFile(benchmark::State& state) {
  std::string path = bench_folder() + "/spdlog_log.txt";
  // The `_st` logger takes no lock, and `true` empties the file at the start of a run.
  auto logger = spdlog::basic_logger_st("bench", path, true);
  logger->set_pattern("[%H:%M:%S.%e %8n %8l:%3t] %v");
  logger->flush_on(spdlog::level::off);
  int i = 0;
  for (auto _ : state) logger->info("frame {} of {} saved", i++, "camera-1");
  logger->flush();
  // The logger was registered under its name at creation and a second registration would throw, so
  // it is dropped before the library calls this function again with another iteration count.
  spdlog::drop("bench");
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_LogLine_File);
BENCHMARK(BM_Baseline_SpdlogFile);
