// Concurrency: tasks on a priority thread pool, a delayed re-run, and Wait.
#include <vxbase.h>

#include <atomic>
#include <cstdio>

// A task: Run gets the arguments given to AddTask; a result of 0 or more
// asks for another run that many seconds later, a negative one ends it.
class Download : public IPoolThread {
 public:
  LONG Run(ULONG page, UINT, LONG) override {
    done.fetch_add(1);
    return -1;
  }
  std::atomic<int> done{0};
};

int main() {
  PriorityThreadPool pool;
  if (!pool.Initialize()) return 1;
  pool.SetMaxThreadCount(4);
  Download download;
  for (ULONG page = 1; page <= 10; ++page) {
    // Among tasks due in the same second, the smaller priority value runs
    // first: here the first pages.
    pool.AddTask(&download, page, /*priority=*/page, 0, 0);
  }
  pool.Wait();  // every task added so far has run
  std::printf("pages downloaded: %d\n", download.done.load());
  pool.Uninitialize();  // before the pool and its tasks go away
  return download.done.load() == 10 ? 0 : 1;
}
