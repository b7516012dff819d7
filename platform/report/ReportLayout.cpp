/*
 * Turns a generated report into pages of positioned text and lines, then draws them on any Cairo
 * context, as an image or as a PDF. LayoutReport decides all positions once, in points from the
 * top left, and DrawReportPage only replays them, so image and PDF share the same page breaks.
 * Layout moves a single vertical position down the page and opens a new page when the next table
 * row or footer line would not fit.
 */
#include "platform/report/ReportLayout.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/os/ErrorText.h"
#include "platform/os/FileReplace.h"

namespace tarvex::report {

namespace {

constexpr double kMargin = 36;  // half an inch on every side
constexpr double kPadding = 2;  // between a cell's border and its text
constexpr double kPointsPerMm = 72.0 / 25.4;

struct PaperSize {
  double width, height;  // portrait, points
};

PaperSize Paper(const std::string& name) {
  if (name == "A3") return {841.89, 1190.55};
  return {595.28, 841.89};
}

// The constructor does the whole layout and fills the caller's ReportPages; the object is not
// needed afterwards. It refers to the report's template, so the report must outlive it and have a
// template loaded, as Template() throws otherwise.
class PageMaker {
 public:
  PageMaker(const Report& report, ReportPages& out)
      : m_t(report.Template()), m_values(report.ParameterValues()), m_out(out) {
    const PaperSize paper = Paper(m_t.paper);
    m_out.width = m_t.landscape ? paper.height : paper.width;
    m_out.height = m_t.landscape ? paper.width : paper.height;
    m_out.font = m_t.font;
    m_size = m_t.fontSize;
    m_lineHeight = m_size * 1.9;
    // One line above the bottom margin is kept for the page number. At font size 9 on portrait A4
    // the line height is 17.1, so content ends at 841.89 - 36 - 17.1 = 788.79.
    m_bottom = m_out.height - kMargin - m_lineHeight;

    // The printed columns share the width between the margins in proportion to their widths.
    const double contentWidth = m_out.width - 2 * kMargin;
    double total = 0;
    for (std::size_t i = 0; i < m_t.columns.size(); ++i) {
      // Columns without a positive width are not printed. m_columns keeps the template indexes of
      // the rest, because records hold a value for every template column.
      if (m_t.columns[i].widthMm <= 0) continue;
      m_columns.push_back(i);
      total += m_t.columns[i].widthMm * kPointsPerMm;
    }
    // Widths are stretched or shrunk to fill the page. On portrait A4 the content is 523.28 points
    // wide, so columns of 30 and 60 mm get one third and two thirds: edges at 36, about 210.4 and
    // 559.28.
    const double scale = total > 0 ? contentWidth / total : 1;
    double x = kMargin;
    m_edges.push_back(x);
    for (std::size_t i : m_columns) {
      x += m_t.columns[i].widthMm * kPointsPerMm * scale;
      m_edges.push_back(x);
    }

    NewPage();
    if (!m_t.title.empty()) {
      const double titleSize = m_size * 1.8;
      Text(kMargin, m_y, contentWidth, titleSize * 2, m_t.title, titleSize, true, Align::Centre);
      m_y += titleSize * 2;
    }
    for (const auto& line : m_t.header) TextLine(line);
    TableStart();
    for (const auto& record : report.Records()) {
      // The table is closed before the page changes, since its vertical lines go to the last page
      // in the list. TableStart then repeats the captions on the new page.
      if (m_y + m_lineHeight > m_bottom) {
        TableEnd();
        NewPage();
        TableStart();
      }
      for (std::size_t c = 0; c < m_columns.size(); ++c) {
        const std::size_t field = m_columns[c];
        Text(m_edges[c] + kPadding, m_y, m_edges[c + 1] - m_edges[c] - 2 * kPadding,
             m_lineHeight, field < record.size() ? record[field] : std::string(), m_size, false,
             Align::Centre);
      }
      m_y += m_lineHeight;
      Line(m_edges.front(), m_y, m_edges.back(), m_y);
    }
    TableEnd();
    for (const auto& line : m_t.footer) {
      if (m_y + m_lineHeight > m_bottom) NewPage();
      TextLine(line);
    }

    // Numbering waits until here because the total is known only once the footer has been placed.
    const std::size_t count = m_out.pages.size();
    for (std::size_t i = 0; i < count; ++i) {
      PageText number;
      number.x = kMargin;
      number.y = m_out.height - kMargin - m_lineHeight;
      number.width = contentWidth;
      number.height = m_lineHeight;
      number.text = "第 " + std::to_string(i + 1) + " 页 共 " + std::to_string(count) + " 页";
      number.size = m_size;
      number.align = Align::Centre;
      m_out.pages[i].texts.push_back(std::move(number));
    }
  }

 private:
  void NewPage() {
    m_out.pages.emplace_back();
    m_y = kMargin;
  }

  void Text(double x, double y, double w, double h, std::string text, double size, bool bold,
            Align align) {
    if (text.empty()) return;
    m_out.pages.back().texts.push_back(PageText{x, y, w, h, std::move(text), size, bold, align});
  }

  void Line(double x1, double y1, double x2, double y2) {
    m_out.pages.back().lines.push_back(PageLine{x1, y1, x2, y2, 0.5});
  }

  void TextLine(const TemplateLine& line) {
    // A line without cells counts as one to avoid dividing by zero; it prints nothing but still
    // takes up a line's height.
    const double width = (m_out.width - 2 * kMargin) / double(std::max<std::size_t>(1, line.cells.size()));
    for (std::size_t i = 0; i < line.cells.size(); ++i)
      Text(kMargin + i * width, m_y, width, m_lineHeight, ExpandCell(line.cells[i], m_values),
           m_size, false, Align::Left);
    m_y += m_lineHeight;
  }

  // Remembers the top of this page's part of the table, from which TableEnd later draws the
  // vertical lines.
  void TableStart() {
    const double height = m_lineHeight * 1.2;
    m_tableTop = m_y;
    Line(m_edges.front(), m_y, m_edges.back(), m_y);
    for (std::size_t c = 0; c < m_columns.size(); ++c)
      Text(m_edges[c] + kPadding, m_y, m_edges[c + 1] - m_edges[c] - 2 * kPadding, height,
           m_t.columns[m_columns[c]].caption, m_size, true, Align::Centre);
    m_y += height;
    Line(m_edges.front(), m_y, m_edges.back(), m_y);
  }

  void TableEnd() {
    // Drawn at the end because the height of this part is known only after its last row.
    for (double x : m_edges) Line(x, m_tableTop, x, m_y);
    m_y += m_lineHeight * 0.5;
  }

  const ReportTemplate& m_t;
  std::map<std::string, std::string> m_values;
  ReportPages& m_out;
  std::vector<std::size_t> m_columns;  // template columns that are printed
  std::vector<double> m_edges;         // their left edges and the last right edge
  double m_size = 9;
  double m_lineHeight = 17;
  double m_bottom = 0;
  double m_y = 0;
  double m_tableTop = 0;
};

}  // namespace

ReportPages LayoutReport(const Report& report) {
  ReportPages pages;
  PageMaker maker(report, pages);
  return pages;
}

// The context must be a cairo_t whose units are points. An index past the end draws nothing.
void DrawReportPage(void* cairoContext, const ReportPages& pages, std::size_t index) {
  if (index >= pages.pages.size()) return;
  auto* cr = static_cast<cairo_t*>(cairoContext);
  const ReportPage& page = pages.pages[index];
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // Square caps extend each line by half its width, which closes the corners where table borders
  // meet.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  for (const PageLine& l : page.lines) {
    cairo_set_line_width(cr, l.width);
    cairo_move_to(cr, l.x1, l.y1);
    cairo_line_to(cr, l.x2, l.y2);
    cairo_stroke(cr);
  }

  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  // Without metric hinting, text advances are not rounded to device pixels, so text is cut at
  // nearly the same place at every scale.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  pango_layout_context_changed(layout);
  cairo_font_options_destroy(options);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, canvas::MapFontFace(pages.font).c_str());
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  // Line breaks inside a value do not start new paragraphs, so each text stays on one line and is
  // ellipsized when too wide.
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  for (const PageText& t : page.texts) {
    // An absolute size is taken in the context's units, here points, without Pango's resolution
    // factor.
    pango_font_description_set_absolute_size(font, t.size * PANGO_SCALE);
    pango_font_description_set_weight(font, t.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, font);
    // A column narrower than its padding gives a negative width, and Pango reads -1 as no width
    // limit; the minimum of one point keeps the text confined.
    pango_layout_set_width(layout, int(std::max(1.0, t.width) * PANGO_SCALE));
    pango_layout_set_alignment(layout,
                               t.align == Align::Centre ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
    pango_layout_set_text(layout, t.text.data(), int(t.text.size()));
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    // Centres the text vertically in its box: text 12 points high in a 17.1 point line starts 2.55
    // points down.
    const double top = t.y + (t.height - double(h) / PANGO_SCALE) / 2;
    cairo_move_to(cr, t.x, top);
    pango_cairo_show_layout(cr, layout);
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_restore(cr);
}

canvas::Canvas RenderReportPage(const ReportPages& pages, std::size_t index, double scale) {
  canvas::Canvas page(int(std::lround(pages.width * scale)), int(std::lround(pages.height * scale)),
                      0xFFFFFFFF);
  page.DrawWithCairo([&](void* cr) {
    // Scaling the context lets the same point coordinates fill the bitmap; at scale 2 an A4 page
    // is 1191 by 1684 pixels.
    cairo_scale(static_cast<cairo_t*>(cr), scale, scale);
    DrawReportPage(cr, pages, index);
  });
  return page;
}

bool SaveReportPdf(const ReportPages& pages, const std::filesystem::path& file,
                   std::string& error) {
  // The pages go into a new file beside the target, which replaces it once all are written.
  struct Output {
    os::FileReplacement file;
    int cause = 0;  // the first write's failure
  } out;
  // The cause is passed by value, so building the message cannot change it through errno.
  auto fail = [&](int cause) {
    error = "无法写入文件 " + file.string() + "：" + os::ErrorText(cause);
    return false;
  };
  if (!out.file.Open(file.string())) return fail(errno);
  // Cairo takes a plain function pointer, so the lambda captures nothing and reaches the output
  // through closure. Short writes continue with the remainder, and after one failure later calls
  // write nothing.
  auto write = [](void* closure, const unsigned char* data, unsigned int length) {
    auto* o = static_cast<Output*>(closure);
    while (length > 0 && o->cause == 0) {
      const ssize_t n = ::write(o->file.Fd(), data, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write that returns 0 sets no errno and would loop forever, so it is recorded as an I/O
        // error.
        o->cause = n < 0 ? errno : EIO;
        break;
      }
      data += n;
      length -= static_cast<unsigned int>(n);
    }
    return o->cause == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
  };
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write, &out, pages.width, pages.height);
  cairo_t* cr = cairo_create(surface);
  for (std::size_t i = 0; i < pages.pages.size(); ++i) {
    DrawReportPage(cr, pages, i);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes the rest of the PDF through the callback, so errors can be judged only after
  // this call.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // Checked before Cairo's status, which would report only a general write error and not the
  // system's reason.
  if (out.cause != 0) return fail(out.cause);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = "无法写入文件 " + file.string() + "（Cairo：" + cairo_status_to_string(status) + "）";
    return false;
  }
  // The target is replaced only after every page has been written without error.
  if (!out.file.Commit()) return fail(errno);
  return true;
}

}  // namespace tarvex::report
