// Fuzz target: a workbook in the format that TARVEX_FUZZ_XLS chooses: 0, an XML workbook's
// bytes, opened and walked cell by cell; 1, a binary workbook's bytes, parsed as the helper
// parses them (in this process) and its answer read back; 2, an answer of the helper, read
// as the program reads it.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "import/fuzz/FuzzSupport.h"
#include "platform/excel/Workbook.h"
#include "platform/excel/XlsChild.h"

#ifndef TARVEX_FUZZ_XLS
#define TARVEX_FUZZ_XLS 0
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEX_FUZZ_HEAP_HOOKS 1
#endif
#endif
#if !defined(TARVEX_FUZZ_HEAP_HOOKS) && defined(__SANITIZE_ADDRESS__)
#define TARVEX_FUZZ_HEAP_HOOKS 1
#endif

#if TARVEX_FUZZ_HEAP_HOOKS
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

#if TARVEX_FUZZ_XLS == 0
constexpr std::uint64_t kBudgetScale = 1024;
// What a read may take beside its budget: its fixed scratch (the zip window, a piece being
// unpacked, zlib's state) and the old block of a container while it moves to a larger one.
constexpr std::uint64_t kFixedScratch = 1u << 20;
#endif

// The heap's bytes in use and their peak, kept by the sanitizer's allocation hooks (without
// sanitizers, nothing is watched).
std::atomic<std::int64_t> g_live{0}, g_peak{0};

#if TARVEX_FUZZ_HEAP_HOOKS
void OnMalloc(const volatile void*, std::size_t size) {
  const std::int64_t live = g_live.fetch_add(std::int64_t(size), std::memory_order_relaxed) + std::int64_t(size);
  std::int64_t peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}
void OnFree(const volatile void* ptr) {
  g_live.fetch_sub(std::int64_t(__sanitizer_get_allocated_size(const_cast<const void*>(ptr))),
                   std::memory_order_relaxed);
}
#endif

void WatchHeap() {
#if TARVEX_FUZZ_HEAP_HOOKS
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  (void)installed;
#endif
}

// The heap's peak growth since the last call (0 without sanitizers).
[[maybe_unused]] std::int64_t HeapGrowthSince(std::int64_t& baseline) {
  const std::int64_t growth = g_peak.load() - baseline;
  baseline = g_live.load();
  g_peak.store(baseline);
  return growth;
}

[[maybe_unused]] bool Watched() {
#if TARVEX_FUZZ_HEAP_HOOKS
  return true;
#else
  return false;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  fuzzsupport::Init();
  WatchHeap();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
#if TARVEX_FUZZ_XLS == 2
  // What the program reads of the helper is its answer: one that reads must write back the
  // same.
  tarvex::excel::XlsContents contents;
  std::string error;
  if (tarvex::excel::DecodeXls(bytes, contents, error) && error.empty()) {
    tarvex::excel::XlsContents back;
    std::string backError;
    if (!tarvex::excel::DecodeXls(tarvex::excel::EncodeXls(contents), back, backError))
      std::abort();  // an answer written from what was read reads again
  }
  return 0;
#elif TARVEX_FUZZ_XLS == 1
  // The helper's own parse (the program runs it in a child process under its limits) within
  // the limits the program gives it for a file of this size, and its answer read back.
  static const bool prepared = (tarvex::excel::PrepareXlsParser(), true);
  (void)prepared;
  const tarvex::excel::ReadBudget budget = tarvex::excel::WorkbookBudget(size);
  tarvex::excel::XlsContents contents;
  const std::string error =
      tarvex::excel::ParseXlsBytes(bytes, "book.xls", contents, budget.bytes / 32, budget.bytes);
  const std::string answer = error.empty() ? tarvex::excel::EncodeXls(contents) : tarvex::excel::EncodeXlsError(error);
  tarvex::excel::XlsContents back;
  std::string backError;
  if (!tarvex::excel::DecodeXls(answer, back, backError)) std::abort();  // its own answer reads
  return 0;
#else
  const std::string path = fuzzsupport::WriteFile("book.xlsx", bytes);
  // The reader's own budget rule at 1/1024 of its size: a read stops within about a thousand
  // cells or 256 KB of XML, so an input crossing a budget costs milliseconds under the
  // sanitizers, and the refusals stay among what is fuzzed. What the scale would hide (an
  // allocation the budget is not told of, which shrinks with it) the heap shows: the read's
  // peak growth of the heap stays within twice its budget (a container's old block is freed
  // after the new one is made) and its fixed scratch, at any scale. The program's budget
  // itself is crossed by the unit tests of the same shapes.
  tarvex::excel::ReadBudget budget = tarvex::excel::WorkbookBudget(size);
  budget.bytes = std::max<std::uint64_t>(budget.bytes / kBudgetScale, 1);
  budget.xmlBytes = std::max<std::uint64_t>(budget.xmlBytes / kBudgetScale, 1);
  std::int64_t baseline = 0;
  HeapGrowthSince(baseline);
  std::string error;
  auto book = tarvex::excel::Workbook::Open(path, &error, {}, nullptr, &budget);
  const std::int64_t growth = HeapGrowthSince(baseline);
  if (Watched() && growth > std::int64_t(2 * budget.bytes + kFixedScratch)) {
    std::fprintf(stderr, "workbook read grew the heap by %lld bytes on a budget of %llu\n",
                 static_cast<long long>(growth), static_cast<unsigned long long>(budget.bytes));
    std::abort();  // a finding: memory the read's budget was not told of
  }
  if (!book) return 0;
  for (int s = 0; s < book->SheetCount(); ++s) {
    tarvex::excel::Sheet* sheet = book->GetSheet(s);
    // The used area may be large and sparse: a bounded walk of its corner.
    const int lastRow = std::min(sheet->LastRow(), sheet->FirstRow() + 64);
    const int lastCol = std::min(sheet->LastCol(), sheet->FirstCol() + 16);
    for (int r = sheet->FirstRow(); r < lastRow; ++r) {
      sheet->RowHeight(r);
      for (int c = sheet->FirstCol(); c < lastCol; ++c) {
        const tarvex::excel::CellValue v = sheet->Cell(r, c);
        tarvex::excel::DateParts parts;
        if (v.isDate) book->UnpackDate(v.number, parts);
        tarvex::excel::MergeRange range;
        sheet->GetMerge(r, c, range);
      }
    }
  }
  return 0;
#endif
}
