#pragma once
// The one budget of a workbook read, charged where the read grows. Every allocation that a
// reader makes from what a file says (cells, texts, attributes, open elements, the XML
// parser's own state, reserves, the package's parts) asks the meter first, with the bytes it
// is about to hold; past the budget the meter refuses and the read stops before it takes the
// memory. The meter also counts unpacked XML (work, not memory), the nesting of elements, and
// asks the read's cancel check: every element of every part goes through Enter, every piece
// unpacked through Unpacked, so a read of any structure is stopped within a few milliseconds.
// Work done on another thread for the read has a share of the meter of its own (leases drawn
// from the read's budget, stopped with it).
//
// Internal to platform/excel.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/excel/Workbook.h"

namespace tarvex::excel {

// The floor of a read's budget of memory: what any workbook may hold however small its file.
constexpr std::uint64_t kFloorBytes = 64ull << 20;
// The floor of the budget of unpacked XML.
constexpr std::uint64_t kFloorXmlBytes = 256ull << 20;
// What a node of a std::map holds beside its value (links and colour).
constexpr std::uint64_t kMapNodeBytes = 4 * sizeof(void*);

class ReadMeter {
 public:
  // Deeper nesting than any real workbook part has (a worksheet's cells are 7 deep, its
  // extensions about 10).
  static constexpr int kMaxDepth = 64;
  // Steps (elements, charges) between two looks at the cancel check.
  static constexpr unsigned kPollEvery = 4096;
  // What a share draws from its source at a time.
  static constexpr std::uint64_t kLeaseBytes = 256 << 10;

  ReadMeter(const ReadBudget& budget, const CancelCheck* cancel) : m_budget(budget), m_cancel(cancel) {}
  // A share of source's budget for a piece of the read done on another thread (a block of a
  // sheet's rows): what it holds is drawn from source in leases (source may be charged from
  // other threads meanwhile), a stop of source stops it, and it asks no cancel check itself
  // (source's thread does). Its nesting starts at depth. Used by one thread at a time; what it
  // drew is given back to source when it goes.
  ReadMeter(ReadMeter& source, int depth)
      : m_budget(source.m_budget), m_cancel(nullptr), m_depth(depth), m_source(&source) {}
  ~ReadMeter() {
    if (m_source) m_source->Free(m_lease);
  }
  ReadMeter(const ReadMeter&) = delete;
  ReadMeter& operator=(const ReadMeter&) = delete;

  // Counts bytes the read is about to hold. False, and Stopped from then on, when they take it
  // past its budget (they are then not counted).
  bool Hold(std::uint64_t bytes) {
    if (m_over.load(std::memory_order_relaxed)) return false;
    if (m_source) {
      const std::uint64_t held = m_held.load(std::memory_order_relaxed);
      if (bytes > m_lease - held) {
        const std::uint64_t more = std::max(bytes - (m_lease - held), kLeaseBytes);
        if (!m_source->Draw(more)) {
          m_over.store(true, std::memory_order_relaxed);
          return false;
        }
        m_lease += more;
      }
      m_held.store(held + bytes, std::memory_order_relaxed);
    } else if (!Draw(bytes)) {
      return false;
    }
    return Poll();
  }
  // Gives back bytes held by something the read freed.
  void Free(std::uint64_t bytes) {
    std::uint64_t held = m_held.load(std::memory_order_relaxed);
    while (!m_held.compare_exchange_weak(held, held - std::min(held, bytes), std::memory_order_relaxed)) {
    }
  }

  // Room in container c for more elements: holds what its growth allocates (a vector or a
  // string grows to at least twice its capacity).
  template <typename C>
  bool Room(const C& c, std::size_t more = 1) {
    const std::size_t need = c.size() + more;
    if (need <= c.capacity()) return !Stopped();
    const std::size_t grown = std::max(need, 2 * c.capacity());
    return Hold(std::uint64_t(grown - c.capacity()) * sizeof(typename C::value_type));
  }
  // The heap bytes of a string of n bytes (short strings live inside the object).
  static std::uint64_t StringBytes(std::size_t n) { return n > 15 ? n + 1 : 0; }

  // Counts bytes of XML unpacked; false past the budget of XML. Asks the cancel check.
  bool Unpacked(std::uint64_t bytes) {
    m_unpacked += bytes;
    if (m_unpacked > m_budget.xmlBytes) m_over.store(true, std::memory_order_relaxed);
    AskCancel();
    return !Stopped();
  }

  // An element starts: false when it nests deeper than kMaxDepth (the part is damaged) or the
  // read has stopped.
  bool Enter() {
    if (++m_depth > kMaxDepth) m_tooDeep = true;
    return !m_tooDeep && Poll();
  }
  void Leave() {
    if (m_depth > 0) --m_depth;
  }
  // A new part is read from its start.
  void ResetDepth() { m_depth = 0; }
  // How deep the element read last is (the part's root is 1).
  int Depth() const { return m_depth; }

  // True once the read is past its budget or was cancelled (a share: or its source).
  bool Stopped() const {
    return m_over.load(std::memory_order_relaxed) || m_cancelled.load(std::memory_order_relaxed) ||
           (m_source && m_source->Stopped());
  }
  bool OverBudget() const { return m_over.load(std::memory_order_relaxed); }
  bool Cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
  bool TooDeep() const { return m_tooDeep; }
  // Marks the read as past its budget (a limit found outside the meter).
  void SetOverBudget() { m_over.store(true, std::memory_order_relaxed); }
  void SetCancelled() { m_cancelled.store(true, std::memory_order_relaxed); }
  // Whether the cancel check says stop now (asked at once).
  bool AskCancel() {
    if (!Cancelled() && m_cancel && *m_cancel && (*m_cancel)()) SetCancelled();
    return Cancelled();
  }
  const CancelCheck* Cancel() const { return m_cancel; }
  void SetCancel(const CancelCheck* cancel) { m_cancel = cancel; }

  const ReadBudget& Budget() const { return m_budget; }
  std::uint64_t Held() const { return m_held.load(std::memory_order_relaxed); }
  std::uint64_t Peak() const { return m_peak.load(std::memory_order_relaxed); }

 private:
  // Counts bytes against the budget, from any thread; false (and over budget) past it.
  bool Draw(std::uint64_t bytes) {
    std::uint64_t held = m_held.load(std::memory_order_relaxed);
    do {
      if (bytes > m_budget.bytes - std::min(held, m_budget.bytes)) {
        m_over.store(true, std::memory_order_relaxed);
        return false;
      }
    } while (!m_held.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    std::uint64_t peak = m_peak.load(std::memory_order_relaxed);
    while (peak < held + bytes && !m_peak.compare_exchange_weak(peak, held + bytes, std::memory_order_relaxed)) {
    }
    return true;
  }
  // One step of work: the cancel check is asked every kPollEvery steps.
  bool Poll() {
    if (++m_steps % kPollEvery == 0) AskCancel();
    return !Stopped();
  }

  ReadBudget m_budget;
  const CancelCheck* m_cancel;
  std::uint64_t m_lease = 0;  // a share: what it drew from its source
  std::atomic<std::uint64_t> m_held{0}, m_peak{0};
  std::uint64_t m_unpacked = 0;
  unsigned m_steps = 0;
  int m_depth = 0;
  bool m_tooDeep = false;
  // What Stopped() reads, which the shares on other threads ask at their every step: a cache
  // line of its own, apart from the counts this meter's thread writes at its every step (else
  // each of those writes would take the line from the shares' cores and back).
  alignas(64) std::atomic<bool> m_over{false}, m_cancelled{false};
  ReadMeter* m_source = nullptr;
};

}  // namespace tarvex::excel
