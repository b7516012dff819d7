// The row reader cuts the data file into pieces that threads scan at once: whatever the piece
// size, the rows must come out as one sequential scan gives them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <random>

#include "document/tests/FakeDocServices.h"
#include "import/GbkLineReader.h"
#include "import/LogRowReader.h"
#include "import/LogRowScan.h"
#include "import/tests/LoaderTestFiles.h"

using namespace tarvex::import;
using namespace loadertest;
using doctest::LocalTime;

namespace {

// Holds one row in comparable form. The defaulted equality compares floats exactly and without
// tolerance, so an expected value must be the very float the reader yields, and a NaN would never
// match.
struct Row {
  bool ok;
  std::int64_t time;
  float fraction;
  std::vector<float> values;
  bool operator==(const Row&) const = default;
};

// Drains a reader into one list: NextBatch is called until it returns null, and each batch is
// copied out before the next is asked for. The columns {2, 4} count from 0, so in the row "date
// time 1.5 x 2.25" they pick 1.5 and 2.25.
std::vector<Row> ReadAll(const std::filesystem::path& path, unsigned threads, std::uint64_t piece) {
  LogRowReader reader(path, 0, {2, 4}, threads, piece);
  std::vector<Row> rows;
  while (LogRowBatch* b = reader.NextBatch()) {
    for (size_t i = 0; i < b->Size(); ++i) {
      // The time is read only where TimeOk says so, and 0 stands in otherwise, which is why a
      // refused row is expected as {false, 0, ...}.
      rows.push_back({b->TimeOk(i), b->TimeOk(i) ? b->Time(i) : 0, b->Fraction(i),
                      {b->Values(i)[0], b->Values(i)[1]}});
    }
  }
  return rows;
}

}  // namespace

// The rows depend on each other, which is what makes cutting the file delicate: a field a row
// lacks is taken from the row before it, even if that row lies in another piece.
TEST(LogRowReaderTest, AnyPieceSizeGivesTheSameRows) {
  doctest::UseShanghaiTime();
  doctest::TempFolder folder;
  const auto path = folder.path / "rows.log";
  WriteGbkLines(path, {
                          "2024-03-05\t10:00:00.05\t1.5\tx\t2.25",
                          "2024-03-05 10:00:01.10 3 x 4 extra fields beyond the tenth one here",
                          "2024-03-05\t10:00:02.00\t5",          // third field missing: 4 kept
                          "2024-03-06",                          // a new date, the old time
                          "\n",                                  // no fields: all kept
                          "1900-01-01\t10:00:03.50\t6\tx\t7",    // refused date
                          "2024-03-05\t10:00:04.00\t六十\tx\t8",   // GBK text: not a number
                          "2024-03-05\t10:00:05.00\t-9.5e1\tx\t+10",
                          "",                                    // an empty line ends the rows
                          "2024-03-05\t10:00:06.00\t11\tx\t12",
                      });
  // Eight rows come from ten lines, as the empty line stops the scan before 11 and 12. The row "5"
  // keeps the 4 above it, and "2024-03-06" keeps the time 10:00:02. The refused row has its
  // fraction as 50, the digits behind the dot undivided, where an accepted ".05" gives 0.05.
  const std::vector<Row> expected = {
      {true, LocalTime(2024, 3, 5, 10, 0, 0), 0.05f, {1.5f, 2.25f}},
      {true, LocalTime(2024, 3, 5, 10, 0, 1), 0.10f, {3, 4}},
      {true, LocalTime(2024, 3, 5, 10, 0, 2), 0.0f, {5, 4}},
      {true, LocalTime(2024, 3, 6, 10, 0, 2), 0.0f, {5, 4}},
      {true, LocalTime(2024, 3, 6, 10, 0, 2), 0.0f, {5, 4}},
      {false, 0, 50.0f, {6, 7}},
      {true, LocalTime(2024, 3, 5, 10, 0, 4), 0.0f, {0, 8}},
      {true, LocalTime(2024, 3, 5, 10, 0, 5), 0.0f, {-95, 10}},
  };
  for (unsigned threads : {1u, 3u}) {
    // The first row is 33 bytes long, so pieces of 1 to 13 put cuts inside its date, time and
    // values, while 1000 is more than the whole file.
    for (std::uint64_t piece : {1u, 2u, 3u, 7u, 13u, 40u, 64u, 1000u, 0u}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", piece " + std::to_string(piece));
      EXPECT_EQ(ReadAll(path, threads, piece), expected);
    }
  }
}

// The same rows with carriage returns, with line feeds alone and with both.
TEST(LogRowReaderTest, LineFeedsAloneEndRowsAsCarriageReturnsDo) {
  doctest::UseShanghaiTime();
  doctest::TempFolder folder;
  const std::vector<std::string> lines = {
      "2024-03-05\t10:00:00.05\t1.5\tx\t2.25", "2024-03-05\t10:00:01.10\t3\tx\t4",
      "2024-03-05\t10:00:02.00\t5", "2024-03-06", "2024-03-05\t10:00:05.00\t6\tx\t7"};
  // With blank set, a second line end makes an empty line, and the row behind it must not be read.
  // CR LF goes without it, since the line between two such pairs holds a line feed and so is not
  // empty.
  auto join = [&](const char* end, bool blank) {
    std::string text;
    for (const auto& l : lines) text += l + end;
    return blank ? text + end + "2024-03-05\t10:00:06.00\t8\tx\t9" + end : text;
  };
  const auto path = folder.path / "rows.log";
  WriteBytes(path, join("\r", true));
  // The carriage return file read by one thread is the reference. Its size is checked first, so
  // that the comparisons below cannot pass on two empty results.
  const std::vector<Row> expected = ReadAll(path, 1, 0);
  ASSERT_EQ(expected.size(), 5u);  // the empty line ends the rows
  struct Case {
    const char* end;
    bool blank;
  } cases[] = {{"\n", true}, {"\r\n", false}};
  for (const Case& c : cases) {
    // The same path is written anew for each case, which works because ReadAll destroys its reader
    // before it returns.
    WriteBytes(path, join(c.end, c.blank));
    std::vector<Row> want = expected;
    // The line feed behind the last carriage return is one more row without fields.
    if (!c.blank) want.push_back(expected.back());
    for (std::uint64_t piece : {1u, 2u, 3u, 5u, 17u, 0u}) {
      SCOPED_TRACE(std::string(c.end == std::string("\n") ? "LF" : "CR LF") + ", piece " +
                   std::to_string(piece));
      EXPECT_EQ(ReadAll(path, 2, piece), want);
    }
  }
}

TEST(GbkLineReaderTest, LineFeedsEndLinesOnlyWhenAsked) {
  doctest::TempFolder folder;
  const auto path = folder.path / "lines.txt";
  // Holds the lines expected in each of the three modes. CarriageReturn leaves line feeds in the
  // text. AnyEnd ends at either byte, but a line feed right behind a carriage return opens the
  // next line: "b\r\nc" gives "b" and "\nc". AnyEndOrPair takes the two as one end and gives "b"
  // and "c".
  struct Case {
    std::string bytes;
    std::vector<std::string> carriageReturn, anyEnd, anyEndOrPair;
  } cases[] = {
      {"a\nb\r\nc\rd\n\ne",
       {"a\nb", "\nc", "d\n\ne"},
       {"a", "b", "\nc", "d", "", "e"},
       {"a", "b", "c", "d", "", "e"}},
      {"\n\r\n", {"\n", "\n"}, {"", "", "\n"}, {"", ""}},
      {"\r\n\n", {"", "\n\n"}, {"", "\n"}, {"", ""}},
      // Line ends on both sides of the reader's 1 MiB buffer.
      {std::string((1 << 20) - 1, 'x') + "\r\ny\n",
       {std::string((1 << 20) - 1, 'x'), "\ny\n"},
       {std::string((1 << 20) - 1, 'x'), "\ny"},
       {std::string((1 << 20) - 1, 'x'), "y"}},
      {std::string(1 << 20, 'x') + "\nz",
       {std::string(1 << 20, 'x') + "\nz"},
       {std::string(1 << 20, 'x'), "z"},
       {std::string(1 << 20, 'x'), "z"}},
  };
  using Ends = GbkLineReader::Ends;
  for (const Case& c : cases) {
    WriteBytes(path, c.bytes);
    for (Ends ends : {Ends::CarriageReturn, Ends::AnyEnd, Ends::AnyEndOrPair}) {
      GbkLineReader reader;
      ASSERT_TRUE(reader.Open(path, ends));
      std::vector<std::string> got;
      // ReadLine hands out a view, and emplace_back copies its text, so the collected lines don't
      // depend on what the reader does with its memory afterwards.
      std::string_view line;
      while (reader.ReadLine(line)) got.emplace_back(line);
      EXPECT_EQ(got, ends == Ends::AnyEnd         ? c.anyEnd
                     : ends == Ends::AnyEndOrPair ? c.anyEndOrPair
                                                  : c.carriageReturn)
          << c.bytes.substr(0, 16) << " mode " << static_cast<int>(ends);
      // Once the lines are used up, the position equals the file size, so line ends count as read
      // even though they are not in the returned text.
      EXPECT_EQ(reader.Position(), c.bytes.size());
    }
  }
}

TEST(LogRowReaderTest, LastRowWithoutLineEndAndEmptyFile) {
  doctest::UseShanghaiTime();
  doctest::TempFolder folder;
  const auto path = folder.path / "rows.log";
  // The last argument is written without a line end, so its row is ended by the end of the file
  // alone.
  WriteGbkLines(path, {"2024-03-05\t10:00:00.00\t1\tx\t2"}, "2024-03-05\t10:00:01.00\t3\tx\t4");
  for (std::uint64_t piece : {5u, 0u}) {
    const auto rows = ReadAll(path, 2, piece);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].values, (std::vector<float>{3, 4}));
  }
  // A file of zero bytes is not an error: the first NextBatch returns null and no row comes out.
  WriteBytes(path, "");
  EXPECT_TRUE(ReadAll(path, 2, 0).empty());
}

// Rows longer than what is read behind a piece at first (a piece's last row is completed in
// reads of growing length), and runs of rows with a date alone: each takes the time of the
// last row before it that has one, in whatever piece that row lies.
TEST(LogRowReaderTest, LongRowsAndRunsOfDatesAloneGiveTheSameRowsInAnyPieces) {
  doctest::UseShanghaiTime();
  doctest::TempFolder folder;
  const auto path = folder.path / "rows.log";
  const std::string pad(3000, ' ');
  WriteGbkLines(path, {
                          "2024-03-05\t10:00:00.05\t1\tx\t2" + pad,
                          "2024-03-06",
                          "2024-03-07" + pad,
                          "2024-03-08",
                          "2024-03-05 10:00:01.10 3 x 4" + std::string(9000, ' ') + "5",
                          "2024-03-09",
                          "2024-03-10",
                          "\n",
                          "2024-03-11",
                      });
  const std::int64_t at0 = LocalTime(2024, 3, 5, 10, 0, 0), at1 = LocalTime(2024, 3, 5, 10, 0, 1);
  // A fixed day of 86400 seconds is right here because Shanghai has no clock change in these
  // dates. The row "2024-03-09" follows one at 10:00:01 on the 5th, so it is expected at at1 + 4 *
  // day.
  const std::int64_t day = 24 * 3600;
  const std::vector<Row> expected = {
      {true, at0, 0.05f, {1, 2}},
      {true, at0 + day, 0.05f, {1, 2}},
      {true, at0 + 2 * day, 0.05f, {1, 2}},
      {true, at0 + 3 * day, 0.05f, {1, 2}},
      {true, at1, 0.10f, {3, 4}},
      {true, at1 + 4 * day, 0.10f, {3, 4}},
      {true, at1 + 5 * day, 0.10f, {3, 4}},
      {true, at1 + 5 * day, 0.10f, {3, 4}},
      {true, at1 + 6 * day, 0.10f, {3, 4}},
  };
  // The first row takes 3028 bytes, so with pieces of 1500 it reaches into the third, and the
  // second piece holds no row start at all. The sizes 1023 and 1024 lie on both sides of a round
  // size.
  for (std::uint64_t piece : {7u, 500u, 1023u, 1024u, 1500u, 4096u, 0u}) {
    SCOPED_TRACE("piece " + std::to_string(piece));
    EXPECT_EQ(ReadAll(path, 1, piece), expected);
    EXPECT_EQ(ReadAll(path, 3, piece), expected);
  }
}

TEST(LogRowScanTest, ValuesMatchTheCConversionRoundedToFloat) {
  // Fields are converted as (float)atof(field): check the fast paths against strtod.
  std::vector<std::string> texts = {"0",     "-0",    "65.3",  "+7.25", "5.",     ".5",    "-.5",
                                    "1e5",   "0x10",  "abc",   "-",     "+",      ".",     "1.2.3",
                                    "12dB",  "inf",   "-nan",  "0.1",   "16777217", "9.999999", "123456789012345",
                                    "1234567890123456", "0.0000000001", "99999.99", "3.4028236e38",
                                    "--5", "+-5", "-+5", "0x", "-0x1p3", "0xg"};
  // The fixed seed gives the same texts in every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const int whole = static_cast<int>(random() % 100000000);
    // Up to 8 digits before the dot and 11 behind it make numbers with more digits than a double
    // holds exactly, as well as short ones.
    const int decimals = static_cast<int>(random() % 12);
    std::string t = std::to_string(whole);
    if (decimals > 0) {
      t += '.';
      for (int k = 0; k < decimals; ++k) t += static_cast<char>('0' + random() % 10);
    }
    if (random() % 3 == 0) t = "-" + t;
    texts.push_back(t);
  }
  // Maps a field's index to the slot its value goes to, with -1 for fields that are not converted.
  // Only field 2 is wanted here, behind the "d" and the "t".
  std::array<int, kMaxRowFields> slotOf;
  slotOf.fill(-1);
  slotOf[2] = 0;
  // Each row is scanned alone, through the value cache, and inside a longer text that the scan
  // may read on into.
  // The table of a short text is small: its values must be as exact.
  FieldValueCache cache, small(40);
  // Both caches live across all texts, so a value kept for one text must not be given out for
  // another.
  for (const std::string& t : texts) {
    // The detour through double is part of the rule: 16777217 is exact as a double and becomes
    // 16777216 as a float.
    const float expected = static_cast<float>(std::strtod(t.c_str(), nullptr));
    for (const std::string& text : {"d t " + t, "d t " + t + std::string(130, ' ') + "x"}) {
      // What follows the row looks like more input, so a scan that took bytes beyond the row's end
      // into a field would give a wrong value or field count.
      const std::string padded = text + "\r9.75 " + std::string(160, '7');
      for (int way = 0; way < 3; ++way) {
        const std::string_view line =
            way == 2 ? std::string_view(padded).substr(0, text.size()) : std::string_view(text);
        std::array<std::string_view, kMaxRowFields> fields;
        std::array<float, kMaxRowFields> values{};
        // Way 0 uses no cache, way 1 the large one and way 2 the small one. Only way 2 passes true
        // for the last two arguments, and only there is the row a view into a longer text.
        FieldValueCache* through = way == 1 ? &cache : way == 2 ? &small : nullptr;
        ASSERT_EQ(ScanRowFields(line, fields, slotOf, values, through, way == 2, way == 2),
                  text.size() > 128 ? 4 : 3);
        // NaN is unequal to itself, so it needs a check of its own.
        if (std::isnan(expected)) {
          EXPECT_TRUE(std::isnan(values[0])) << t;
        } else {
          // Comparing bits tells -0 from 0, which a float comparison would not.
          EXPECT_EQ(std::bit_cast<std::uint32_t>(values[0]), std::bit_cast<std::uint32_t>(expected))
              << t << " way " << way;
        }
        EXPECT_EQ(fields[2], t);
      }
    }
  }
}

TEST(LogRowScanTest, FieldsSplitAtAnyWhitespaceUpToTen) {
  std::array<int, kMaxRowFields> slotOf;
  slotOf.fill(-1);
  std::array<std::string_view, kMaxRowFields> fields;
  std::array<float, kMaxRowFields> values{};
  // Leading whitespace opens no empty field, and two spaces separate like one. Both lines hold
  // more than ten words, so the count stops at 10 with "j" as the last field. The 200 spaces put
  // the first field beyond byte 128.
  for (const std::string& line :
       {std::string("\n a\tb\vc\fd\re  f g h i j k l"), std::string(200, ' ') + "a b c d e f g h i j k"}) {
    ASSERT_EQ(ScanRowFields(line, fields, slotOf, values), 10) << line;
    EXPECT_EQ(fields[0], "a");
    EXPECT_EQ(fields[9], "j");
  }
  EXPECT_EQ(ScanRowFields("", fields, slotOf, values), 0);
  EXPECT_EQ(ScanRowFields(" \t ", fields, slotOf, values), 0);
  // One field fills all 128 bytes with no whitespace behind it, so the end of the text must close
  // it.
  const std::string exact(128, 'x');
  ASSERT_EQ(ScanRowFields(exact, fields, slotOf, values), 1);
  EXPECT_EQ(fields[0].size(), 128u);
}
