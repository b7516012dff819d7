#include "curveview/ui/CurveViewRules.h"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "curveview/NoiseViewData.h"

std::string GetFileNameFromPath(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void RoundLevelRange(NoiseViewData& v) {
  if (v.m_yMaxExtent % 10 != 0) v.m_yMaxExtent = v.m_yMaxExtent - v.m_yMaxExtent % 10 + 10;
  if (v.m_yMinExtent % 10 != 0) v.m_yMinExtent = v.m_yMinExtent - v.m_yMinExtent % 10;
  if (v.m_yMaxExtent == v.m_yMinExtent) {
    v.m_yMaxExtent += 5;
    v.m_yMinExtent -= 5;
  }
}

void WaveValueRange(int bytesPerSample, int& lo, int& hi) {
  if (bytesPerSample >= 4 || bytesPerSample <= 0) {
    lo = -256;
    hi = 256;
    return;
  }
  hi = 1 << (8 * bytesPerSample - 1);
  lo = -hi;
  if (lo == -128) {
    lo += 128;
    hi += 128;
  }
}

bool IsLevelMeterRecording(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool levelMeter = false;
  unsigned char head[12];
  if (std::fread(head, 1, sizeof head, f) == sizeof head &&
      std::string_view(reinterpret_cast<char*>(head + 8), 4) == "WAVE") {
    // Walk the chunks up to the data chunk; look for the text in the FACT chunk.
    unsigned char chunk[8];
    while (std::fread(chunk, 1, sizeof chunk, f) == sizeof chunk) {
      const std::uint32_t size = std::uint32_t(chunk[4]) | std::uint32_t(chunk[5]) << 8 |
                                 std::uint32_t(chunk[6]) << 16 | std::uint32_t(chunk[7]) << 24;
      std::string_view id(reinterpret_cast<char*>(chunk), 4);
      if (id == "data" || id == "DATA") break;
      if ((id == "fact" || id == "FACT") && size <= (1u << 20)) {
        std::vector<char> body(size);
        if (std::fread(body.data(), 1, size, f) != size) break;
        levelMeter = std::string_view(body.data(), body.size()).find("Modify:") != std::string_view::npos;
        break;
      }
      if (std::fseek(f, long(size + (size & 1u)), SEEK_CUR) != 0) break;
    }
  }
  std::fclose(f);
  return levelMeter;
}
