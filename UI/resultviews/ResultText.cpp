#include "resultviews/ResultText.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "document/TarvexDoc.h"
#include "platform/text/TextCodec.h"

namespace resultviews {

const CDateObject& SampleAt(const CTarvexDoc& doc, int index) {
  if (index < 0 || index >= doc.GetSampleCount())
    throw std::invalid_argument("sample index outside the sample array");
  return *doc.m_samples[std::size_t(index)];
}

std::string Fmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(std::size_t(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(std::size_t(n));
  }
  va_end(args);
  return out;
}

std::string LocalTimeText(std::int64_t t, const char* format) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return std::string();
  char buf[64];
  std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

bool WriteGbkFile(const std::filesystem::path& path, const std::string& utf8) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  std::string gbk = tarvex::text::Utf8ToGbk(utf8);
  out.write(gbk.data(), std::streamsize(gbk.size()));
  out.flush();
  return bool(out);
}

}  // namespace resultviews
