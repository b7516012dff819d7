// A large deflated part of a package unpacked on a thread of its own, ahead of its reader.
#include "platform/excel/Package.h"

#include <algorithm>

namespace tarvex::excel {

Workbook::Package::InflateAhead::InflateAhead(const Part& part)
    : m_part(part), m_buffers(new char[kPieces * kPieceBytes]) {
  try {
    m_summer = std::thread([this] { Sum(); });
    m_thread = std::thread([this] { Unpack(); });
  } catch (const std::system_error&) {
    // No threads: Started() says so and the caller unpacks in line.
  }
}

Workbook::Package::InflateAhead::~InflateAhead() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
  if (m_summer.joinable()) m_summer.join();
}

bool Workbook::Package::InflateAhead::Next(const char*& data, std::size_t& size) {
  std::unique_lock lock(m_mutex);
  if (m_holding) {
    // The piece read last is given back for the next to be unpacked into.
    m_holding = false;
    ++m_taken;
    m_changed.notify_all();
  }
  m_changed.wait(lock, [this] { return m_made > m_taken || m_ended; });
  if (m_made == m_taken) return false;
  const unsigned slot = unsigned(m_taken % kPieces);
  data = m_buffers.get() + slot * kPieceBytes;
  size = m_sizes[slot];
  m_holding = true;
  return true;
}

bool Workbook::Package::InflateAhead::Whole() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [this] { return m_ended && (!m_whole || m_sumEnded); });
  return m_whole && m_crc == m_part.crc;
}

void Workbook::Package::InflateAhead::Sum() {
  unsigned long crc = crc32(0, nullptr, 0);
  for (;;) {
    unsigned slot = 0;
    std::size_t size = 0;
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [this] { return m_stop || m_summed < m_made || m_ended; });
      if (m_stop) return;
      if (m_summed == m_made) break;  // the unpacking ended and every piece is summed
      slot = unsigned(m_summed % kPieces);
      size = m_sizes[slot];
    }
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(m_buffers.get() + slot * kPieceBytes), size);
    std::lock_guard lock(m_mutex);
    ++m_summed;
    m_changed.notify_all();
  }
  std::lock_guard lock(m_mutex);
  m_crc = crc;
  m_sumEnded = true;
  m_changed.notify_all();
}

void Workbook::Package::InflateAhead::Unpack() {
  bool whole = false;
  z_stream z{};
  // The compressed bytes are read from the file in pieces as the unpacking takes them.
  const std::unique_ptr<char[]> in(new char[kPackedPiece]);
  std::uint64_t read = 0;
  if (inflateInit2(&z, -MAX_WBITS) == Z_OK) {
    unsigned long long total = 0;
    for (bool more = true; more;) {
      unsigned slot = 0;
      {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stop || m_made - std::min(m_taken, m_summed) < kPieces; });
        if (m_stop) break;
        slot = unsigned(m_made % kPieces);
      }
      // The piece is filled whole unless the stream ends in it.
      char* out = m_buffers.get() + slot * kPieceBytes;
      std::size_t got = 0;
      bool damaged = false;
      while (got < kPieceBytes) {
        if (z.avail_in == 0 && read < m_part.packed) {
          const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(m_part.packed - read, kPackedPiece));
          if (!m_part.file->ReadAt(in.get(), n, m_part.offset + read)) {
            damaged = true;
            break;
          }
          read += n;
          z.next_in = reinterpret_cast<Bytef*>(in.get());
          z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = reinterpret_cast<Bytef*>(out + got);
        z.avail_out = static_cast<uInt>(kPieceBytes - got);
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
          damaged = true;
          break;
        }
        const std::size_t n = kPieceBytes - got - z.avail_out;
        got += n;
        total += n;
        // More than the part declares: damage, found before another byte is made.
        if (total > m_part.size) {
          damaged = true;
          break;
        }
        if (rc == Z_STREAM_END) {
          more = false;
          whole = total == m_part.size;
          break;
        }
        if (n == 0 && z.avail_in == 0) {  // truncated
          damaged = true;
          break;
        }
      }
      if (damaged) break;
      std::lock_guard lock(m_mutex);
      m_sizes[slot] = got;
      ++m_made;
      m_changed.notify_all();
    }
    inflateEnd(&z);
  }
  std::lock_guard lock(m_mutex);
  m_ended = true;
  m_whole = whole;
  m_changed.notify_all();
}

}  // namespace tarvex::excel
