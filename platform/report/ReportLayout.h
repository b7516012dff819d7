#pragma once
// Pages of a generated report and their drawing with Cairo and Pango: onto a canvas (the
// screen), into a PDF file and onto any Cairo context (the printer).
//
// A page is measured in points (1/72 inch). Every page carries the detail table's column
// captions; the first page starts with the title and the header lines, the footer lines follow
// the last record, and each page ends with its number ("第 N 页 共 M 页").
#include <filesystem>
#include <string>
#include <vector>

#include "platform/canvas/Canvas.h"
#include "platform/report/Report.h"

namespace tarvex::report {

enum class Align { Left, Centre };

struct PageText {
  double x = 0, y = 0, width = 0, height = 0;  // the box, points
  std::string text;
  double size = 9;  // points
  bool bold = false;
  Align align = Align::Left;
};

struct PageLine {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double width = 0.5;
};

struct ReportPage {
  std::vector<PageText> texts;
  std::vector<PageLine> lines;
};

struct ReportPages {
  double width = 0, height = 0;  // points
  std::string font;              // the template's face name
  std::vector<ReportPage> pages;
};

// The pages of the report's template, parameter values and stored records.
ReportPages LayoutReport(const Report& report);

// Draws one page onto a Cairo context (a `cairo_t*`) whose unit is one point.
void DrawReportPage(void* cairoContext, const ReportPages& pages, std::size_t index);

// One page on a canvas at `scale` pixels per point (96 dpi: 96/72), white behind it.
canvas::Canvas RenderReportPage(const ReportPages& pages, std::size_t index, double scale);

// Writes every page into a PDF file; false with the reason in `error`.
bool SaveReportPdf(const ReportPages& pages, const std::filesystem::path& file,
                   std::string& error);

}  // namespace tarvex::report
