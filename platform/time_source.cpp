#include "platform/time_source.h"

#include <algorithm>
#include <ctime>

#include "platform/clock.h"

namespace vx::platform {
namespace {
class SystemSource final : public TimeSource {
 public:
  std::uint64_t MonotonicMilliseconds() override { return vx::platform::MonotonicMilliseconds(); }
  std::int64_t CTimeSeconds() override { return static_cast<std::int64_t>(std::time(nullptr)); }
  bool Flows() const override { return true; }
};
}  // namespace

TimeSource& SystemTimeSource() {
  static SystemSource* source = new SystemSource;  // never destroyed: used by late threads
  return *source;
}

ManualTimeSource::ManualTimeSource(std::int64_t start_c_time_seconds)
    : m_start(start_c_time_seconds) {}

std::int64_t ManualTimeSource::CTimeSeconds() {
  return m_start + static_cast<std::int64_t>(m_ms.load() / 1000);
}

void ManualTimeSource::AddObserver(Observer* observer) {
  std::lock_guard<std::mutex> lock(m_observers_lock);
  m_observers.push_back(observer);
}

void ManualTimeSource::RemoveObserver(Observer* observer) {
  std::lock_guard<std::mutex> lock(m_observers_lock);
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                    m_observers.end());
}

void ManualTimeSource::Advance(std::uint64_t milliseconds) {
  // Held while the observers run, so an observer being removed is never
  // called after RemoveObserver returned. Observers must not move the clock.
  std::lock_guard<std::mutex> lock(m_observers_lock);
  m_ms.fetch_add(milliseconds);
  for (Observer* observer : m_observers) observer->TimeAdvanced();
}

}  // namespace vx::platform
