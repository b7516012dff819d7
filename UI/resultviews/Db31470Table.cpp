/*
 * Formats figures the document already holds; no level is computed here. BuildTable asks
 * WeightingRows for the two rows that depend on the analysed column, then adds the rest in a fixed
 * order that DrawTable relies on for its layout. DrawTable builds its own table at every call,
 * while ExportText works on a table and event rows handed to it. DeleteEntries is the one function
 * that changes the document, so texts built before it are out of date afterwards.
 */
#include "resultviews/Db31470Table.h"

#include <stdexcept>

#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"
#include "resultviews/ResultText.h"

using resultviews::Fmt;
using resultviews::LocalTimeText;
using resultviews::SampleAt;
namespace cv = tarvex::canvas;

namespace db31470view {

// A label without A, C, Z or U, the empty one included, is shown whole beside the note. Otherwise
// the letters are picked by position: "LAF" gives "A" and "F", while "LA" gives "A" and falls back
// to the note for the time weighting. After a leading "W" the third character is taken.
Weighting WeightingRows(const std::string& label, const std::string& note) {
  Weighting w;
  if (label.find_first_of("ACZU") == std::string::npos) {
    w.label4 = LoadStr(5116);
    w.value4 = label;
    w.value5 = note;
    return w;
  }
  w.label4 = LoadStr(5120);
  std::string timeWeighting;
  if (!label.empty() && label[0] == 'L') {
    w.value4 = label.size() > 1 ? label.substr(1, 1) : std::string();
    timeWeighting = label.size() > 2 ? label.substr(2, 1) : std::string();
  } else if (!label.empty() && label[0] == 'W') {
    w.value4 = label.size() > 2 ? label.substr(2, 1) : std::string();
  } else {
    w.value4 = label;
  }
  w.value5 = timeWeighting.empty() ? note : timeWeighting;
  return w;
}

Table BuildTable(const CTarvexDoc& doc) {
  Table t;
  auto add = [&](const std::string& l, const std::string& v) {
    t.labels.push_back(l);
    t.values.push_back(v);
  };
  Weighting w = WeightingRows(doc.AnalysedColumnName(),
                              doc.GetInfoText(CTarvexDoc::kNote));
  add(LoadStr(5117), "");
  add(LoadStr(5109), LocalTimeText(doc.Samples().FirstTime()));
  add(LoadStr(5108), LocalTimeText(doc.Samples().LastTime()));
  add(LoadStr(5119), doc.GetInfoText(CTarvexDoc::kElapsedTime));
  add(w.label4, w.value4);
  add(LoadStr(5115), w.value5);
  add(LoadStr(5114), Fmt("%.1fdB", doc.Db31470Figures().background));
  add(LoadStr(5113), Fmt("%.1fdB", doc.Db31470Figures().total));
  add(LoadStr(5112), Fmt(doc.Db31470Figures().invalid ? "<%.0fdB" : "%.0fdB", doc.Db31470Figures().corrected));
  // With fewer than five events a fixed text stands in for the mean maximum.
  add(LoadStr(5111), doc.Db31470Figures().count < 5 ? LoadStr(5110) : Fmt("%.1fdB", doc.Db31470Figures().meanMax));
  add(LoadStr(5121), Fmt("%.0f", doc.Db31470Figures().count));
  return t;
}

std::string Caption(const CTarvexDoc& doc) { return doc.GetTitle() + "-" + LoadStr(5118); }

std::vector<std::vector<std::string>> EventRows(const CTarvexDoc& doc) {
  std::vector<std::vector<std::string>> rows;
  int n = 0;
  // Numbers start at 1 and follow the order of the event array, so the entry numbered 3 has index
  // 2.
  for (const CEventObject& e : doc.Db31470Events()) {
    rows.push_back({Fmt("%d", ++n), LocalTimeText(SampleAt(doc, e.m_start).m_time),
                    LocalTimeText(SampleAt(doc, e.m_end).m_time), Fmt("%.2f", e.m_detectMax)});
  }
  return rows;
}

std::string ExportText(const Table& t, const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  for (const auto& l : t.labels) out += l + "\t";
  out += "\r\n";
  for (const auto& v : t.values) out += v + "\t";
  out += "\r\n";
  out += "startTime\tendTime\tLAmax\t\r\n";
  for (const auto& row : rows) {
    // Starts at 1 because cell 0 holds the running number, which has no column in the export. A
    // short row is filled with empty cells to keep the tabs aligned.
    for (std::size_t c = 1; c <= 3; ++c) out += (c < row.size() ? row[c] : std::string()) + "\t";
    out += "\r\n";
  }
  return out;
}

void DrawTable(cv::Canvas& c, const CTarvexDoc& doc) {
  c.FillRectangle(0xFFFFFFFF, {5, 5, 352, 235});
  // Must come before BuildTable, which reads the first and last sample times.
  if (doc.GetSampleCount() == 0) return;
  Table t = BuildTable(doc);
  // The blank pair makes twelve cells of the eleven rows, two columns of six. It lands at the top
  // of the second column, level with the heading: position 6 gives k = 1, r = 0, thus x0 = 450 and
  // y = 10.
  t.labels.insert(t.labels.begin() + 6, std::string());
  t.values.insert(t.values.begin() + 6, std::string());
  const cv::Font font = cv::Font::Points("Times New Roman", 9 * 1.3);
  const cv::Argb page = cv::FromColorRef(doc.GetPageColor());
  const cv::Pen black{0xFF000000, 1};
  for (std::size_t p = 0; p < t.labels.size(); ++p) {
    int k = int(p) / 6, r = int(p) % 6;
    int x0 = 10 + 440 * k, x1 = 450 + 440 * k, y = 10 + 24 * r;
    c.DrawLine(black, x0, y, x0, y + 24);
    c.DrawLine(black, x1, y, x1, y + 24);
    bool hasValue = !t.values[p].empty();
    // An empty value marks a heading: its label is red and the dividing line is left out.
    cv::Argb colour = hasValue ? 0xFF000000 : 0xFFFF0000;
    if (hasValue) c.DrawLine(black, x0 + 220, y, x0 + 220, y + 24);
    cv::TextFormat fmt;
    fmt.background = page;
    fmt.clip = false;
    c.DrawText(t.labels[p], font, colour, {x0 + 5, y, x0 + 219, y + 24}, fmt);
    if (hasValue) c.DrawText(t.values[p], font, colour, {x0 + 225, y, x1, y + 24}, fmt);
    c.DrawLine(black, x0, y - 1, x1, y - 1);
    c.DrawLine(black, x0, y + 23, x1, y + 23);
  }
}

void DeleteEntries(CTarvexDoc& doc, const std::vector<int>& selected) {
  doc.DeleteDb31470Entries(selected);
}

}  // namespace db31470view
