#pragma once
// A program folder of a gui test's own: the program linked (or copied) into it, so the settings
// files the program keeps beside itself are the test's alone.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TarvexProcess.h"
#include "platform/text/TextCodec.h"

class ProgramFolder {
 public:
  // name: unique per test; the process id is added, so parallel runs do not meet.
  explicit ProgramFolder(const std::string& name)
      : m_dir(std::filesystem::current_path() / (name + "-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    std::error_code ec;
    PlaceTestHost(Exe(), ec);
  }
  // ... with this init.ini (UTF-8 here, GBK in the file).
  ProgramFolder(const std::string& name, const std::string& iniUtf8) : ProgramFolder(name) { WriteIni(iniUtf8); }
  ~ProgramFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const std::filesystem::path& Dir() const { return m_dir; }
  std::string Exe() const { return (m_dir / "Tarvex").string(); }
  std::filesystem::path Ini() const { return m_dir / "init.ini"; }
  // The settings file is GBK text.
  void WriteIni(const std::string& utf8, bool append = false) const {
    std::ofstream out(Ini(), append ? std::ios::binary | std::ios::app : std::ios::binary | std::ios::trunc);
    out << tarvex::text::Utf8ToGbk(utf8);
  }
  std::string ReadIni() const {
    std::ifstream in(Ini(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return tarvex::text::GbkToUtf8(text.str());
  }

 private:
  std::filesystem::path m_dir;
};

// init.ini text that opens a log without asking, with or without the recordings of its run.
inline std::string LogOpenModeIni(bool openRecordings) {
  return std::string("[Open Mode(打开方式)]\nLog Open Mode(Log打开方式)=") + (openRecordings ? "true" : "false") +
         "\nShow Dilaog(显示对话框)=false\n";
}
