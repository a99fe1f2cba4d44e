// A replaceable source of time for code that schedules work: the monotonic
// clock in milliseconds (for timers) and the C `time` clock in seconds (for
// due times kept as calendar seconds). The system source reads the real
// clocks; a ManualTimeSource only moves when a test advances it, so timers and
// due times can be driven without sleeping.
#ifndef VXBASE_PLATFORM_TIME_SOURCE_H
#define VXBASE_PLATFORM_TIME_SOURCE_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vx::platform {

class TimeSource {
 public:
  // Told when a source that does not flow by itself has been moved on. Runs
  // on the thread that moved it, under the source's observer lock: an
  // observer must not move the source or add or remove observers.
  class Observer {
   public:
    virtual void TimeAdvanced() = 0;

   protected:
    ~Observer() = default;
  };

  virtual ~TimeSource() = default;
  // Milliseconds on a clock that never goes back.
  virtual std::uint64_t MonotonicMilliseconds() = 0;
  // Seconds of the C `time` clock (since 1970, 64 bits wide).
  virtual std::int64_t CTimeSeconds() = 0;
  // True when time passes by itself, so a wait for a moment on this source
  // may be a timed wait on the real clock; false for a source that moves only
  // when told (its observers are told then).
  virtual bool Flows() const = 0;
  // Observers are told of every move of a source that does not flow; a source
  // that flows never calls them. An observer must be removed before it dies.
  virtual void AddObserver(Observer* observer) {}
  virtual void RemoveObserver(Observer* observer) {}
};

// The real clocks. Lives for the whole process.
TimeSource& SystemTimeSource();

// A clock for tests: starts at the given C time (and monotonic 0) and moves
// only in Advance, which tells every observer before it returns. Reading it
// is lock-free; Advance may be called from any thread.
class ManualTimeSource final : public TimeSource {
 public:
  explicit ManualTimeSource(std::int64_t start_c_time_seconds);
  ManualTimeSource(const ManualTimeSource&) = delete;
  ManualTimeSource& operator=(const ManualTimeSource&) = delete;

  std::uint64_t MonotonicMilliseconds() override { return m_ms.load(); }
  std::int64_t CTimeSeconds() override;
  bool Flows() const override { return false; }
  void AddObserver(Observer* observer) override;
  void RemoveObserver(Observer* observer) override;

  void Advance(std::uint64_t milliseconds);

 private:
  const std::int64_t m_start;
  std::atomic<std::uint64_t> m_ms{0};
  std::mutex m_observers_lock;  // also serialises Advance
  std::vector<Observer*> m_observers;
};

}  // namespace vx::platform

#endif
