#pragma once
// The text of a PDF file as pdftotext (poppler-utils) extracts it, in reading order.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string PdfText(const std::filesystem::path& pdf) {
  const std::filesystem::path txt = pdf.string() + ".txt";
  const std::string command = "pdftotext -enc UTF-8 -layout '" + pdf.string() + "' '" +
                              txt.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return "pdftotext failed";
  std::ifstream in(txt);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What pdfinfo (poppler-utils) tells of a PDF file: its pages, their size in points, ...
inline std::string PdfInfo(const std::filesystem::path& pdf) {
  const std::filesystem::path txt = pdf.string() + ".info";
  const std::string command = "pdfinfo '" + pdf.string() + "' > '" + txt.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return "pdfinfo failed";
  std::ifstream in(txt);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
