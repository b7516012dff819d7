/*
 * Checks the record that holds one channel of a recording, from its header through its samples to
 * its edit log. Template builds a filled-in header, and its paged argument decides whether
 * InitFrom makes room for the samples in m_samples or in m_store. InitPagedFrom instead maps a
 * recording file through m_store, and a later InitFrom on the same record drops that mapping. The
 * edit log test needs neither header nor samples, because the queries work on the logged ranges
 * alone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "document/NoiseData.h"

namespace {

NoiseDataCore Template(int paged, int count) {
  NoiseDataCore t;
  t.m_formatTag = kWaveFormatIeeeFloat;
  t.m_quantityName = "时间";
  t.m_columnName = "LAFi-1";
  t.m_unit = "dB";
  t.m_modeWord = 1;
  t.m_sampleCount = count;
  t.m_sampleRate = 100;
  t.m_paged = paged;
  t.m_bytesPerSample = 4;
  t.m_sampleFormat = -1000;
  t.m_sensitivityInt = 50;
  t.m_sampleScale = 10000;
  t.m_sensitivity = 50.1f;
  t.m_rawSensitivity = 2500;
  t.m_modify = 0.5f;
  t.m_startTime = 1700000000;
  t.m_endTime = 1700000600;
  t.m_offset = 0.25f;
  t.m_interval = 0.1f;
  t.m_duration = 600;
  t.m_tailWord = 7;
  return t;
}

}  // namespace

TEST(NoiseData, InitFromCopiesTheHeaderAndSizesTheSamples) {
  NoiseDataCore t = Template(0, 1000);
  NoiseData d;
  // Both values differ from the template's 0.1 and 600, so a header copy that overwrote them would
  // show in the checks below.
  d.m_interval = 0.5f;
  d.m_duration = 9;
  ASSERT_TRUE(d.InitFrom(t));
  EXPECT_EQ(d.m_samples.size(), 1000u);
  EXPECT_EQ(d.m_columnName, "LAFi-1");
  EXPECT_EQ(d.m_sampleFormat, -1000);
  EXPECT_EQ(d.m_sampleScale, 10000);
  EXPECT_EQ(d.m_rawSensitivity, 2500);
  EXPECT_EQ(d.m_tailWord, 7);
  EXPECT_TRUE(d.IsFloatSamples());
  EXPECT_EQ(d.WavSensitivity(), 50);
  EXPECT_EQ(d.WaveMagnification(), 10000);
  EXPECT_EQ(d.InvalidValueMarker(), -1000);
  EXPECT_EQ(d.LogFlag(), 1);
  // Not copied: the interval, the duration and the "Modify:" value.
  EXPECT_EQ(d.m_interval, 0.5f);
  EXPECT_EQ(d.m_duration, 9);
  EXPECT_EQ(d.m_modify, 0.0f);

  NoiseData p;
  ASSERT_TRUE(p.InitFrom(Template(1, 500)));
  EXPECT_FALSE(p.m_store.IsMapped());
  EXPECT_EQ(p.m_store.GetCount(), 500);
  EXPECT_EQ(p.m_store.GetRecordSize(), 4);
  EXPECT_EQ(p.m_store.GetTag(), 100);
  EXPECT_TRUE(p.ClearSamples());
  EXPECT_EQ(p.m_sampleCount, 0);
  EXPECT_EQ(p.m_store.GetCount(), 0);

  NoiseData empty;
  EXPECT_TRUE(empty.ClearSamples());
  EXPECT_EQ(empty.m_sampleCount, 0);

  // Channels can live in growable arrays.
  std::vector<NoiseData> channels;
  channels.push_back(std::move(d));
  // Growing the vector may relocate the first channel, which has to keep its 1000 samples through
  // the move.
  channels.emplace_back();
  EXPECT_EQ(channels[0].m_samples.size(), 1000u);
}

TEST(NoiseData, InitPagedFromOpensTheRecordingReadOnly) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time from sharing one file.
  fs::path file = fs::temp_directory_path() / ("tarvex-noisedata-" + std::to_string(::getpid()));
  {
    std::ofstream out(file, std::ios::binary);
    std::vector<std::int16_t> frames = {0, 0, 1, 101, 2, 102, 3, 103};  // 4-byte header, then L/R
    out.write(reinterpret_cast<const char*>(frames.data()), 16);
  }
  NoiseDataCore t = Template(1, 3);
  t.m_bytesPerSample = 2;
  NoiseData right;
  ASSERT_TRUE(right.InitPagedFrom(t, file.string(), 4, 2, 2));
  EXPECT_EQ(right.m_modify, 0.5f);
  EXPECT_TRUE(right.m_store.IsMapped());
  std::int16_t v = 0;
  ASSERT_TRUE(right.m_store.ReadRecord(2, &v));
  // Right sample of frame 2: 4 header bytes, two frames of 4 bytes and one left sample of 2 bytes
  // lead to byte 14, where 103 lies.
  EXPECT_EQ(v, 103);
  NoiseData missing;
  EXPECT_FALSE(missing.InitPagedFrom(t, file.string() + ".none", 4, 1, 1));

  // Made over again from an in-memory template, the record lets go of the mapped recording.
  ASSERT_TRUE(right.InitFrom(Template(0, 5)));
  EXPECT_FALSE(right.m_store.IsMapped());
  EXPECT_EQ(right.m_store.GetCount(), 0);
  EXPECT_FALSE(right.m_store.ReadRecord(2, &v));
  EXPECT_EQ(right.m_samples.size(), 5u);
  fs::remove(file);
}

TEST(NoiseData, EditLogQueries) {
  NoiseData d;
  d.AddEdit({kEditDeleteRange, 100, 199, 0.0f, 1, 0.0f});
  d.AddEdit({0, 300, 310, 50.0f, 2, 0.0f});
  d.AddEdit({0, 400, 410, 50.0f, 2, 0.0f});
  d.AddEdit({0, 500, 510, 50.0f, 2, 0.0f});
  d.AddEdit({kEditDeleteRange, 600, 610, 0.0f, 3, 0.0f});

  struct Case {
    int index;
    bool inside;
  } cases[] = {{149, false}, {150, true}, {249, true}, {250, false}};
  // The third argument is taken off the index before the comparison, and both ends of the range
  // count: 150 - 50 = 100 and 249 - 50 = 199 are inside 100..199, while 99 and 200 are not.
  for (const auto& c : cases) EXPECT_EQ(d.IsInDeletedRange(c.index, 0, 50), c.inside) << c.index;
  EXPECT_FALSE(d.IsInDeletedRange(305, 1, 0));  // not a deletion
  EXPECT_THROW(d.IsInDeletedRange(0, 5, 0), std::out_of_range);

  int count = -5;
  EXPECT_FALSE(d.IsOutsideEditGroup(405, 1, count, 0));
  // The search starts at entry 1 and finds 405 in entry 2 of the same group. The count overwrites
  // the -5 and matches the two group entries that follow entry 1; entry 4 below has none after it
  // and gives 0.
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(d.IsOutsideEditGroup(350, 1, count, 0));
  EXPECT_TRUE(d.IsOutsideEditGroup(605, 1, count, 0));  // another group ends the search
  EXPECT_FALSE(d.IsOutsideEditGroup(615, 4, count, 10));
  EXPECT_EQ(count, 0);
  EXPECT_THROW(d.IsOutsideEditGroup(0, -1, count, 0), std::out_of_range);

  EXPECT_TRUE(d.ClearEditLog());
  EXPECT_TRUE(d.EditLog().empty());
}
