#pragma once
// Helpers of the reader tests: GBK files made by the test, a document with recording services
// (captions included), and fixed-width line building.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "document/FileRead.h"
#include "document/TarvexDoc.h"
#include "import/DocReads.h"
#include "document/tests/FakeDocServices.h"
#include "platform/text/TextCodec.h"

namespace readertest {

// Writes UTF-8 text as GBK bytes.
inline std::string WriteGbk(const std::filesystem::path& path, const std::string& utf8) {
  std::ofstream out(path, std::ios::binary);
  std::string gbk = tarvex::text::Utf8ToGbk(utf8);
  out.write(gbk.data(), static_cast<std::streamsize>(gbk.size()));
  return path.string();
}

inline std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The message boxes with their captions ("" for the program's own).
class CaptionBox : public doctest::RecordingMessageBox {
 public:
  int MessageBoxCaption(const std::string& text, const std::string& caption, int style) override {
    captions.push_back(caption);
    return MessageBox(text, style);
  }
  void ClearAll() {
    Clear();
    captions.clear();
  }
  std::vector<std::string> captions;
};

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doctest::UseShanghaiTime();
    SetMessageBoxService(&box);
  }
  // Reads path with the reader of code on the reading thread's procedure, keeping how far the
  // read went (bytes or rows, by reader) before the document takes it.
  void Read(const std::string& path, int code) {
    const FileRead& read = doc.PrepareRead({path, std::filesystem::path(path).filename().string(), code, false, nullptr});
    tarvex::readers::ReadThreadProc(&doc);
    progressPos = read.ProgressPos();
    progressTotal = read.ProgressTotal();
    doc.FinishRead();
  }
  std::vector<std::string> Messages() const { return box.Texts(); }
  float Value(int sample, int column) const { return doc.Samples().Value(sample, column); }
  std::string Label(int sample) const { return doc.Samples().TimeLabel(sample); }

  doctest::ScopedConfigHome config;
  doctest::ScopedDocServices ui;
  CaptionBox box;
  doctest::TempFolder folder;
  CTarvexDoc doc;
  long long progressPos = 0, progressTotal = 0;
};

}  // namespace readertest
