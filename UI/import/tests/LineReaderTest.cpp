/*
 * Exercises the line readers and the small parsing and timing helpers behind the import code,
 * mostly by comparing results with tables of hand-worked values. The reader tests write exact
 * bytes to a temporary folder, read them back and compare both the text and the raw file offset
 * after each line. The cancel tests flip a flag between reads, or close a whole document read
 * before it starts. The remaining tests call the helpers directly on literals and need no files.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "document/tests/FakeDocServices.h"
#include "document/FileRead.h"
#include "document/TarvexDoc.h"
#include "import/DocReads.h"
#include "document/tests/DataEdit.h"
#include "import/GbkLineReader.h"
#include "document/ReadCancel.h"
#include "import/ReaderSupport.h"
#include "import/TextLineReader.h"
#include "import/tests/ReaderTestUtil.h"

using namespace tarvex::readers;

namespace {

// Binary mode keeps \r\n and \x1A exactly as given, which the offset checks depend on. An existing
// file is overwritten, so the cases of a table can share one name. The stream closes on return, so
// the bytes are on file before a reader opens the path.
std::string WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return path.string();
}

struct Read {
  std::vector<std::string> lines;
  std::vector<std::uint64_t> offsets;  // Tell() after each line
};

// Reads until ReadLine returns false, pairing each line with the reader's position right after it.
// A failed Open is recorded as a test failure but does not stop the function.
Read ReadAll(const std::string& path, TextLineReader::Ends ends, std::size_t maxChars) {
  TextLineReader reader;
  EXPECT_TRUE(reader.Open(path, ends));
  Read result;
  TextLine line;
  while (reader.ReadLine(line, maxChars)) {
    result.lines.push_back(line.gbk);
    result.offsets.push_back(reader.Tell());
  }
  return result;
}

}  // namespace

TEST(TextLineReaderTest, ReadsLikeWindowsTextMode) {
  doctest::TempFolder folder;
  struct Case {
    const char* name;
    std::string bytes;
    TextLineReader::Ends ends;
    std::size_t maxChars;
    std::vector<std::string> lines;
    std::vector<std::uint64_t> offsets;
  };
  // Offsets count raw bytes, not the characters returned. In "ab\rcd\r\nef\r" the first end takes
  // one byte (offset 3), the \r\n pair is consumed as one end (offset 7), and the last \r gives
  // 10. Newline mode returns the end as \n, while CarriageReturn mode drops it. With a limit of 4,
  // "abcdef\r\n" splits at offset 4 and loses nothing.
  const std::vector<Case> cases = {
      {"crlf is one newline", "ab\r\ncd\r\n", TextLineReader::Ends::Newline, 1023,
       {"ab\n", "cd\n"}, {4, 8}},
      {"lf lines and a last line without end", "ab\ncd", TextLineReader::Ends::Newline, 1023,
       {"ab\n", "cd"}, {3, 5}},
      {"a lone cr stays inside the line", "a\rb\r\n", TextLineReader::Ends::Newline, 1023,
       {"a\rb\n"}, {5}},
      {"cr-only file is one long text", "a\rb\rc", TextLineReader::Ends::Newline, 1023,
       {"a\rb\rc"}, {5}},
      {"long lines continue as the next read", "abcdef\r\n", TextLineReader::Ends::Newline, 4,
       {"abcd", "ef\n"}, {4, 8}},
      {"ctrl-z ends the text", "ab\r\n\x1A" "cd\r\n", TextLineReader::Ends::Newline, 1023,
       {"ab\n"}, {4}},
      {"carriage-return lines", "ab\rcd\r\nef\r", TextLineReader::Ends::CarriageReturn, 1024,
       {"ab", "cd", "ef"}, {3, 7, 10}},
      {"blank lines are read", "\r\n\r\nx", TextLineReader::Ends::Newline, 1023,
       {"\n", "\n", "x"}, {2, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = WriteBytes(folder.path / "f.txt", c.bytes);
    Read read = ReadAll(path, c.ends, c.maxChars);
    EXPECT_EQ(read.lines, c.lines);
    EXPECT_EQ(read.offsets, c.offsets);
  }
}

TEST(TextLineReaderTest, SeeksToRawOffsetsAndConvertsGbk) {
  doctest::TempFolder folder;
  std::string path = readertest::WriteGbk(folder.path / "g.txt", "测点\r\nSerial 2\r\n尾\r\n");
  TextLineReader reader;
  ASSERT_TRUE(reader.Open(path));
  // The sizes are GBK bytes: two 2-byte characters plus \r\n make 6, "Serial 2" plus \r\n makes
  // 10, and one 2-byte character plus \r\n makes 4.
  EXPECT_EQ(reader.FileSize(), 6u + 10u + 4u);
  TextLine line;
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line.utf8, "测点\n");
  EXPECT_EQ(line.Length(), 5);  // GBK characters, the line end counted once
  const std::uint64_t second = reader.Tell();
  EXPECT_EQ(second, 6u);
  ASSERT_TRUE(reader.ReadLine(line));
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line.utf8, "尾\n");
  EXPECT_FALSE(reader.ReadLine(line));
  // The reader has just run into the end of the file, so this also checks that Seek makes it
  // readable again. Offset 6 is the start of the second line.
  ASSERT_TRUE(reader.Seek(second));
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line.utf8, "Serial 2\n");
  EXPECT_FALSE(reader.Open((folder.path / "missing.txt").string()));
}

TEST(LineReaderCancel, EveryLineReadLooksAtTheCancelFirst) {
  doctest::TempFolder folder;
  const std::string path = WriteBytes(folder.path / "lines.txt", "one\r\ntwo\r\nthree\r\n");
  bool cancelled = false;
  TextLineReader text;
  ASSERT_TRUE(text.Open(path));
  // The lambda captures the flag by reference, so setting it later takes effect without another
  // SetCancel. Two lines are still unread at that point, so the throw cannot be confused with the
  // end of the file.
  text.SetCancel([&] { return cancelled; });
  TextLine line;
  ASSERT_TRUE(text.ReadLine(line));
  cancelled = true;
  EXPECT_THROW(text.ReadLine(line), tarvex::import::ReadCancelled);
  std::string gbk;
  EXPECT_THROW(text.ReadGbkLine(gbk), tarvex::import::ReadCancelled);

  // The flag must be cleared first, or the second reader would already throw on the read that has
  // to succeed.
  cancelled = false;
  tarvex::import::GbkLineReader gbkLines;
  ASSERT_TRUE(gbkLines.Open(path, tarvex::import::GbkLineReader::Ends::AnyEndOrPair));
  gbkLines.SetCancel([&] { return cancelled; });
  std::string_view view;
  ASSERT_TRUE(gbkLines.ReadLine(view));
  cancelled = true;
  EXPECT_THROW(gbkLines.ReadLine(view), tarvex::import::ReadCancelled);
  EXPECT_THROW(gbkLines.ReadRawLine(view), tarvex::import::ReadCancelled);
}

TEST(LineReaderCancel, AClosedDocumentReadStopsAtItsFirstLineWhateverItDoesWithThem) {
  // Lines that a reader skips (time stamps) or keeps (header texts, rows): a read whose dialog
  // was closed reads none of them, and says nothing.
  doctest::TempFolder folder;
  std::string text =
      "Project name\t Meas.Date\t  Time  \t Mode \trun time\tweight\r\n"
      "P1 2016-03-05 08:05:00 STA01 10:00:00 A\r\nfrequency:46.875\r\n"
      "Time\tLZFi\t LZSi\t LZIi\r\nx\r\ny\r\n";
  for (int i = 0; i < 1000; ++i) text += "2016-03-05 08:05:01\r\n";
  text += "  50.0  51.0  52.0  53.0  54.0  55.0  56.0  57.0  58.0\r\n";
  const std::string path = WriteBytes(folder.path / "export_L_T.txt", text);
  doctest::ScopedDocServices services;
  // The open round is the control: it shows that the same text does yield one sample and a point
  // name, so the empty result of the closed round comes from the cancel.
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    CTarvexDoc doc;
    FileRead& read = doc.PrepareRead({path, "export_L_T.txt", 21, false, nullptr});
    // Set before the read procedure runs, so the cancel is already there at the first line.
    read.Cancel(closed);
    tarvex::readers::ReadThreadProc(&doc);
    EXPECT_EQ(read.ProgressTotal() == 0, closed);
    doc.FinishRead();
    EXPECT_EQ(doc.GetSampleCount(), closed ? 0 : 1);
    EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kPointName).empty(), closed);
  }
  EXPECT_TRUE(services.box.Texts().empty());
}

TEST(ReaderSupportTest, GbkSearchMatchesOnlyAtCharacterStarts) {
  // "N" (0x4E) is also a GBK trail byte: 0xB0 0x4E is one character.
  std::string gbk = "\xB0N 12N";
  // The bytes are B0 4E 20 31 32 4E. The plain find stops at index 1, inside the two-byte
  // character, while GbkFindChar steps over it to the real N at index 5.
  EXPECT_EQ(GbkFindChar(gbk, 'N'), 5u);
  EXPECT_EQ(gbk.find('N'), 1u);
  EXPECT_EQ(GbkFind("abcabc", "bc", 2), 4u);
  EXPECT_EQ(GbkFind("abc", "x"), std::string::npos);
}

TEST(ReaderSupportTest, ScannerFollowsScanfRules) {
  LineScanner scan("  12.5\t-3 word 7x");
  float f = 0;
  int i = 0;
  std::string w;
  EXPECT_TRUE(scan.Float(f));
  EXPECT_FLOAT_EQ(f, 12.5f);
  EXPECT_TRUE(scan.Int(i));
  EXPECT_EQ(i, -3);
  EXPECT_TRUE(scan.Word(w));
  EXPECT_EQ(w, "word");
  // Int takes the 7 and leaves the x, which then makes both Float calls below fail.
  EXPECT_TRUE(scan.Int(i));
  EXPECT_EQ(i, 7);
  float unchanged = 4;
  EXPECT_FALSE(scan.Float(unchanged));  // "x" is no number: the target keeps its value
  EXPECT_FLOAT_EQ(unchanged, 4);
  EXPECT_FALSE(scan.Float(unchanged));
  EXPECT_FLOAT_EQ(AtoF("  61.5  "), 61.5f);
  EXPECT_FLOAT_EQ(AtoF("abc"), 0.0f);
  EXPECT_FLOAT_EQ(AtoF(""), 0.0f);
}

TEST(ReaderSupportTest, CorrectsTimePartsAndStampsSamplesWithinTheirSecond) {
  doctest::UseShanghaiTime();
  // A part out of range falls back to its lowest value instead of carrying over: month 13 becomes
  // January of the same year, not of the next. The two-digit year 15 is read as 2015.
  EXPECT_EQ(CorrectedLocalTime({15, 13, 32, 24, 60, -1}),
            doctest::LocalTime(2015, 1, 1, 0, 0, 0));
  EXPECT_EQ(CorrectedLocalTime({2016, 3, 5, 8, 5, 0}), doctest::LocalTime(2016, 3, 5, 8, 5, 0));

  const std::int64_t start = doctest::LocalTime(2016, 3, 5, 8, 5, 0);
  struct Case {
    float rate;
    std::vector<int> seconds;     // offset of each sample from the start
    std::vector<int> hundredths;
  };
  // At rate 10, samples 0 to 9 share second 0 in steps of 10 hundredths, and the eleventh opens
  // second 1. With a rate of zero or below, the first sample is already one second after the
  // start.
  const std::vector<Case> cases = {
      {10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 10}},
      {1, {0, 1, 2}, {0, 0, 0}},
      {-1000, {1, 2, 3}, {0, 0, 0}},  // rate not known: every sample a new second
      {0, {1, 2, 3}, {0, 0, 0}},
      {1e30f, {0, 0, 0}, {0, 0, 0}},  // seconds x rate beyond 64 bits: the second never fills
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // The clock carries its position from one Next to the next, so each case needs a new one.
    SampleClock clock(start, c.rate);
    for (std::size_t i = 0; i < c.seconds.size(); ++i) {
      std::int64_t t = 0;
      int h = 0;
      clock.Next(t, h);
      EXPECT_EQ(t - start, c.seconds[i]) << i;
      EXPECT_EQ(h, c.hundredths[i]) << i;
    }
  }
  EXPECT_FLOAT_EQ(RateFromPeriod(100, 1000), 10.0f);
  // A zero or negative period gives -1000, a rate the clock table above treats as not known.
  EXPECT_FLOAT_EQ(RateFromPeriod(0, 1000), -1000.0f);
  EXPECT_FLOAT_EQ(RateFromPeriod(-5, 1000), -1000.0f);
}

TEST(ReaderSupportTest, SummaryFileSitsBesideTheLevelTimeFile) {
  EXPECT_EQ(SummaryFilePath("/m/A_L_T.txt", "STA"), "/m/A_STA.txt");
  // Both marks in the file name are replaced, but the folder called L_T keeps its name.
  EXPECT_EQ(SummaryFilePath("/m/L_T/B_L_T_L_T.txt", "1_3"), "/m/L_T/B_1_3_1_3.txt");
}
