/*
 * Keeps a measurement's samples as parallel vectors that share one index, with the time column
 * setting both the length and the room the others follow. Both append calls go through
 * AppendValues, which checks the budget and makes room before it pushes; the label marks are then
 * brought level with the samples. Readers take one value, one whole column, or a Row gathered from
 * every vector at one index. Analysis results are written sample by sample, or built in a Rewrite
 * between BeginRewrite and TakeRewrite and swapped in.
 */
#include "document/SampleColumns.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace {

// Asks for the kernel's large pages under the labels' texts about to be written from their
// start (a fault per 2 MB instead of per 4 KB); only advice. Texts of less are left as they are.
void AdviseLargePages(const std::string& texts) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kLarge = 2u << 20;
  const std::size_t bytes = texts.capacity();
  // A block of at least 4 MB holds at least one whole aligned 2 MB page wherever it starts.
  if (bytes < 2 * kLarge) return;
  const auto start = reinterpret_cast<std::uintptr_t>(texts.data());
  // Rounds the start up and the end down, so only whole large pages inside the buffer are advised:
  // a 6 MB block starting at 3 MB gives 4 MB to 8 MB. The masks work because kLarge is a power of
  // two.
  const std::uintptr_t from = (start + kLarge - 1) & ~(kLarge - 1);
  const std::uintptr_t to = (start + bytes) & ~(kLarge - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)texts;
#endif
}

// The static lets callers hold a reference to an empty column after the call returns.
const CSampleColumns::Column<float>& EmptyColumn() {
  static const CSampleColumns::Column<float> empty;
  return empty;
}

}  // namespace

float CSampleColumns::Value(std::size_t i, int column) const {
  if (column < 0 || column >= CDateObject::kMaxValueColumns) {
    CDateObject().Column(column);  // throws the record's out_of_range
  }
  // A column below ColumnCount() may still be an empty vector, so it must not be indexed before
  // this test. The sample index i is not checked.
  if (!Held(column)) return 0.0f;
  return m_values[static_cast<std::size_t>(column)][i];
}

// Unlike Value, a column out of range gives an empty result here, not an exception. An append that
// fills a higher column for the first time may move the vectors and so invalidate the reference.
const CSampleColumns::Column<float>& CSampleColumns::ColumnValues(int column) const {
  if (column < 0 || column >= ColumnCount()) return EmptyColumn();
  return m_values[static_cast<std::size_t>(column)];
}

std::string CSampleColumns::TimeLabel(std::size_t i) const {
  if (!m_labelEnd.empty() && (m_labelEnd[i] & kLabelled) != 0) {
    // With labels "ab" and "cde" on samples 0 and 1, the ends are 2 and 5, so sample 1 reads 3
    // bytes from offset 2. The mark bit must be masked off before any arithmetic on an end.
    const std::uint64_t begin = LabelBegin(i);
    return m_labelText.substr(begin, (m_labelEnd[i] & ~kLabelled) - begin);
  }
  return OwnTimeLabel(i);
}

std::string CSampleColumns::OwnTimeLabel(std::size_t i) const {
  char label[CDateObject::kTimeLabelSize];
  CDateObject::FormatTimeLabel(m_time[i], m_hundredths[i], label, CDateObject::kTimeLabelSize);
  return label;
}

CDateObject CSampleColumns::Row(std::size_t i) const {
  CDateObject row;
  // The record's value array is offset by one: column k lies in m_value[k + 1].
  for (int k : m_held) row.m_value[k + 1] = m_values[std::size_t(k)][i];
  row.m_time = m_time[i];
  row.m_hundredths = m_hundredths[i];
  row.m_N = N(i);
  row.m_PNL = PNL(i);
  row.m_C = C(i);
  row.m_PNLT = PNLT(i);
  const std::string label = TimeLabel(i);
  std::memcpy(row.m_timeLabel, label.data(),
              std::min<std::size_t>(label.size(), CDateObject::kTimeLabelSize - 1));
  return row;
}

void CSampleColumns::AppendValues(const CDateObject& row, std::int64_t time, int hundredths) {
  // The columns this row fills first: a column is held (and charged) from its first non-zero
  // value on; one that no sample fills costs nothing and reads 0.
  int added[CDateObject::kMaxValueColumns];
  int addedCount = 0;
  for (int k = 0; k < CDateObject::kMaxValueColumns; ++k) {
    if (row.m_value[k + 1] != 0.0f && !Held(k)) added[addedCount++] = k;
  }
  const std::int64_t columns = static_cast<std::int64_t>(m_held.size()) + addedCount;
  const std::int64_t samples = static_cast<std::int64_t>(size()) + 1;
  // Dividing avoids an overflowing product. With a budget of 100 and 3 columns, 100 / 3 is 33, so
  // the 34th sample is refused. A new column is charged for the earlier samples too, and nothing
  // has been changed yet when this throws.
  if (columns > 0 && samples > m_budget / columns) throw CellBudgetExceeded{m_budget};
  // A column filled for the first time holds 0 for the samples before.
  for (int a = 0; a < addedCount; ++a) {
    const int k = added[a];
    if (k >= ColumnCount()) m_values.resize(static_cast<std::size_t>(k) + 1);
    Column<float>& column = m_values[static_cast<std::size_t>(k)];
    // Takes the time column's capacity, so a column that starts late still gets the room Reserve
    // set aside.
    column.reserve(m_time.capacity());
    column.resize(size(), 0.0f);
    m_held.insert(std::upper_bound(m_held.begin(), m_held.end(), k), k);
    m_isHeld.set(static_cast<std::size_t>(k));
  }
  // Reserved ahead, so a failed push leaves every column at the same length.
  if (m_time.size() == m_time.capacity()) {
    const std::size_t next = std::max<std::size_t>(64, m_time.capacity() * 2);
    m_time.reserve(next);
    m_hundredths.reserve(next);
    for (int k : m_held) m_values[std::size_t(k)].reserve(next);
    if (!m_N.empty()) {
      m_N.reserve(next), m_PNL.reserve(next), m_C.reserve(next), m_PNLT.reserve(next);
    }
    if (!m_labelEnd.empty()) m_labelEnd.reserve(next);
  }
  for (int k : m_held) m_values[std::size_t(k)].push_back(row.m_value[k + 1]);
  if (!m_N.empty()) {
    m_N.push_back(0), m_PNL.push_back(0), m_C.push_back(0), m_PNLT.push_back(0);
  }
  m_hundredths.push_back(hundredths);
  // The time goes last because size() counts the times: the sample exists only once its other
  // values are in.
  m_time.push_back(time);
}

void CSampleColumns::Append(const CDateObject& row, std::int64_t time, int hundredths) {
  AppendValues(row, time, hundredths);
  // An unlabelled sample repeats the previous end without the mark, so its text is empty and the
  // next label begins at the right place.
  if (!m_labelEnd.empty()) m_labelEnd.push_back(m_labelEnd.back() & ~kLabelled);
}

void CSampleColumns::AppendLabelled(const CDateObject& row, std::int64_t time, int hundredths,
                                    std::string_view label) {
  label = label.substr(0, std::min<std::size_t>(label.size(), CDateObject::kTimeLabelSize - 1));
  if (m_labelEnd.empty()) {
    // The first label: the marks get the samples' room, and the texts room for as many
    // labels as long as this one (a file's labels are mostly of one length).
    m_labelEnd.reserve(m_time.capacity());
    // Samples appended before the first label get end 0 and no mark, so they show their time's own
    // label.
    m_labelEnd.assign(m_time.size(), 0);
    if (m_labelText.empty()) {
      m_labelText.reserve((m_time.capacity() - m_time.size()) * label.size());
      AdviseLargePages(m_labelText);
    }
  }
  m_labelText.append(label);
  try {
    AppendValues(row, time, hundredths);
    m_labelEnd.push_back(static_cast<std::uint64_t>(m_labelText.size()) | kLabelled);
  } catch (...) {
    // Takes back exactly the bytes appended above (label is already cut to its limit), for
    // instance when the budget refuses the sample.
    m_labelText.resize(m_labelText.size() - label.size());
    if (m_labelEnd.size() > m_time.size()) m_labelEnd.resize(m_time.size());
    throw;
  }
}

void CSampleColumns::SetTime(std::size_t i, std::int64_t time, int hundredths) {
  // The checked access guards the unchecked ones below, as the columns have equal length.
  m_time.at(i) = time;
  m_hundredths[i] = hundredths;
  // i's own label is dropped by its mark alone: its text stays where it lies (its end still
  // begins the next label), so a re-stamp costs the same however many labels follow.
  if (!m_labelEnd.empty()) m_labelEnd[i] &= ~kLabelled;
}

void CSampleColumns::SetPerceived(std::size_t i, float n, float pnl, float c, float pnlt) {
  if (i >= size()) throw std::out_of_range("sample index " + std::to_string(i) + " out of range");
  // The four fields are allocated together, so an empty m_N stands for all of them here and in the
  // appends.
  if (m_N.empty()) {
    m_N.assign(size(), 0), m_PNL.assign(size(), 0), m_C.assign(size(), 0), m_PNLT.assign(size(), 0);
  }
  m_N[i] = n;
  m_PNL[i] = pnl;
  m_C[i] = c;
  m_PNLT[i] = pnlt;
}

CSampleColumns::Rewrite CSampleColumns::BeginRewrite(bool labels) const {
  Rewrite r;
  r.m_size = size();
  if (m_N.empty()) {
    r.m_N.assign(size(), 0), r.m_PNL.assign(size(), 0), r.m_C.assign(size(), 0), r.m_PNLT.assign(size(), 0);
  } else {
    r.m_N = m_N, r.m_PNL = m_PNL, r.m_C = m_C, r.m_PNLT = m_PNLT;
  }
  // Stays false when the store has no labels; DropLabel then does nothing and TakeRewrite leaves
  // the marks alone.
  r.m_labels = labels && !m_labelEnd.empty();
  if (r.m_labels) r.m_labelEnd = m_labelEnd;
  return r;
}

void CSampleColumns::Rewrite::SetPerceived(std::size_t i, float n, float pnl, float c, float pnlt) {
  if (i >= m_size) throw std::out_of_range("sample index " + std::to_string(i) + " out of range");
  m_N[i] = n;
  m_PNL[i] = pnl;
  m_C[i] = c;
  m_PNLT[i] = pnlt;
}

void CSampleColumns::Rewrite::DropLabel(std::size_t i) {
  if (i >= m_size) throw std::out_of_range("sample index " + std::to_string(i) + " out of range");
  if (m_labels) m_labelEnd[i] &= ~kLabelled;
}

void CSampleColumns::TakeRewrite(Rewrite&& rewrite) {
  // Only the length is compared. A SetTime or SetPerceived on the store since BeginRewrite would
  // be overwritten by the older copy of the marks or fields.
  if (rewrite.m_size != size()) throw std::logic_error("a rewrite of another store");
  m_N.swap(rewrite.m_N);
  m_PNL.swap(rewrite.m_PNL);
  m_C.swap(rewrite.m_C);
  m_PNLT.swap(rewrite.m_PNLT);
  if (rewrite.m_labels) m_labelEnd.swap(rewrite.m_labelEnd);
  // Frees the old columns just swapped out and sets the length to 0, so the same rewrite cannot be
  // taken again by a store with samples.
  rewrite = Rewrite();
}

void CSampleColumns::Reserve(std::size_t samples) {
  if (samples <= m_time.capacity()) return;
  m_time.reserve(samples);
  m_hundredths.reserve(samples);
  for (int k : m_held) m_values[std::size_t(k)].reserve(samples);
  if (!m_N.empty()) {
    m_N.reserve(samples), m_PNL.reserve(samples), m_C.reserve(samples), m_PNLT.reserve(samples);
  }
  if (!m_labelEnd.empty()) m_labelEnd.reserve(samples);
}

std::vector<CSampleColumns::Room> CSampleColumns::Rooms() const {
  std::vector<Room> rooms;
  if (RoomSamples() == 0) return rooms;
  auto add = [&rooms](const auto& column) {
    using T = typename std::decay_t<decltype(column)>::value_type;
    // Capacity less size, in elements: an empty time column with room for 1000 samples gives a
    // block of 8000 bytes.
    const std::size_t spare = column.capacity() - column.size();
    if (spare > 0) rooms.push_back({reinterpret_cast<const char*>(column.data() + column.size()), spare * sizeof(T)});
  };
  add(m_time);
  add(m_hundredths);
  for (int k : m_held) add(m_values[std::size_t(k)]);
  if (!m_labelEnd.empty()) add(m_labelEnd);
  add(m_labelText);
  return rooms;
}

void CSampleColumns::clear() {
  // Swapping with an empty temporary releases the memory, which a vector's own clear() would keep.
  Column<std::int64_t>().swap(m_time);
  Column<std::int32_t>().swap(m_hundredths);
  std::vector<Column<float>>().swap(m_values);
  std::vector<int>().swap(m_held);
  m_isHeld.reset();
  std::vector<float>().swap(m_N);
  std::vector<float>().swap(m_PNL);
  std::vector<float>().swap(m_C);
  std::vector<float>().swap(m_PNLT);
  std::string().swap(m_labelText);
  Column<std::uint64_t>().swap(m_labelEnd);
}

// Blocks obtained from Rooms() must not be used after this, since shrinking may move the columns.
void CSampleColumns::ShrinkToFit() {
  m_time.shrink_to_fit();
  m_hundredths.shrink_to_fit();
  for (int k : m_held) m_values[std::size_t(k)].shrink_to_fit();
  m_labelText.shrink_to_fit();
  m_labelEnd.shrink_to_fit();
}
