// Log throughput, end to end: each iteration creates a log, writes a batch of
// lines from one or two threads and ends when the last line is in the file
// (the log is terminated, which drains its queue). Items are lines, so the
// rate is lines per second. spdlog runs the same work side by side: its file
// sink flushing every line is the peer of direct writing, its asynchronous
// logger (one worker, blocking when its queue is full) the peer of queued
// writing. Also: the cost of a call at a disabled level, and of an enabled
// level writing to a file in memory (/dev/shm when there is one).
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/log.h"

namespace {

constexpr int kLinesPerIteration = 20000;

std::string BenchFile(const char* name) {
  const char* base = std::getenv("TMPDIR");
  return std::string(base && *base ? base : "/tmp") + "/vxbase-bench-" + std::to_string(::getpid()) +
         "-" + name;
}

// The process's processor time (user and system, every thread), so that the
// cost per line can be read even on a busy machine, where wall-clock rates
// depend on what else runs.
double ProcessCpuSeconds() {
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Records lines per second (items) and processor nanoseconds per line.
class LineCounters {
 public:
  explicit LineCounters(benchmark::State& state) : m_state(state), m_start(ProcessCpuSeconds()) {}
  ~LineCounters() {
    double lines = static_cast<double>(m_state.iterations()) * kLinesPerIteration;
    m_state.SetItemsProcessed(static_cast<int64_t>(lines));
    m_state.counters["cpu_ns_per_line"] = (ProcessCpuSeconds() - m_start) * 1e9 / lines;
  }

 private:
  benchmark::State& m_state;
  double m_start;
};

template <typename Body>
void RunThreads(int threads, Body body) {
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&body, t, threads] {
      for (int n = t; n < kLinesPerIteration; n += threads) body(n);
    });
  for (std::thread& w : workers) w.join();
}

void LogLines(benchmark::State& state, ULONG mask, const char* name) {
  const std::string file = BenchFile(name);
  const int threads = static_cast<int>(state.range(0));
  LineCounters counters(state);
  for (auto _ : state) {
    CLog log(file.c_str(), mask, nullptr);
    log.Enable(true, true);
    RunThreads(threads, [&log](int n) { log.LogError("message number %d with some text", n); });
    log.Terminate();
  }
  std::remove(file.c_str());
}

void BM_Log_Direct(benchmark::State& state) { LogLines(state, 0x04, "direct.log"); }
void BM_Log_Queued(benchmark::State& state) { LogLines(state, 0x06, "queued.log"); }

void BM_Spdlog_FlushEveryLine(benchmark::State& state) {
  const std::string file = BenchFile("spdlog-sync.log");
  const int threads = static_cast<int>(state.range(0));
  LineCounters counters(state);
  for (auto _ : state) {
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file, true);
    spdlog::logger logger("sync", sink);
    logger.set_pattern("%m/%d/%y %H:%M:%S.%e ERR: %v");
    logger.flush_on(spdlog::level::trace);
    RunThreads(threads, [&logger](int n) { logger.error("message number {} with some text", n); });
  }
  std::remove(file.c_str());
}

void BM_Spdlog_Async(benchmark::State& state) {
  const std::string file = BenchFile("spdlog-async.log");
  const int threads = static_cast<int>(state.range(0));
  LineCounters counters(state);
  for (auto _ : state) {
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file, true);
    {
      auto pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
      auto logger = std::make_shared<spdlog::async_logger>("async", sink, pool,
                                                           spdlog::async_overflow_policy::block);
      logger->set_pattern("%m/%d/%y %H:%M:%S.%e ERR: %v");
      RunThreads(threads, [&logger](int n) { logger->error("message number {} with some text", n); });
      logger.reset();
    }  // the pool's destructor writes what is queued and joins its worker
    sink->flush();
  }
  std::remove(file.c_str());
}

BENCHMARK(BM_Log_Direct)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spdlog_FlushEveryLine)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Log_Queued)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spdlog_Async)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// One call at a level the mask leaves out.
void BM_Log_DisabledLevel(benchmark::State& state) {
  const std::string file = BenchFile("disabled.log");
  CLog log(file.c_str(), 0x05, nullptr);
  int n = 0;
  for (auto _ : state) log.LogTrace("message number %d with some text", ++n);
  benchmark::DoNotOptimize(n);
  log.Terminate();
  std::remove(file.c_str());
}
BENCHMARK(BM_Log_DisabledLevel);

// One enabled call whose line goes to a file in memory: formatting, locking,
// the check that the name still leads to the file, and the write, without a
// disk behind it. (The log takes regular files only, so /dev/null is out.)
void BM_Log_EnabledToMemoryFile(benchmark::State& state) {
  const std::string file = (::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string("/tmp")) +
                           "/vxbase-bench-" + std::to_string(::getpid()) + "-memory.log";
  CLog log(file.c_str(), 0x05, nullptr);
  int n = 0;
  for (auto _ : state) log.LogError("message number %d with some text", ++n);
  log.Terminate();
  std::remove(file.c_str());
}
BENCHMARK(BM_Log_EnabledToMemoryFile);

}  // namespace
