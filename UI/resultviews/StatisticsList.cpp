/*
 * Supplies the column captions and the formatted row texts of a statistics list and writes such a
 * table to an .xlsx workbook. Captions and row texts are matched by position alone, so the two
 * lists must keep the same order. The export takes finished texts, turns those that parse as
 * numbers back into numeric cells, and either creates a new workbook or edits one sheet of an
 * existing one.
 */
#include "resultviews/StatisticsList.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "curveview/CurveStatistics.h"
#include "foundation/StringTable.h"
#include "platform/excel/Workbook.h"
#include "platform/excel/XlsxWriter.h"
#include "platform/text/TextCodec.h"

using resultviews::Fmt;
using resultviews::LocalTimeText;

namespace statisticslist {

// The captions pair by index with the values of RowTexts: 20 here, 20 there. A column added,
// removed or moved in one must change in the other too.
std::vector<resultviews::ColumnSpec> Columns() {
  std::vector<resultviews::ColumnSpec> cols;
  for (const char* c : {"Date", "Time", "Leq,T(dB)", "LEX,8h(dB)", "E(Pa^2h)", "DOSE(%)",
                        "Lmax(dB)", "Lmin(dB)", "L5(dB)", "L10(dB)", "L50(dB)", "L90(dB)",
                        "L95(dB)", "SD(dB)", "Tm(s)", "ts(s)", "TWA(dB)", "Exchange Rate",
                        "Threshold(dB)", "Criterion Level(dB)"})
    cols.push_back({c, 80});
  return cols;
}

// Rounding happens here: a leq of 85.26 becomes "85.3", and an export fed with these texts stores
// 85.3, not the full value.
std::vector<std::string> RowTexts(const StatisticsRecord& r) {
  return {LocalTimeText(r.start, "%Y-%m-%d"), LocalTimeText(r.start, "%H:%M:%S"),
          Fmt("%.1f", r.leq),  Fmt("%.1f", r.lex8h), Fmt("%.3lf", r.exposure),
          Fmt("%.1f", r.dose), Fmt("%.1f", r.lmax),  Fmt("%.1f", r.lmin),
          Fmt("%.1f", r.l5),   Fmt("%.1f", r.l10),   Fmt("%.1f", r.l50),
          Fmt("%.1f", r.l90),  Fmt("%.1f", r.l95),   Fmt("%.1f", r.sd),
          Fmt("%.1f", r.tm),   Fmt("%.2f", r.ts),    Fmt("%.1f", r.twa),
          Fmt("%.0f", r.exchangeRate), Fmt("%.0f", r.threshold), Fmt("%.1f", r.criterion)};
}

// askOverwrite is called only when the target sheet already exists; its false means append below
// the old rows, not cancel. error may be null.
ExportResult Export(const std::filesystem::path& path, const std::vector<std::string>& captions,
                    const std::vector<std::vector<std::string>>& rows,
                    const std::function<bool()>& askOverwrite, std::string* error) {
  namespace ex = tarvex::excel;
  const std::string sheetName = LoadStr(4171);
  std::error_code ec;
  if (tarvex::text::EndsWithNoCase(path.string(), ".xls")) {
    if (error) *error = "xls";
    return ExportResult::RefusedXls;
  }
  // The figures go in as numbers (so that a sum adds them up), dates and times as texts.
  auto number = [](const std::string& text, double& value) {
    return resultviews::ExportNumber(text, value);
  };
  if (!std::filesystem::exists(path, ec)) {
    ex::XlsxWriter writer(path);
    int sheet = writer.AddSheet(sheetName);
    // ok links the steps: after the first failed write the remaining loops do nothing and the file
    // counts as failed.
    bool ok = sheet >= 0;
    for (std::size_t c = 0; ok && c < captions.size(); ++c) ok = writer.WriteText(sheet, 0, int(c), captions[c]);
    for (std::size_t r = 0; ok && r < rows.size(); ++r)
      for (std::size_t c = 0; ok && c < rows[r].size(); ++c) {
        double value = 0;
        ok = number(rows[r][c], value) ? writer.WriteNumber(sheet, int(r) + 1, int(c), value)
                                       : writer.WriteText(sheet, int(r) + 1, int(c), rows[r][c]);
      }
    // Widths follow the caption's byte length, at least 10, plus 2: "Time" gives 12, "Criterion
    // Level(dB)" gives 21.
    for (std::size_t c = 0; ok && c < captions.size(); ++c)
      ok = writer.SetColumnWidth(sheet, int(c), double(std::max<std::size_t>(captions[c].size(), 10) + 2));
    std::string why;
    // Close runs only if every write succeeded, so an empty reason after a failed write falls back
    // to the general text.
    if (!ok || !writer.Close(&why)) {
      if (error) *error = why.empty() ? "write failed" : why;
      return ExportResult::Failed;
    }
    return ExportResult::Written;
  }
  std::unique_ptr<ex::Workbook> book = ex::Workbook::Open(path, error);
  if (!book) return ExportResult::Failed;
  // A binary workbook under an .xlsx name is read as what it is, and cannot be written.
  if (book->ReadOnly()) {
    if (error) *error = "文件 " + path.string() + " 是 .xls 格式的工作簿，只能写入 .xlsx 格式的工作簿";
    return ExportResult::Failed;
  }
  ex::Sheet* target = book->FindSheet(sheetName);
  bool overwrite = true;
  if (target) {
    overwrite = askOverwrite ? askOverwrite() : true;
  } else {
    // Without a sheet of the export's name, one called exactly "sheet" in any case is used; the
    // last match wins, and "Sheet1" does not match. overwrite stays true on this path, so the
    // captions get written.
    for (int i = 0; i < book->SheetCount(); ++i) {
      ex::Sheet* s = book->GetSheet(i);
      if (s && tarvex::text::EqualsNoCase(s->Name(), "sheet")) target = s;
    }
    if (!target) target = book->AddSheet(sheetName);
  }
  if (!target) {
    if (error) *error = "no sheet";
    return ExportResult::Failed;
  }
  int startRow = 1;  // zero-based row of the first data row
  if (overwrite) {
    // The rows 1..10000 are emptied over every column the list fills (A..T; at least A..R),
    // then the captions go to the first row.
    const int width = std::max<int>(18, int(captions.size()));
    int lastRow = std::min(target->LastRow(), 10000), lastCol = std::min(target->LastCol(), width);
    for (int r = 0; r < lastRow; ++r)
      for (int c = 0; c < lastCol; ++c)
        if (target->Type(r, c) != ex::CellType::Empty) target->ClearValue(r, c);
    for (std::size_t c = 0; c < captions.size(); ++c) target->WriteText(0, int(c), captions[c]);
  } else {
    // Appending starts at the first row whose column A is empty: captions in row 0 and three data
    // rows give startRow 4. With no gap in rows 0 to 9998 it stays at 9999. Captions are not
    // written again.
    startRow = 9999;
    for (int r = 0; r < 9999; ++r) {
      ex::CellValue v = target->Cell(r, 0);
      if (v.type == ex::CellType::Empty || (v.type == ex::CellType::String && v.text.empty())) {
        startRow = r;
        break;
      }
    }
  }
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      double value = 0;
      if (number(rows[r][c], value))
        target->WriteNumber(startRow + int(r), int(c), value);
      else
        target->WriteText(startRow + int(r), int(c), rows[r][c]);
    }
  if (!book->Save(path, error)) return ExportResult::Failed;
  return ExportResult::Written;
}

}  // namespace statisticslist
