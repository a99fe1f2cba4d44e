// The tokenizer's buffered file: chunked reads, our own position count and a
// C-stream-like unget.
#include "html/html_file_reader_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vx::detail {

// The store keeps kHeadroom spare bytes in front of the data area, so that Unget can step m_cur
// back after a refill without moving any data.
HtmlFileReader::HtmlFileReader()
    : m_store(new char[kHeadroom + kChunk]), m_storeSize(kHeadroom + kChunk) {
  m_cur = m_end = m_store.get() + kHeadroom;
}

// Close runs first, so a reopened file starts at position 0 with an empty buffer.
bool HtmlFileReader::Open(const char* path) {
  Close();
  if (path == nullptr) return false;
  return m_file
      .Open(path, vx::platform::FileAccess::kReadWrite, vx::platform::FileCreation::kOpenExisting)
      .ok();
}

void HtmlFileReader::Close() {
  m_file.Close();
  m_cur = m_end = m_store.get() + kHeadroom;
  m_endOffset = 0;
  m_seekPending = false;
}

// The descriptor is moved here for a Seek made earlier. Each chunk overwrites the data area, and
// m_endOffset grows by the bytes read, so Position stays m_endOffset minus the unread bytes.
bool HtmlFileReader::Refill() {
  if (!m_file.IsOpen()) return false;
  if (m_seekPending) {
    if (!m_file.Seek(m_endOffset, SEEK_SET).ok()) return false;
    m_seekPending = false;
  }
  char* data = m_store.get() + kHeadroom;
  std::size_t done = 0;
  if (!m_file.Read(data, kChunk, &done).ok() || done == 0) return false;
  m_cur = data;
  m_end = data + done;
  m_endOffset += static_cast<std::int64_t>(done);
  return true;
}

void HtmlFileReader::Unget(char byte) {
  // The headroom is used up: the store grows by 4096 bytes in front, and the unread bytes are
  // copied to the new spot.
  if (m_cur == m_store.get()) {
    // More bytes given back than the headroom holds (only a derived parser
    // giving back characters of its own gets here): make more room in front.
    const std::size_t extra = 4096;
    const std::size_t length = static_cast<std::size_t>(m_end - m_cur);
    std::unique_ptr<char[]> bigger(new char[m_storeSize + extra]);
    std::memcpy(bigger.get() + extra, m_cur, length);
    m_store = std::move(bigger);
    m_storeSize += extra;
    m_cur = m_store.get() + extra;
    m_end = m_cur + length;
  }
  *--m_cur = byte;
}

void HtmlFileReader::Seek(std::int64_t offset) {
  // Emptying the buffer makes Position equal `offset` at once.
  m_cur = m_end = m_store.get() + kHeadroom;
  m_endOffset = offset;
  m_seekPending = true;
}

bool HtmlFileReader::WriteSpaces(std::int64_t offset, std::int64_t count,
                                 std::int64_t position_after) {
  bool ok = m_file.IsOpen() && offset >= 0 && m_file.Seek(offset, SEEK_SET).ok();
  if (ok && count > 0) {
    static const std::string spaces(kChunk, ' ');
    while (ok && count > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(count, kChunk));
      ok = m_file.Write(spaces.data(), n).ok();
      count -= static_cast<std::int64_t>(n);
    }
  }
  // Runs even after a failed write, so the read position is always restored.
  Seek(position_after);
  return ok;
}

}  // namespace vx::detail
