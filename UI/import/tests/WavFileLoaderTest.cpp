// WAV recordings: the header and FACT text of both instrument kinds, the start time, the
// mapped channels and the refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "document/NoiseData.h"
#include "document/tests/FakeDocServices.h"
#include "import/WavFileLoader.h"
#include "import/tests/LoaderTestFiles.h"
#include "platform/sync/ModalWait.h"

using namespace tarvex::import;
using namespace loadertest;
using doctest::LocalTime;

namespace {

// Fixture shared by the tests below. ch1 and ch2 live for a whole test, so a test that loads
// several times also checks that values from one load do not survive into the next. Declaration
// order matters: host precedes scopedHost, which holds its address, and the channels come after
// folder, so they are destroyed before it along with their mappings of files inside it.
class WavTest : public ::testing::Test {
 protected:
  // The start text in a recording carries no time zone, so the zone is fixed to make the expected
  // LocalTime values hold on any machine.
  void SetUp() override { doctest::UseShanghaiTime(); }

  // Calls without a name reuse rec.wav, so within one test a path returned earlier then refers to
  // the newest content.
  std::string Write(const WavSpec& spec, const std::string& name = "rec.wav") {
    const auto path = folder.path / name;
    WriteBytes(path, WavBytes(spec));
    return path.string();
  }

  // Loads with the analyser's loader (Load) or the sound level meter's (Load2).
  bool LoadWith(bool second, const std::string& path) {
    // A new loader for each call, so the only state carried between loads is in ch1 and ch2.
    WavFileLoader loader;
    return second ? loader.Load2(path, &ch1, &ch2, -1) : loader.Load(path, &ch1, &ch2, -1);
  }

  // 100 frames of 4 bytes each. The left channel rises from 1000 to 1099 and the right falls from
  // -2000 to -2099, so swapped channels or a start one sample off change the values read. The cast
  // stores negative values modulo 2^16: -2000 is written as 63536 and reads back as -2000 in an
  // int16.
  static WavSpec Stereo16() {
    WavSpec w;
    w.channels = 2;
    w.sampleRate = 10;
    w.fact = FactWithStart("2024-03-05 10:20:30", 60);
    for (int i = 0; i < 100; ++i) {
      Put16(w.data, static_cast<std::uint16_t>(1000 + i));     // left
      Put16(w.data, static_cast<std::uint16_t>(-2000 - i));    // right
    }
    return w;
  }

  tarvex::sync::RecordingModalWaitHost host;
  tarvex::sync::ScopedModalWaitHost scopedHost{&host};
  doctest::ScopedDocServices services;
  doctest::TempFolder folder;
  NoiseData ch1, ch2;
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed read is
// reported and gives 0, which differs from the values the callers compare with. The index counts
// from zero within one channel.
std::int16_t Sample16(NoiseData& d, std::int64_t i) {
  std::int16_t v = 0;
  EXPECT_TRUE(d.m_store.ReadRecord(i, &v));
  return v;
}

}  // namespace

TEST_F(WavTest, StereoSixteenBitMapsBothChannelsInPlace) {
  const std::string path = Write(Stereo16());
  // A last write nearly two hours after the header's start, so the two possible sources of the
  // start time cannot be confused.
  SetModified(path, LocalTime(2024, 3, 5, 12, 10, 0));
  ASSERT_TRUE(LoadWith(false, path));
  for (NoiseData* c : {&ch1, &ch2}) {
    EXPECT_EQ(c->m_sampleCount, 100);
    EXPECT_EQ(c->m_sampleRate, 10);
    EXPECT_EQ(c->m_bytesPerSample, 2);
    EXPECT_EQ(c->m_formatTag, 1);
    EXPECT_EQ(c->m_paged, 1);
    EXPECT_EQ(static_cast<unsigned>(c->m_sampleFormat), 0xFFFF0000u);
    EXPECT_EQ(c->m_quantityName, "时间");
    EXPECT_EQ(c->m_sampleScale, 50000);
    EXPECT_EQ(c->m_sensitivityInt, 1);
    EXPECT_EQ(c->m_rawSensitivity, 1);
    EXPECT_EQ(c->m_sensitivity, 0.0f);
    // The header's start, not the file's last write.
    EXPECT_EQ(c->m_startTime, LocalTime(2024, 3, 5, 10, 20, 30));
    EXPECT_TRUE(c->m_store.IsMapped());
    EXPECT_FALSE(c->m_store.IsWritable());
    EXPECT_EQ(c->m_store.GetPath(), path);
    // 12 bytes of RIFF and WAVE, 24 of format chunk, 8 of FACT chunk header, the 60-byte FACT body
    // and 8 of data chunk header: the samples begin at byte 112.
    EXPECT_EQ(c->m_store.GetHeaderOffset(), 52 + 60);
  }
  // Both stores map the same file at the same offset. Only the channel number, counted from 1,
  // selects the left or right sample of a frame.
  EXPECT_EQ(ch1.m_store.GetChannel(), 1);
  EXPECT_EQ(ch2.m_store.GetChannel(), 2);
  EXPECT_EQ(Sample16(ch1, 0), 1000);
  EXPECT_EQ(Sample16(ch1, 99), 1099);
  EXPECT_EQ(Sample16(ch2, 0), -2000);
  EXPECT_EQ(Sample16(ch2, 99), -2099);
  // The size is asserted first, since indexing an empty list would end the run instead of failing
  // the test.
  ASSERT_EQ(services.frame.statusTexts.size(), 1u);
  EXPECT_EQ(services.frame.statusTexts[0], std::make_pair(0, std::string("读取wave数据成功")));
  ASSERT_EQ(host.Runs().size(), 1u);
  EXPECT_EQ(host.Runs()[0].caption, path + "数据文件读取中");
}

TEST_F(WavTest, BothKindsStartWhereTheHeaderSaysWhateverTheFilesTime) {
  // A ten-minute recording whose file was written (copied) long after it ended.
  WavSpec w;
  w.sampleRate = 1;
  w.fact = FactWithStart("1999-01-01 00:00:00", 40);
  // 600 samples of 2 bytes at 1 sample per second make the ten minutes.
  w.data.assign(600 * 2, '\0');
  const std::string path = Write(w);
  SetModified(path, LocalTime(2024, 3, 5, 12, 10, 0));
  for (bool second : {false, true}) {
    SCOPED_TRACE(second ? "sound level meter" : "analyser");
    ASSERT_TRUE(LoadWith(second, path));
    EXPECT_EQ(ch1.m_startTime, LocalTime(1999, 1, 1, 0, 0, 0));
    EXPECT_EQ(ch1.m_sampleScale, second ? 10000 : 50000);
    EXPECT_EQ(ch2.m_sampleCount, 0);  // a mono file leaves channel 2 alone
  }
  // The start text is written back in the header's own form.
  {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(WriteWavStartTime(fd, LocalTime(2024, 3, 5, 9, 8, 7)));
    ::close(fd);
  }
  std::int64_t start = 0;
  ASSERT_TRUE(ReadWavStartTime(path, start));
  EXPECT_EQ(start, LocalTime(2024, 3, 5, 9, 8, 7));
  ASSERT_TRUE(LoadWith(false, path));
  // Still 600 samples: the start text was replaced in place, without moving the chunks behind it.
  EXPECT_EQ(ch1.m_sampleCount, 600);
}

// After the first 20 bytes, the analyser's FACT body is searched in pieces of 20 bytes. An NV
// marker carries its raw sensitivity little-endian in bytes 8 and 9 of the piece: C4 09 is 0x09C4
// = 2500, giving the whole number 3, and 10 27 is 10000, giving 10. An "Lx=" level L gives 10^((L
// + 60) / 20), so -26.0 gives 10^1.7 = 50.1187 and the whole number 50. The explicit length 10 in
// the strings keeps the bytes after an embedded NUL.
TEST_F(WavTest, AnalyserFactMarkers) {
  struct Case {
    std::string body;  // FACT body after the 20 bytes that hold the start text
    int whole;
    int raw;
    float sensitivity;
  } cases[] = {
      {std::string("NV4700\0\0\xC4\x09", 10) + std::string(10, ' '), 3, 2500, 0.0f},
      {std::string("NV 4700\0\xC4\x09", 10) + std::string(10, ' '), 3, 2500, 0.0f},
      {std::string("Lx=-26.0") + std::string(12, ' '), 50, 1, 50.118723f},
      // The analyser's marker wins over a level in the same piece.
      {std::string("NV 4700\0\x10\x27", 10) + "Lx=-26.0  ", 10, 10000, 0.0f},
      // A marker in a last piece shorter than 20 bytes is not searched.
      {std::string(20, ' ') + "Lx=-26.0", 1, 1, 0.0f},
  };
  for (const Case& c : cases) {
    WavSpec w;
    w.fact = FactWithStart("2024-03-05 10:20:30", 20) + c.body;
    w.data.assign(8, '\0');
    ASSERT_TRUE(LoadWith(false, Write(w)));
    EXPECT_EQ(ch1.m_sensitivityInt, c.whole) << c.body;
    EXPECT_EQ(ch1.m_rawSensitivity, c.raw) << c.body;
    EXPECT_NEAR(ch1.m_sensitivity, c.sensitivity, 1e-4) << c.body;
  }
}

// The level must give a sensitivity that fits an int. 126.6 gives 10^9.33, about 2.138e9, below
// the limit of 2147483647, while 126.7 gives about 2.163e9 and is ignored. An ignored level does
// not fail the load. Because 126.6 runs first, the cases after it also show that its large value
// is reset to the defaults.
TEST_F(WavTest, LevelsBeyondTheWholeNumberRangeKeepTheDefaults) {
  struct Case {
    const char* level;  // the five characters after "Lx="
    bool taken;
  } cases[] = {
      {"126.6", true},  // 2.14e9 mV/Pa: the last tenth that fits
      {"126.7", false}, {"nan  ", false}, {"inf  ", false}, {"99999", false}, {"1e99 ", false},
  };
  for (bool second : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.level) + (second ? " (second kind)" : ""));
      WavSpec w;
      // The piece has to be complete to be searched, and its length differs: 300 bytes for the
      // sound level meter, 20 for the analyser. The resize below pads the body with blanks to
      // exactly one piece.
      const size_t piece = second ? 300 : 20;
      w.fact = FactWithStart("2024-03-05 10:20:30", 20) + "Lx=" + c.level;
      w.fact.resize(20 + piece, ' ');
      w.data.assign(8, '\0');
      ASSERT_TRUE(LoadWith(second, Write(w)));
      if (c.taken) {
        // The wide tolerance covers the rounded expected value. The conversion to int on the next
        // line is defined because the float is below 2^31.
        EXPECT_NEAR(ch1.m_sensitivity, 2.138e9f, 1e6f);
        EXPECT_EQ(ch1.m_sensitivityInt, static_cast<int>(ch1.m_sensitivity));
      } else {
        EXPECT_EQ(ch1.m_sensitivityInt, 1);
        EXPECT_EQ(ch1.m_sensitivity, 0.0f);
      }
    }
  }
}

namespace {

// A FILE over bytes in memory that counts the bytes handed to its reader.
struct CountingFile {
  std::string bytes;
  size_t pos = 0;
  // Separate from pos, because a seek moves pos without handing out bytes. Skipping over a chunk
  // therefore does not count as reading it.
  size_t served = 0;
  static ssize_t Read(void* cookie, char* buf, size_t size) {
    auto* f = static_cast<CountingFile*>(cookie);
    // Seek may leave pos beyond the end. The inner min then makes the remainder 0, which stdio
    // takes as end of file, instead of letting the unsigned subtraction wrap.
    const size_t n = std::min(size, f->bytes.size() - std::min(f->pos, f->bytes.size()));
    std::memcpy(buf, f->bytes.data() + f->pos, n);
    f->pos += n;
    f->served += n;
    return static_cast<ssize_t>(n);
  }
  static int Seek(void* cookie, off64_t* offset, int whence) {
    auto* f = static_cast<CountingFile*>(cookie);
    const off64_t base = whence == SEEK_SET ? 0
                         : whence == SEEK_CUR ? static_cast<off64_t>(f->pos)
                                              : static_cast<off64_t>(f->bytes.size());
    // A position before the start is refused and pos is kept. On success the new position goes
    // back through offset, as fopencookie requires of a seek function.
    if (base + *offset < 0) return -1;
    f->pos = static_cast<size_t>(base + *offset);
    *offset = static_cast<off64_t>(f->pos);
    return 0;
  }
  std::FILE* Open() {
    cookie_io_functions_t io{};
    io.read = &CountingFile::Read;
    io.seek = &CountingFile::Seek;
    return fopencookie(this, "rb", io);
  }
};

}  // namespace

TEST_F(WavTest, FactSizeBeyondTheFileIsRefusedWithoutReadingTheFile) {
  WavSpec w;
  w.fact = FactWithStart("2024-03-05 10:20:30", 40);
  // 4 MiB of samples, far above the 256 KiB limit checked below, so reading on through the file
  // would show in the count.
  w.data.assign(4 << 20, '\0');
  std::string bytes = WavBytes(w);
  const std::uint32_t stated = 0xFFFFFF00u;
  // Byte 40 holds the FACT chunk's size: 12 bytes of RIFF header, 24 of format chunk and the
  // 4-byte chunk id come before it. The stated size is almost 4 GiB, in a file of little more than
  // 4 MiB.
  std::memcpy(bytes.data() + 40, &stated, 4);
  for (WavKind kind : {WavKind::Analyser, WavKind::LevelMeter}) {
    CountingFile file{bytes};
    std::FILE* f = file.Open();
    ASSERT_NE(f, nullptr);
    WavHeader h;
    EXPECT_EQ(ReadWavHeader(f, kind, h), WavHeaderResult::NotData);
    std::fclose(f);
    // The count includes what stdio fetches ahead into its buffer, so the limit leaves room above
    // the bytes the header itself needs.
    EXPECT_LT(file.served, 256u << 10);
  }
  // Through the loaders: the data-format message, as for any FACT body that ends too soon.
  WriteBytes(folder.path / "fact.wav", bytes);
  for (bool second : {false, true}) {
    // The message box keeps its texts across loads, so it is emptied to compare only this loader's
    // message.
    services.box.Clear();
    EXPECT_FALSE(LoadWith(second, (folder.path / "fact.wav").string()));
    EXPECT_EQ(services.box.Texts(), std::vector<std::string>{"wav文件数据格式错误"});
  }
}

TEST_F(WavTest, ThirtyByteFactIsOnePiece) {
  WavSpec w;
  w.fact = FactWithStart("2024-03-05 10:20:30", 35);
  std::memcpy(w.fact.data() + 20, "Lx=-26", 6);  // in the last 10 bytes, not a whole piece
  // 30 bytes are the first 20 plus 10, too few for a 20-byte piece. If the level were searched for
  // here, the whole number would be 50 and not the default 1.
  w.fact.resize(30);
  w.data.assign(8, '\0');
  ASSERT_TRUE(LoadWith(false, Write(w)));
  EXPECT_EQ(ch1.m_sensitivityInt, 1);
}

TEST_F(WavTest, LevelMeterFactLevelAndModify) {
  WavSpec w;
  w.sampleRate = 48000;
  w.bits = 24;
  std::string body = FactWithStart("2024-03-05 10:20:30", 300);
  // The 23 bytes lie inside the first 300, so both values are within a complete piece.
  std::memcpy(body.data() + 100, "Lx=-26.0 Modify:+0.5000", 23);
  body += std::string(299, 'z');  // a last, shorter piece: read, not searched
  w.fact = body;
  // 30 bytes of 24-bit mono are 10 samples.
  w.data.assign(3 * 10, '\x01');
  const std::string path = Write(w);
  ASSERT_TRUE(LoadWith(true, path));
  EXPECT_EQ(ch1.m_sampleCount, 10);
  EXPECT_EQ(ch1.m_bytesPerSample, 3);
  EXPECT_EQ(ch1.m_sampleFormat, 0);
  // The whole number is the level's 50.1187 cut to an int.
  EXPECT_EQ(ch1.m_sensitivityInt, 50);
  EXPECT_NEAR(ch1.m_sensitivity, 50.1187f, 1e-3);
  EXPECT_FLOAT_EQ(ch1.m_modify, 0.5f);
  EXPECT_EQ(ch1.m_rawSensitivity, 1);
  EXPECT_EQ(ch1.m_startTime, LocalTime(2024, 3, 5, 10, 20, 30));
  EXPECT_EQ(ch1.m_store.GetHeaderOffset(), 52 + 599);
  // The analyser's loader does not read "Modify:".
  ASSERT_TRUE(LoadWith(false, path));
  // ch1 still held 0.5 from the load before, so this also shows that the analyser's loader resets
  // the value.
  EXPECT_FLOAT_EQ(ch1.m_modify, 0.0f);
}

TEST_F(WavTest, FloatSamplesAndLowerCaseIds) {
  WavSpec w;
  // Format tag 3 is IEEE float in WAV files. The values chosen are exact in binary, so the sample
  // can be compared without a tolerance.
  w.formatTag = 3;
  w.bits = 32;
  w.waveId = "wave";
  w.factId = "fact";
  w.dataId = "data";
  w.fact = FactWithStart("2024-03-05 10:20:30", 40);
  const float values[3] = {0.5f, -0.25f, 1.0f};
  w.data.assign(reinterpret_cast<const char*>(values), sizeof values);
  ASSERT_TRUE(LoadWith(true, Write(w)));
  EXPECT_EQ(ch1.m_formatTag, 3);
  EXPECT_EQ(ch1.m_sampleCount, 3);
  EXPECT_EQ(ch1.m_sampleFormat, 0);
  float v = 0;
  ASSERT_TRUE(ch1.m_store.ReadRecord(1, &v));
  EXPECT_EQ(v, -0.25f);
}

TEST_F(WavTest, RefusedFiles) {
  struct Case {
    const char* what;
    WavSpec spec;
    std::vector<std::string> messages;
  };
  std::vector<Case> cases;
  // Each case copies this header and spoils one field, so the refusal can be traced to that field.
  WavSpec base;
  base.fact = FactWithStart("2024-03-05 10:20:30", 40);
  base.data.assign(16, '\0');
  {
    Case c{"not WAVE", base, {"该文件不是wav文件"}};
    c.spec.waveId = "AVI ";
    cases.push_back(c);
  }
  {
    Case c{"format chunk of 18 bytes", base, {"wav文件数据格式错误"}};
    c.spec.fmtSize = 18;
    cases.push_back(c);
  }
  {
    Case c{"LIST before the data", base, {"wav文件数据格式错误"}};
    c.spec.dataId = "LIST";
    cases.push_back(c);
  }
  {
    Case c{"no channels", base, {"wav文件数据格式错误"}};
    c.spec.channels = 0;
    cases.push_back(c);
  }
  {
    Case c{"four bits", base, {"wav文件数据格式错误"}};
    c.spec.bits = 4;
    cases.push_back(c);
  }
  for (bool second : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (second ? " (second kind)" : ""));
      services.box.Clear();
      services.frame.statusTexts.clear();
      EXPECT_FALSE(LoadWith(second, Write(c.spec)));
      EXPECT_EQ(services.box.Texts(), c.messages);
      // A refused load leaves exactly one status text, and it is empty.
      ASSERT_EQ(services.frame.statusTexts.size(), 1u);
      EXPECT_EQ(services.frame.statusTexts[0].second, "");
    }
  }
  // A file too short for the start text is refused with the format message, a missing one
  // with the file's own error; neither leaves an empty view without a word.
  services.box.Clear();
  WriteBytes(folder.path / "short.wav", "RIFF");
  EXPECT_FALSE(LoadWith(false, (folder.path / "short.wav").string()));
  EXPECT_EQ(services.box.Texts(), std::vector<std::string>{"wav文件数据格式错误"});
  services.box.Clear();
  EXPECT_FALSE(LoadWith(true, (folder.path / "none.wav").string()));
  ASSERT_EQ(services.box.Texts().size(), 1u);
  // rfind with position 0 tests for a prefix. Only the beginning and the reason in brackets are
  // compared, not the text between them.
  EXPECT_EQ(services.box.Texts()[0].rfind("无法打开文件", 0), 0u);
  EXPECT_NE(services.box.Texts()[0].find("（文件或文件夹不存在）"), std::string::npos);
}

TEST_F(WavTest, PlainRecordingIsRefusedWithItsReason) {
  // What any sound recorder writes: format and data, no FACT chunk of an instrument, with
  // samples where the instruments keep their start text.
  std::string bytes = "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk, 8 for the
  // data header and 400 of samples.
  Put32(bytes, 36 + 400);
  bytes += "WAVEfmt ";
  Put32(bytes, 16);
  Put16(bytes, 1);
  Put16(bytes, 1);
  Put32(bytes, 8000);
  // Bytes per second: 8000 samples of 2 bytes, in agreement with the block size and bit depth that
  // follow.
  Put32(bytes, 16000);
  Put16(bytes, 2);
  Put16(bytes, 16);
  bytes += "data";
  Put32(bytes, 400);
  for (int i = 0; i < 200; ++i) Put16(bytes, std::uint16_t(i * 97));
  WriteBytes(folder.path / "plain.wav", bytes);
  for (bool second : {false, true}) {
    services.box.Clear();
    EXPECT_FALSE(LoadWith(second, (folder.path / "plain.wav").string()));
    // The general format message comes first, and the reason follows on a second line.
    EXPECT_EQ(services.box.Texts(),
              std::vector<std::string>{"wav文件数据格式错误\n不是仪器录制的wav文件（缺少FACT块）"});
  }
}

TEST_F(WavTest, EmptyDataIsRefusedAndSaysSo) {
  WavSpec w = Stereo16();
  w.data.clear();
  for (bool second : {false, true}) {
    services.box.Clear();
    services.frame.statusTexts.clear();
    EXPECT_FALSE(LoadWith(second, Write(w)));
    // The load fails before anything is mapped, so the channels stay empty rather than pointing at
    // a file without samples.
    EXPECT_EQ(ch1.m_sampleCount, 0);
    EXPECT_EQ(ch2.m_sampleCount, 0);
    EXPECT_FALSE(ch1.m_store.IsMapped());
    EXPECT_EQ(services.box.Texts(), std::vector<std::string>{"wave文件数据为空"});
    // Never "读取wave数据成功" after the box.
    for (const auto& status : services.frame.statusTexts) EXPECT_NE(status.second, "读取wave数据成功");
  }
}

// The data really is 400 bytes, or 100 frames of 4. A stated 404 or 0xFFFFFFFF is cut to the bytes
// present and reported. A stated 399 is honoured: 99 whole frames, the 3 bytes over are dropped,
// and nothing is reported because the file holds all it promised.
TEST_F(WavTest, StatedSizeBeyondTheFileCountsOnlyTheBytesThereAndSaysSo) {
  struct Case {
    std::uint32_t stated;  // 0: the real size
    int samples;
    bool told;
  } const cases[] = {{0, 100, false}, {404, 100, true}, {0xFFFFFFFFu, 100, true}, {399, 99, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stated);
    WavSpec w = Stereo16();
    w.statedSize = c.stated != 0;
    w.dataSize = c.stated;
    services.box.Clear();
    ASSERT_TRUE(LoadWith(true, Write(w)));
    EXPECT_EQ(ch1.m_sampleCount, c.samples);
    // The last sample of the right channel: -2099 for 100 samples and -2098 for 99.
    EXPECT_EQ(Sample16(ch2, c.samples - 1), -2000 - c.samples + 1);
    EXPECT_EQ(services.box.Texts(),
              c.told ? std::vector<std::string>{"wav文件数据不完整，只读取了文件中已有的数据"}
                     : std::vector<std::string>{});
  }
}

TEST_F(WavTest, DataOfTwoGigabytesAndMore) {
  // A sparse file: 2^31 + 4 bytes of 16-bit mono data give 2^30 + 2 samples in both loaders.
  WavSpec w;
  w.fact = FactWithStart("2024-03-05 10:20:30", 40);
  w.statedSize = true;
  // Above the largest signed 32-bit number, so the size must be handled as unsigned or in 64 bits.
  // The sample count, 1073741826, still fits an int.
  w.dataSize = 0x80000004u;
  const std::string path = Write(w, "big.wav");
  const std::int64_t size = 52 + 40 + 0x80000004LL;
  // Write put down only the 92 header bytes. Lengthening the file leaves a hole that reads as
  // zeros, so the disk does not have to hold 2 GiB.
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
  // Mark the last sample so the read goes to the end of the mapped data.
  {
    int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::int16_t last = 4242;
    ASSERT_EQ(::pwrite(fd, &last, 2, size - 2), 2);
    ::close(fd);
  }
  for (bool second : {false, true}) {
    ASSERT_TRUE(LoadWith(second, path));
    EXPECT_EQ(ch1.m_sampleCount, (1 << 30) + 2);
    EXPECT_EQ(Sample16(ch1, (1 << 30) + 1), 4242);
  }
  // The stated size matches the file's length, so there is no notice about incomplete data.
  EXPECT_TRUE(services.box.Texts().empty());
}

TEST_F(WavTest, StatusTextOnlyOutsideAModalWaitJob) {
  const std::string path = Write(Stereo16());
  // The load runs inside another wait job here. It must still fill the channels, and only the
  // status text is left out.
  tarvex::sync::RunModalWait("all", [&](tarvex::sync::ProgressSink&) {
    WavFileLoader loader;
    EXPECT_TRUE(loader.Load(path, &ch1, &ch2, -1));
  });
  EXPECT_TRUE(services.frame.statusTexts.empty());
  EXPECT_EQ(ch2.m_sampleCount, 100);
}

// The start text is 19 characters at byte 60 of the file. Separators are not checked, so slashes,
// dots and a T are accepted. Texts with fields out of range or without digits still succeed and
// give 2015-01-01 00:00:00.
TEST_F(WavTest, ReadWavStartTime) {
  struct Case {
    std::string text;
    std::int64_t expected;
  } cases[] = {
      {"2024-03-05 10:20:30", LocalTime(2024, 3, 5, 10, 20, 30)},
      {"2024/03/05T10.20.30", LocalTime(2024, 3, 5, 10, 20, 30)},
      {"1899-13-00 24:60:99", LocalTime(2015, 1, 1, 0, 0, 0)},
      {"abcd-ef-gh ij:kl:mn", LocalTime(2015, 1, 1, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    const auto path = folder.path / "t.wav";
    WriteBytes(path, std::string(60, 'x') + c.text);
    std::int64_t t = 0;
    ASSERT_TRUE(ReadWavStartTime(path.string(), t)) << c.text;
    EXPECT_EQ(t, c.expected) << c.text;
  }
  const auto path = folder.path / "t.wav";
  // One character short of 19: this is a failure, not a fallback to the default time.
  WriteBytes(path, std::string(60, 'x') + "2024-03-05 10:20:3");
  std::int64_t t = 0;
  EXPECT_FALSE(ReadWavStartTime(path.string(), t));
  EXPECT_FALSE(ReadWavStartTime((folder.path / "none.wav").string(), t));
}
