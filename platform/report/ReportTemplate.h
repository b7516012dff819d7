#pragma once
// Report templates: the text files (UTF-8, extension .grf) that describe one report's page, its
// named parameters, the lines above and below its detail table and the table's columns.
//
// The file is made of sections; blank lines and lines starting with ';' or '#' are ignored:
//
//   [report]            key = value lines: title, paper (A4, A3), orientation (portrait,
//                       landscape), font (a face name), size (points, 4 to 72)
//   [parameters]        one parameter name per line (letters, digits, '_')
//   [header]            lines printed above the table; {Name} puts in the value of parameter
//                       Name, {{ and }} stand for the braces themselves, and " || " splits a
//                       line into cells of equal width
//   [detail]            one column per line: field name | caption | width in millimetres; a
//                       field of width 0 holds values but is not printed
//   [footer]            lines printed below the table, written like the header's
//
// A template must have at least one printed detail column. Every fault is reported with the
// file's name and the line number where there is one.
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::report {

// The failing result of a report-engine operation.
class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A template that cannot be read or parsed.
class TemplateError : public ReportError {
 public:
  using ReportError::ReportError;
};

struct TemplateColumn {
  std::string field;
  std::string caption;
  double widthMm = 0;  // 0: the field is not printed
};

// One line of the header or footer: its cells, each a text with {Name} placeholders.
struct TemplateLine {
  std::vector<std::string> cells;
};

struct ReportTemplate {
  std::string title;
  std::string paper = "A4";
  bool landscape = true;
  std::string font = "宋体";
  double fontSize = 9;
  std::vector<std::string> parameters;
  std::vector<TemplateLine> header;
  std::vector<TemplateColumn> columns;
  std::vector<TemplateLine> footer;
};

// Parses a template's text; `source` names it in messages. Throws TemplateError.
ReportTemplate ParseReportTemplate(std::string_view text, std::string_view source);
// Reads and parses a template file. Throws TemplateError.
ReportTemplate LoadReportTemplate(const std::filesystem::path& file);

// A header or footer cell with its placeholders replaced by the parameters' values.
std::string ExpandCell(std::string_view cell, const std::map<std::string, std::string>& values);

}  // namespace tarvex::report
