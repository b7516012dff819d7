#pragma once
// Channels made by the tests: level logs in memory stores, and recordings as raw files
// mapped by a store (or copied into a memory store), with samples of any width.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "curveview/NoiseViewData.h"
#include "document/NoiseData.h"
#include "import/SavedLog.h"
#include "platform/sync/ModalWait.h"
#include "platform/sync/ProgressSink.h"

namespace curvetest {

namespace fs = std::filesystem;

// A folder of the test, removed afterwards.
struct ScratchDir {
  fs::path path;
  ScratchDir() {
    path = fs::temp_directory_path() / ("tarvex-curve-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(path);
  }
  ~ScratchDir() { fs::remove_all(path); }
};

// A level log of `levels` at `interval` s, starting at `start`.
inline void MakeLog(NoiseData& d, const std::vector<float>& levels, float interval = 1.0f,
                    std::int64_t start = 1433116800, const std::string& name = "LAFi-1") {
  NoiseDataCore t;
  t.m_columnName = name;
  t.m_unit = "dB";
  t.m_modeWord = 1;
  t.m_paged = 1;
  t.m_bytesPerSample = 4;
  t.m_sampleFormat = -1;
  t.m_sampleCount = static_cast<int>(levels.size());
  t.m_startTime = start;
  d.InitFrom(t);
  d.m_interval = interval;
  d.m_duration = static_cast<std::int64_t>(levels.size() * interval + 0.4);
  d.m_endTime = start + d.m_duration;
  for (std::size_t i = 0; i < levels.size(); ++i) d.m_store.WriteRecord(static_cast<std::int64_t>(i), &levels[i]);
}

// A level log of `levels` as the program has it after opening it: written to a saved log and
// read back by the program's reader, into slot 0 (Fi-1).
inline bool LoadLog(NoiseData& d, const std::vector<float>& levels, float interval = 1.0f,
                    std::int64_t start = 1433116800) {
  std::array<NoiseData, 8> written;
  NoiseDataCore t;
  t.m_columnName = "LAFi-1";
  t.m_paged = 1;
  t.m_bytesPerSample = 4;
  t.m_sampleCount = static_cast<int>(levels.size());
  t.m_startTime = start;
  written[0].InitFrom(t);
  written[0].m_interval = interval;
  written[0].m_endTime = start + static_cast<std::int64_t>(levels.size() * interval + 0.4);
  for (std::size_t i = 0; i < levels.size(); ++i) written[0].m_store.WriteRecord(static_cast<std::int64_t>(i), &levels[i]);
  ScratchDir dir;
  const std::string path = (dir.path / "loaded.log").string();
  tarvex::sync::NullProgressSink sink;
  std::string error;
  if (!tarvex::import::WriteSavedLog(path, CurveSettings{}, written.data(), sink, error)) return false;
  std::array<NoiseData, 8> read;
  CurveSettings settings;
  int deleted = 0;
  if (tarvex::import::ReadSavedLog(path, read.data(), settings, deleted, sink, error) != kSavedLogRead)
    return false;
  d = std::move(read[0]);
  return d.m_sampleCount == static_cast<int>(levels.size());
}

// Little-endian record bytes of value v in `bytes` bytes.
inline void PutSample(std::vector<unsigned char>& out, std::int64_t v, int bytes) {
  for (int b = 0; b < bytes; ++b) out.push_back(static_cast<unsigned char>(static_cast<std::uint64_t>(v) >> (8 * b)));
}

constexpr int kHeader = 44;

// Writes a raw recording file: a 44-byte header, then frames of `channels` samples.
inline std::string WriteRecording(const fs::path& dir, const std::string& name,
                                  const std::vector<std::vector<std::int64_t>>& channels, int bytes) {
  std::vector<unsigned char> data(kHeader, 0);
  const std::size_t n = channels[0].size();
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& c : channels) PutSample(data, c[i], bytes);
  }
  const fs::path p = dir / name;
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                            static_cast<std::streamsize>(data.size()));
  return p.string();
}

// A recording channel mapped from a raw file.
inline bool MakeMappedWave(NoiseData& d, const std::string& path, std::int64_t count, int bytes,
                           int rate, int channels = 1, int channel = 1, int format = kWaveFormatPcm,
                           std::int64_t start = 1433116800) {
  NoiseDataCore t;
  t.m_columnName = "wav";
  t.m_formatTag = format;
  t.m_paged = 1;
  t.m_bytesPerSample = bytes;
  t.m_sampleRate = rate;
  t.m_sampleScale = 1000;
  t.m_sampleCount = static_cast<int>(count);
  t.m_startTime = start;
  t.m_endTime = start + count / rate;
  return d.InitPagedFrom(t, path, kHeader, channels, channel);
}

// A recording channel in a memory store.
inline void MakeMemoryWave(NoiseData& d, const std::vector<std::int64_t>& samples, int bytes, int rate,
                           std::int64_t start = 1433116800) {
  NoiseDataCore t;
  t.m_formatTag = kWaveFormatPcm;
  t.m_paged = 1;
  t.m_bytesPerSample = bytes;
  t.m_sampleRate = rate;
  t.m_sampleCount = static_cast<int>(samples.size());
  t.m_startTime = start;
  t.m_endTime = start + static_cast<std::int64_t>(samples.size()) / rate;
  d.InitFrom(t);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::vector<unsigned char> r;
    PutSample(r, samples[i], bytes);
    d.m_store.WriteRecord(static_cast<std::int64_t>(i), r.data());
  }
}

// Every sample of a copy, read as float levels or as integers.
inline std::vector<float> Levels(NoiseViewData& v) {
  std::vector<float> out;
  for (std::int64_t i = 0; i < v.StoreCount(); ++i) {
    float x = 0;
    v.ReadFloat(i, x);
    out.push_back(x);
  }
  return out;
}
inline std::vector<std::int32_t> Ints(NoiseViewData& v) {
  std::vector<std::int32_t> out;
  for (std::int64_t i = 0; i < v.StoreCount(); ++i) {
    std::int32_t x = 0;
    v.ReadInt(i, x);
    out.push_back(x);
  }
  return out;
}

// A band whose plot is `w` pixels wide and 300 high.
inline BandRect BandOfWidth(int w, int left = 0, int top = 0) {
  return BandRect{left, top, left + w + 54, top + 370};
}

// The largest and smallest sample of each of the w columns of the window the copy shows
// (columns as the view lays them out: the window's first sample plus k / w of its samples),
// computed from the samples themselves.
inline std::vector<std::pair<std::int32_t, std::int32_t>> SampleColumns(const NoiseViewData& v, int w,
                                                                  const std::vector<std::int32_t>& s) {
  const float n = static_cast<float>(s.size());
  const float fw = static_cast<float>(w);
  const float visible = (fw - v.CutLeft() - v.CutRight()) * n / fw;
  const std::int64_t first = static_cast<std::int64_t>(n * v.CutLeft() / fw);
  std::vector<std::pair<std::int32_t, std::int32_t>> columns;
  for (int k = 0; k < w; ++k) {
    const auto a = static_cast<std::size_t>(first + static_cast<std::int64_t>(visible * static_cast<float>(k) / fw));
    const auto b = static_cast<std::size_t>(first + static_cast<std::int64_t>(visible * static_cast<float>(k + 1) / fw));
    columns.emplace_back(*std::max_element(s.begin() + a, s.begin() + b), *std::min_element(s.begin() + a, s.begin() + b));
  }
  return columns;
}

}  // namespace curvetest
