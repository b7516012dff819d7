#pragma once
// The loader object of the curve view: WAV recordings of the two instrument kinds (Load for
// the analyser's files, Load2 for the sound level meter's) and instrument logs
// (LoadInstrumentLog, see InstrumentLog.h). Each load runs its worker by the modal-wait
// pattern behind a progress display and returns when the worker has ended.
//
// A recording's start is the start text its header holds (ReadWavStartTime), for both kinds:
// the one start that finds a log's recordings and places them under it. The file's own times
// (which a copy or a download changes) say nothing about it.
//
// A recording is never read into memory: its data chunk stays in the file and is mapped
// read-only as the sample store of one channel record per audio channel.
#include <cstdint>
#include <cstdio>
#include <string>

class NoiseData;
namespace tarvex::sync {
class ProgressSink;
}
namespace tarvex::import {
// Which worker reads a file: the analyser's (20-byte FACT pieces with its markers) or the
// sound level meter's (300-byte pieces with "Lx=" and "Modify:").
enum class WavKind { Analyser, LevelMeter };
}  // namespace tarvex::import

class WavFileLoader {
 public:
  WavFileLoader() = default;

  // Loads a recording of the analyser kind into channel1 (and channel2 for a stereo file).
  // instrumentIndex is the instrument the file lives on, -1 for a file on disk. True when the
  // load succeeded. May be called from inside a modal-wait job (loading many files).
  bool Load(const std::string& path, NoiseData* channel1, NoiseData* channel2,
            int instrumentIndex);
  // The same for a recording of the sound level meter kind.
  bool Load2(const std::string& path, NoiseData* channel1, NoiseData* channel2,
             int instrumentIndex);

  // Loads an instrument log and its header file into the eight slots. Before the load the
  // instrument index is stored into *rangeHigh; the range line's two ends are written to
  // *rangeLow and *rangeHigh when the header gives them. True when the load succeeded.
  bool LoadInstrumentLog(const std::string& path, NoiseData* slots, int* rangeHigh,
                         int* rangeLow, int instrumentIndex);

  // Sets up a load of path into the channels, run by WavLoadThreadProc or WavLoadThreadProc2.
  void Prepare(const std::string& path, NoiseData* channel1, NoiseData* channel2, int instrumentIndex);
  // -1 running, 0 done, 1 failed, 2 cancelled.
  int Status() const { return m_status; }

 private:
  friend void WavLoadThreadProc(WavFileLoader& loader, tarvex::sync::ProgressSink& sink);
  friend void WavLoadThreadProc2(WavFileLoader& loader, tarvex::sync::ProgressSink& sink);
  // Loads the prepared file as a recording of kind.
  void Work(tarvex::import::WavKind kind);
  bool RunWavWorker(void (*worker)(WavFileLoader&, tarvex::sync::ProgressSink&),
                    const std::string& path, NoiseData* channel1, NoiseData* channel2,
                    int instrumentIndex);

  std::string m_path;
  NoiseData* m_channel1 = nullptr;
  NoiseData* m_channel2 = nullptr;
  int m_status = -1;
  int m_instrumentIndex = -1;
};

// The workers of Load and Load2.
void WavLoadThreadProc(WavFileLoader& loader, tarvex::sync::ProgressSink& sink);
void WavLoadThreadProc2(WavFileLoader& loader, tarvex::sync::ProgressSink& sink);

// Reads the start time that the instruments write at file offset 60 ("YYYY" and five
// two-digit groups, each after one separator character) as local time. False when the file
// cannot be opened or a read fails.
bool ReadWavStartTime(const std::string& path, std::int64_t& time);
// Writes time (local time) into that start text of the open file fd, keeping its separators.
// False, with errno set, when the file holds no start text there or cannot be written.
bool WriteWavStartTime(int fd, std::int64_t time);

namespace tarvex::import {

// What the FACT chunk gives the channel records.
struct WavFactValues {
  int sensitivityInt = 1;   // whole-number sensitivity, mV/Pa
  float sensitivity = 0;    // mV/Pa, from "Lx="
  int rawSensitivity = 1;   // the analyser's raw number
  float modify = 0;         // "Modify:" value
};

// Searches one FACT piece (of the kind's piece size) for the kind's markers; later pieces
// overwrite what earlier ones set.
void ScanFactPiece(WavKind kind, const unsigned char* piece, size_t size, WavFactValues& v);

// The header as the workers read it.
struct WavHeader {
  int formatTag = 0;
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  std::uint32_t factSize = 0;
  std::uint32_t dataSize = 0;     // as the data chunk states it (unsigned)
  std::int64_t headerLength = 0;  // bytes before the first sample
  WavFactValues fact;
};

enum class WavHeaderResult {
  Ok,
  NotWave,   // no "WAVE" at offset 8
  NotFact,   // the chunk after the 16-byte format chunk is not "FACT"
  NotData,   // the chunk after the FACT chunk is not "DATA"
};

// Reads the header from the start of an open file.
WavHeaderResult ReadWavHeader(std::FILE* file, WavKind kind, WavHeader& header);

}  // namespace tarvex::import
