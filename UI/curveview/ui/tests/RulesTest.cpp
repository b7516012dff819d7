// Small rules of the curve view: file names, level ranges rounded to 10 dB, recording value
// ranges and which loader a recording calls for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "curveview/NoiseViewData.h"
#include "curveview/ui/CurveViewRules.h"
#include <sys/stat.h>
#include "platform/testing/InChild.h"

using tarvex::test_support::ReturnsInChild;

// Both separators are accepted whatever the platform, and a path ending in one yields an empty
// name rather than the last folder's.
TEST(CurveViewRules, FileNameFromPath) {
  EXPECT_EQ(GetFileNameFromPath("C:\\data\\a.log"), "a.log");
  EXPECT_EQ(GetFileNameFromPath("/data/run/b.wav"), "b.wav");
  EXPECT_EQ(GetFileNameFromPath("plain.txt"), "plain.txt");
  EXPECT_EQ(GetFileNameFromPath("C:\\data\\"), "");
}

TEST(CurveViewRules, LevelRangeRoundsOutwardToTenDecibels) {
  struct Case {
    // Equal limits would leave an axis of no height, so 40..40 is opened by 5 each way to 35..45.
    int lo, hi, wantLo, wantHi;
  } cases[] = {
      {71, 73, 70, 80}, {69, 71, 60, 80}, {42, 88, 40, 90}, {49, 51, 40, 60},
      {40, 40, 35, 45}, {200, 0, 200, 0},  // a slot without samples keeps its start values
  };
  for (const Case& c : cases) {
    // RoundLevelRange changes its arguments in place; working on copies keeps the case's own
    // limits for the failure text.
    int lo = c.lo, hi = c.hi;
    NoiseViewData::RoundLevelRange(lo, hi);
    EXPECT_EQ(lo, c.wantLo) << c.lo << ".." << c.hi;
    EXPECT_EQ(hi, c.wantHi) << c.lo << ".." << c.hi;
  }
}

TEST(CurveViewRules, RecordingValueRanges) {
  int lo = 0, hi = 0;
  WaveValueRange(1, lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 256);
  WaveValueRange(2, lo, hi);
  EXPECT_EQ(lo, -32768);
  EXPECT_EQ(hi, 32768);
  WaveValueRange(3, lo, hi);
  EXPECT_EQ(lo, -8388608);
  EXPECT_EQ(hi, 8388608);
  // The signed ranges for 2 and 3 are 2^15 and 2^23 either way; 4 does not continue that series,
  // so one formula for all widths would fail here.
  WaveValueRange(4, lo, hi);
  EXPECT_EQ(lo, -256);
  EXPECT_EQ(hi, 256);
}

TEST(CurveViewRules, LevelMeterRecordingsAreKnownByTheirFactText) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("tarvex-reckind-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& fact) {
    // The explicit lengths matter: built from a plain literal, the string would end at the first
    // zero byte. The fact length goes into one byte, so the text must stay short; the 18
    // characters of the meter's text give 12 00 00 00.
    const std::string s = std::string("RIFF") + std::string("\x24\0\0\0", 4) + "WAVE" + "fmt " +
        std::string("\x10\0\0\0", 4) + std::string(16, '\0') + "FACT" +
        std::string(1, char(fact.size())) + std::string(3, '\0') + fact + "DATA" + std::string(4, '\0');
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is handed to the reader.
    std::ofstream(dir / name, std::ios::binary) << s;
    return (dir / name).string();
  };
  EXPECT_TRUE(IsLevelMeterRecording(write("meter.wav", "Lx=94.0 Modify:0.5")));
  EXPECT_FALSE(IsLevelMeterRecording(write("analyser.wav", "NV4700 xxxxxxxxxx")));
  EXPECT_FALSE(IsLevelMeterRecording((dir / "missing.wav").string()));
  std::filesystem::remove_all(dir);
}

TEST(CurveViewRules, APipeUnderARecordingsNameIsNoLevelMeterRecording) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("tarvex-reckind-pipe-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir / "x.wav").c_str(), 0600), 0);
  // A blocking open of a pipe for reading waits for a writer, and none ever comes here, hence the
  // call is made in a child process.
  EXPECT_TRUE(ReturnsInChild([&] { return !IsLevelMeterRecording((dir / "x.wav").string()); }));
  std::filesystem::remove_all(dir);
}
