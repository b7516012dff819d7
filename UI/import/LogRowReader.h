#pragma once
// Reads the rows of an instrument log's data file: each row's date and time (scanned as
// ParseDateTimeHundredths does) and the values of the chosen fields. The file is cut into
// pieces of half a megabyte that worker threads read and scan at the same time (a row belongs
// to the piece it starts in); the pieces come out in file order, as batches of rows.
//
// A row with fewer fields than the one before keeps the earlier row's text in the missing
// fields: its values repeat, and a row without a time field has the earlier date and time.
// Batches come with these rows already resolved.
#include <cstdint>
#include <functional>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::sync {
class SideBySidePool;
}

namespace tarvex::import {

// Where a batch's values go: one memory block of 32-bit floats per chosen field.
using LogValueTargets = std::vector<float*>;

class LogRowBatch;

class LogRowReader {
 public:
  // Reads path from byte offset on; fields are the indices (0-based, 2..9) of the row fields
  // whose values are wanted. threads 0 chooses from the machine; pieceBytes 0 takes the
  // usual piece size.
  LogRowReader(const std::filesystem::path& path, std::uint64_t offset, std::vector<int> fields,
               unsigned threads = 0, std::uint64_t pieceBytes = 0);
  ~LogRowReader();
  LogRowReader(const LogRowReader&) = delete;
  LogRowReader& operator=(const LogRowReader&) = delete;

  bool IsOpen() const { return m_fd >= 0; }

  // The read's cancel check (document/ReadCancel.h), as the line readers have it: once
  // cancelled() says so, the next NextBatch throws ReadCancelled.
  void SetCancel(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

  // The fields a whole row has (date, time and one per column of the column line). A row with
  // fewer whitespace-separated fields that has tabs is split at its tabs instead, so that an
  // empty column leaves the later ones in their places. 0 (the default): not known.
  void SetRowWidth(int fields) { m_rowWidth = fields; }

  // The next batch of rows, in file order; null after the last one (the end of the file, or
  // the batch that holds an empty line: its rows stop there). Valid until the next call.
  LogRowBatch* NextBatch();

  // Writes the batch's values into the targets at the record indices that the caller has set
  // (LogRowBatch::SetIndex), on a worker thread; the batch is kept until that is done. A null
  // target is skipped. Finish waits for every write.
  void Store(const LogValueTargets& targets);
  void Finish();

 private:
  void Refill();
  void Resolve(LogRowBatch& b);

  int m_fd = -1;
  std::vector<int> m_fields;
  int m_rowWidth = 0;
  unsigned m_threads = 1;
  std::unique_ptr<tarvex::sync::SideBySidePool> m_pool;  // the worker threads, when more than one
  std::uint64_t m_pieceBytes = 0;
  std::uint64_t m_begin = 0;      // first byte of the rows
  std::uint64_t m_fileSize = 0;
  std::uint64_t m_nextStart = 0;  // start of the next piece to hand out
  bool m_done = false;
  std::function<bool()> m_cancelled;
  std::deque<std::pair<std::unique_ptr<LogRowBatch>, std::future<void>>> m_pending;
  std::unique_ptr<LogRowBatch> m_current;
  std::deque<std::pair<std::unique_ptr<LogRowBatch>, std::future<void>>> m_storing;
  std::vector<std::unique_ptr<LogRowBatch>> m_spare;  // batches to use again
  // What rows with missing fields take over from the row before them.
  std::vector<float> m_lastValues;
  std::string m_lastTimeText;
  bool m_lastOk = false;
  std::int64_t m_lastTime = 0;
  float m_lastFraction = 0;
};

// The rows of one piece of the file.
class LogRowBatch {
 public:
  size_t Size() const { return m_rowCount; }
  // True when the rows end after this batch (an empty line follows its last row).
  bool EndsRows() const { return m_endsRows; }
  bool TimeOk(size_t i) const { return m_rows[i].timeOk != 0; }
  std::int64_t Time(size_t i) const { return m_rows[i].time; }
  float Fraction(size_t i) const { return m_rows[i].fraction; }
  const float* Values(size_t i) const { return m_values.get() + i * m_fieldCount; }
  // The record index row i goes to; -1 (the default) stores nothing.
  void SetIndex(size_t i, std::int64_t index) { m_index[i] = static_cast<std::int32_t>(index); }
  std::int32_t Index(size_t i) const { return m_index[i]; }

  struct Row {
    std::int64_t time = 0;
    float fraction = 0;
    std::uint32_t lineOffset = 0;
    std::uint32_t lineLength = 0;
    std::uint8_t fields = 0;
    std::uint8_t timeOk = 0;
    std::uint8_t converted = 0;  // the line is in the converted text
  };

 private:
  // Filled by the reader alone.
  friend class LogRowReader;
  std::uint64_t m_start = 0, m_end = 0;  // the piece of the file
  std::unique_ptr<char[]> m_buffer;      // what was read of the file
  size_t m_capacity = 0;
  size_t m_textBegin = 0, m_textSize = 0; // its rows, each ended by a line end or the file end
  std::string m_converted;               // UTF-8 of the lines that were not ASCII
  std::vector<Row> m_rows;
  std::unique_ptr<float[]> m_values;     // rows x chosen fields
  size_t m_valueCapacity = 0;
  float* ValuesFor(size_t rows);         // room for that many rows (keeps what it holds)
  std::vector<std::int32_t> m_index;
  size_t m_fieldCount = 0;
  size_t m_rowCount = 0;
  bool m_endsRows = false;
  std::string_view Text() const { return std::string_view(m_buffer.get() + m_textBegin, m_textSize); }
  std::string_view Line(size_t i) const;
  void Reserve(size_t bytes);  // keeps what the buffer holds
  void Clear();
  // Reads the rows that start inside the piece, and their lines' ends.
  void ReadPiece(int fd, std::uint64_t begin, std::uint64_t fileSize);
  // Reads and scans the piece: per row its line, field count, date and time, and the values of
  // the wanted fields.
  void Fill(int fd, std::uint64_t begin, std::uint64_t fileSize, const std::vector<int>& wanted);
};

}  // namespace tarvex::import
