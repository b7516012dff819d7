#include "import/WavFileLoader.h"
#include "platform/os/ErrorText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "document/DocServices.h"
#include "document/NoiseData.h"
#include "foundation/StringTable.h"
#include "import/ImportStrings.h"
#include "import/WavChunks.h"
#include "import/InstrumentLog.h"
#include "import/LocalTime.h"
#include "import/TextScan.h"
#include "platform/sync/ModalWait.h"
#include "platform/text/TextCodec.h"
#include "platform/os/UserFile.h"

using namespace tarvex::import;

namespace tarvex::import {

namespace {

std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool IdIs(const unsigned char* p, const char* id) {
  return tarvex::text::EqualsNoCase(std::string_view(reinterpret_cast<const char*>(p), 4), id);
}

bool ReadExactly(std::FILE* f, void* dest, size_t size) {
  return std::fread(dest, 1, size, f) == size;
}

// A RIFF WAVE file whose chunks, walked from the start up to the data, hold no FACT chunk: a
// plain recording, not one of the instruments'. Reads from the start of f.
bool IsWaveWithoutFact(std::FILE* f) {
  // A walk cut short tells nothing apart.
  bool withoutFact = false;
  WalkWavChunks(
      f,
      [&](const WavChunk& chunk) {
        const bool fact = IdIs(reinterpret_cast<const unsigned char*>(chunk.id), "FACT");
        withoutFact = !fact && IdIs(reinterpret_cast<const unsigned char*>(chunk.id), "DATA");
        return !fact && !withoutFact;
      },
      64);
  return withoutFact;
}

// Up to count characters that follow a marker inside the piece's text.
std::string_view After(std::string_view text, size_t markerEnd, size_t count) {
  return text.substr(markerEnd, count);
}

// The sensitivity in mV/Pa of a level Lx in dB: 1000 * 10^(Lx/20), the exponent rounded to
// float, the power in double, the product in float.
float SensitivityFromLevel(double lx) {
  const float exponent = static_cast<float>(lx / 20.0);
  const double power = std::pow(10.0, static_cast<double>(exponent));
  return 1000.0f * static_cast<float>(power);
}

}  // namespace

void ScanFactPiece(WavKind kind, const unsigned char* piece, size_t size, WavFactValues& v) {
  const char* text = reinterpret_cast<const char*>(piece);
  const std::string_view s(text, strnlen(text, size));
  // A level that gives no number or a sensitivity beyond the whole-number range is not taken:
  // what earlier pieces set (or the defaults) stays.
  auto applyLevel = [&](size_t at) {
    const double lx = TextToDouble(After(s, at + 3, 5));
    if (!std::isfinite(lx)) return;
    const float sensitivity = SensitivityFromLevel(lx);
    if (!std::isfinite(sensitivity) || sensitivity >= 2147483648.0f) return;
    v.sensitivity = sensitivity;
    v.sensitivityInt = static_cast<int>(sensitivity);
  };
  if (kind == WavKind::Analyser) {
    auto applyMarker = [&] {
      const int raw = size >= 10 ? Le16(piece + 8) : 0;
      v.rawSensitivity = raw;
      v.sensitivityInt = (raw + 500) / 1000;
    };
    size_t at;
    if (s.find("NV 4700") != std::string_view::npos) {
      applyMarker();
    } else if ((at = s.find("Lx=")) != std::string_view::npos) {
      applyLevel(at);
    } else if (s.find("NV4700") != std::string_view::npos) {
      applyMarker();
    }
    return;
  }
  size_t at = s.find("Lx=");
  if (at != std::string_view::npos) applyLevel(at);
  at = s.find("Modify:");
  if (at != std::string_view::npos) {
    v.modify = static_cast<float>(TextToDouble(After(s, at + 7, 7)));
  }
}

WavHeaderResult ReadWavHeader(std::FILE* f, WavKind kind, WavHeader& h) {
  unsigned char riff[16];
  if (!ReadExactly(f, riff, sizeof riff) || !IdIs(riff + 8, "WAVE")) return WavHeaderResult::NotWave;

  // The format chunk's size and a 16-byte body, whatever size the chunk states.
  unsigned char fmt[20];
  if (!ReadExactly(f, fmt, sizeof fmt)) return WavHeaderResult::NotFact;
  h.formatTag = Le16(fmt + 4);
  h.channels = Le16(fmt + 6);
  h.sampleRate = static_cast<int>(Le32(fmt + 8));
  h.bitsPerSample = Le16(fmt + 18);

  unsigned char id[8];
  if (!ReadExactly(f, id, 4) || !IdIs(id, "FACT")) return WavHeaderResult::NotFact;
  if (!ReadExactly(f, id + 4, 4)) return WavHeaderResult::NotData;
  h.factSize = Le32(id + 4);
  // A FACT body and data chunk header that cannot both lie in the file refuse it at once,
  // before any of the body is read.
  const std::int64_t bodyStart = ftello(f);
  if (bodyStart < 0 || fseeko(f, 0, SEEK_END) != 0) return WavHeaderResult::NotData;
  const std::int64_t fileEnd = ftello(f);
  if (fileEnd < 0 || fseeko(f, bodyStart, SEEK_SET) != 0) return WavHeaderResult::NotData;
  if (static_cast<std::int64_t>(h.factSize) + 8 > fileEnd - bodyStart) {
    return WavHeaderResult::NotData;
  }

  // The FACT body in pieces; a last piece shorter than a whole one is read but not searched.
  const size_t pieceSize = kind == WavKind::Analyser ? 20 : 300;
  std::vector<unsigned char> piece(pieceSize);
  std::uint64_t left = h.factSize;
  std::int64_t length = 44;
  while (left > 0) {
    const size_t want = left >= pieceSize ? pieceSize : static_cast<size_t>(left);
    if (!ReadExactly(f, piece.data(), want)) return WavHeaderResult::NotData;
    if (want == pieceSize) ScanFactPiece(kind, piece.data(), pieceSize, h.fact);
    left -= want;
    length += static_cast<std::int64_t>(want);
  }

  unsigned char data[8];
  if (!ReadExactly(f, data, sizeof data) || !IdIs(data, "DATA")) return WavHeaderResult::NotData;
  h.dataSize = Le32(data + 4);
  h.headerLength = length + 8;
  return WavHeaderResult::Ok;
}

}  // namespace tarvex::import

bool WriteWavStartTime(int fd, std::int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 < 0 || tm.tm_year + 1900 > 9999) {
    errno = EINVAL;
    return false;
  }
  // "YYYY" and five two-digit groups, each after the separator the file has there.
  char text[19];
  errno = 0;
  if (::pread(fd, text, sizeof text, 60) != static_cast<ssize_t>(sizeof text)) {
    if (errno == 0) errno = EINVAL;  // too short to hold a start text
    return false;
  }
  char digits[80];  // 14 digits for the checked year; room for any int so nothing is cut
  std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::memcpy(text, digits, 4);
  for (int i = 0; i < 5; ++i) std::memcpy(text + 5 + 3 * i, digits + 4 + 2 * i, 2);
  errno = 0;
  if (::pwrite(fd, text, sizeof text, 60) != static_cast<ssize_t>(sizeof text)) {
    if (errno == 0) errno = ENOSPC;
    return false;
  }
  return true;
}

bool ReadWavStartTime(const std::string& path, std::int64_t& time) {
  std::FILE* f = tarvex::os::OpenUserFileStream(path);
  if (f == nullptr) return false;
  auto number = [](const char* text, size_t n) {
    int v = 0;
    TextScan s(std::string_view(text, n));
    return s.Int(v) ? v : 0;
  };
  char buf[4];
  bool ok = std::fseek(f, 60, SEEK_SET) == 0 && ReadExactly(f, buf, 4);
  TimeParts p;
  if (ok) p.year = number(buf, 4);
  int* parts[5] = {&p.month, &p.day, &p.hour, &p.minute, &p.second};
  for (int i = 0; ok && i < 5; ++i) {
    ok = ReadExactly(f, buf, 1) && ReadExactly(f, buf, 2);
    if (ok) *parts[i] = number(buf, 2);
  }
  std::fclose(f);
  if (!ok) return false;
  time = CorrectedLocalTime(p);
  return true;
}

namespace {

// The text shown when a recording cannot be opened or mapped.
std::string FileErrorText(const std::string& path, int error) {
  return tarvex::os::CannotOpenText(path, error);
}

}  // namespace

void WavFileLoader::Work(WavKind kind) {
  WavFileLoader& loader = *this;
  auto fail = [&](const std::string& message) {
    if (!message.empty()) DocMessageBox(message);
    loader.m_status = 1;
  };

  std::FILE* f = tarvex::os::OpenUserFileStream(loader.m_path);
  if (f == nullptr) {
    const int error = errno;
    fail(loader.m_instrumentIndex < 0 ? FileErrorText(loader.m_path, error) : std::string());
    return;
  }
  // A recording without the instrument's start text or FACT chunk cannot be placed in time: a
  // file the user opened says so (a file on an instrument is fetched again, without a box).
  // A plain recording (no FACT chunk after the format) is told apart: the box says why.
  const auto formatFail = [&](bool noFact) {
    std::string text = LoadStr(kStrWavDataFormat);
    if (noFact) text += std::string("\n") + kTextWavNoFact;
    fail(loader.m_instrumentIndex < 0 ? text : std::string());
  };
  std::int64_t startTime = 0;
  if (!ReadWavStartTime(loader.m_path, startTime)) {
    const bool noFact = IsWaveWithoutFact(f);
    std::fclose(f);
    formatFail(noFact);
    return;
  }
  struct stat st {};
  const bool statOk = ::fstat(fileno(f), &st) == 0;
  WavHeader h;
  const WavHeaderResult result = ReadWavHeader(f, kind, h);
  const bool noFact = result == WavHeaderResult::NotFact && IsWaveWithoutFact(f);
  std::fclose(f);
  switch (result) {
    case WavHeaderResult::NotWave:
      fail(LoadStr(kStrWavNotWave));
      return;
    case WavHeaderResult::NotFact:
      formatFail(noFact);
      return;
    case WavHeaderResult::NotData:
      fail(LoadStr(kStrWavDataFormat));
      return;
    case WavHeaderResult::Ok:
      break;
  }
  const int bytesPerSample = h.bitsPerSample / 8;
  if (bytesPerSample <= 0 || h.channels <= 0 || h.sampleRate <= 0 || !statOk) {
    // No sample size, no channel or no rate: nothing can be addressed or timed.
    fail(LoadStr(kStrWavDataFormat));
    return;
  }

  // Samples per channel, with 64-bit sizes. A data chunk that states more bytes than the file
  // holds (a recording cut short) counts only the bytes that are there.
  const std::int64_t fileSize = static_cast<std::int64_t>(st.st_size);
  std::int64_t dataBytes = h.dataSize;
  dataBytes = std::min<std::int64_t>(dataBytes, std::max<std::int64_t>(0, fileSize - h.headerLength));
  std::int64_t samples = dataBytes / bytesPerSample / h.channels;
  // A recording without a sample is refused as one that cannot be placed in time is; one cut
  // short opens with what it holds, and says so.
  if (samples == 0) {
    fail(loader.m_instrumentIndex < 0 ? LoadStr(kStrWaveDataEmpty) : std::string());
    return;
  }
  if (dataBytes < static_cast<std::int64_t>(h.dataSize)) {
    DocMessageBox(kTextWavDataCut);
  }
  if (samples > INT_MAX) {
    DocMessageBox(kTextDataOverflow);
    samples = INT_MAX;
  }

  NoiseData* ch1 = loader.m_channel1;
  NoiseData* ch2 = h.channels == 2 ? loader.m_channel2 : nullptr;
  if (ch1 != nullptr) ch1->ClearSamples();
  if (loader.m_channel2 != nullptr) loader.m_channel2->ClearSamples();

  NoiseDataCore t;
  t.m_formatTag = h.formatTag;
  t.m_quantityName = LoadStr(kStrTime);
  t.m_sampleCount = static_cast<int>(samples);
  t.m_sampleRate = h.sampleRate;
  t.m_paged = 1;
  t.m_bytesPerSample = bytesPerSample;
  t.m_sampleFormat = bytesPerSample == 2 ? static_cast<int>(0xFFFF0000u) : 0;
  t.m_sensitivityInt = h.fact.sensitivityInt;
  t.m_sensitivity = h.fact.sensitivity;
  if (kind == WavKind::Analyser) {
    t.m_sampleScale = 50000;
    t.m_rawSensitivity = h.fact.rawSensitivity;
  } else {
    t.m_sampleScale = 10000;
    t.m_rawSensitivity = 1;
    t.m_modify = h.fact.modify;
  }
  t.m_startTime = startTime;
  t.m_offset = 0;

  if (ch1 == nullptr) {
    loader.m_status = 1;
    return;
  }
  if (samples > 0) {
    bool ok = ch1->InitPagedFrom(t, loader.m_path, h.headerLength, h.channels, 1);
    if (ok && ch2 != nullptr) ok = ch2->InitPagedFrom(t, loader.m_path, h.headerLength, h.channels, 2);
    if (!ok) {
      const int error = errno;
      ch1->ClearSamples();
      if (ch2 != nullptr) ch2->ClearSamples();
      fail(loader.m_instrumentIndex < 0 ? FileErrorText(loader.m_path, error) : std::string());
      return;
    }
  } else {
    ch1->InitFrom(t);
    if (ch2 != nullptr) ch2->InitFrom(t);
  }
  loader.m_status = 0;
}


void WavLoadThreadProc(WavFileLoader& loader, tarvex::sync::ProgressSink&) {
  loader.Work(WavKind::Analyser);
}

void WavLoadThreadProc2(WavFileLoader& loader, tarvex::sync::ProgressSink&) {
  loader.Work(WavKind::LevelMeter);
}

void WavFileLoader::Prepare(const std::string& path, NoiseData* channel1, NoiseData* channel2,
                            int instrumentIndex) {
  m_path = path;
  m_channel1 = channel1;
  m_channel2 = channel2;
  m_instrumentIndex = instrumentIndex;
  m_status = -1;
}

bool WavFileLoader::RunWavWorker(void (*worker)(WavFileLoader&, tarvex::sync::ProgressSink&),
                                 const std::string& path, NoiseData* channel1,
                                 NoiseData* channel2, int instrumentIndex) {
  Prepare(path, channel1, channel2, instrumentIndex);
  tarvex::sync::RunModalWait(path + LoadStr(kStrReadingDataFile),
                             [&](tarvex::sync::ProgressSink& sink) { worker(*this, sink); });
  // Status texts go to the main frame only from its own thread, not from a job that loads
  // many recordings.
  if (!tarvex::sync::IsInModalWaitJob()) {
    std::string text;
    if (m_status == 0) text = LoadStr(kStrWaveReadOk);
    if (m_status == 2) text = LoadStr(kStrWavReadCancelled);
    GetMainFrameServices().SetStatusText(0, text);
  }
  return m_status == 0;
}

bool WavFileLoader::Load(const std::string& path, NoiseData* channel1, NoiseData* channel2,
                         int instrumentIndex) {
  return RunWavWorker(&WavLoadThreadProc, path, channel1, channel2, instrumentIndex);
}

bool WavFileLoader::Load2(const std::string& path, NoiseData* channel1, NoiseData* channel2,
                          int instrumentIndex) {
  return RunWavWorker(&WavLoadThreadProc2, path, channel1, channel2, instrumentIndex);
}

bool WavFileLoader::LoadInstrumentLog(const std::string& path, NoiseData* slots, int* rangeHigh,
                                      int* rangeLow, int instrumentIndex) {
  LogLoadRequest request;
  request.path = path;
  request.slots = slots;
  request.rangeHigh = rangeHigh;
  request.rangeLow = rangeLow;
  request.status = -1;
  int index = instrumentIndex;
  // The worker finds the instrument index in the range-high int.
  if (request.rangeHigh == nullptr) request.rangeHigh = &index;
  *request.rangeHigh = instrumentIndex;
  tarvex::sync::RunModalWait(path + LoadStr(kStrReadingDataFile),
                             [&](tarvex::sync::ProgressSink& sink) { LogLoadThreadProc(request, sink); });
  if (!tarvex::sync::IsInModalWaitJob()) {
    std::string text;
    if (request.status == 2) text = LoadStr(kStrLogReadCancelled);
    if (request.status == 0) text = LoadStr(kStrLogReadOk);
    GetMainFrameServices().SetStatusText(0, text);
  }
  return request.status == 0;
}
