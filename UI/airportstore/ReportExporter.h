#pragma once
// Export of a daily report into a copy of the Excel template report/report.xlsx beside the
// executable: sheet 1 receives the day's summary, sheet 0 one block of rows per event source
// (the template's own block for the first source, copies of it below for the others), each
// with one row per flight event line. The template itself is only read.
#include <map>
#include <string>

#include "airportstore/ReportManager.h"
#include "foundation/ExcelWorkbook.h"

// Absolute row numbers of one block of the event sheet.
struct CellPosition {
    int blockRow = 0;      // title row
    int infoRow = 3;       // the source's period and point
    int insertedRows = 0;  // event rows inserted into the block so far
    int tailRow = 7;       // first row of the lower part
    int tailInfoRow = 10;  // the source's period and point again, in the lower part
};

class ReportExporter : public ExcelWorkbook {
public:
    // Rows of the template block.
    static constexpr int kHeadRows = 6;  // rows 0 to 5
    static constexpr int kTailRows = 34;  // rows 7 to 40
    static constexpr int kEventColumns = 10;
    static constexpr double kEventRowHeight = 11.25;

    // Fills the template with the content and saves it under path; false with the reason in
    // message (the template missing or without its sheets, or the file not written).
    bool Export(const ReportContent& content, const std::string& path, std::string& message);

    bool WriteSummarySheet(const ReportContent& content);
    bool WriteEventSheet(const ReportContent& content);
    void AddBlockHead(ExcelSheet* sheet);
    void AddBlockTail(ExcelSheet* sheet);
    void WriteSourceInfo(ExcelSheet* sheet, const ReportContent& content, const ReportEventRow& row,
                         int sheetRow);
    void WriteTailInfo(ExcelSheet* sheet, const ReportContent& content, const ReportEventRow& row,
                       int sheetRow);
    // Writes the row as the next event row of the current block: a formatted empty row is
    // inserted below it first, moving every row (and block) further down.
    void WriteEventRow(ExcelSheet* sheet, const ReportEventRow& row);
    bool SaveAs(const std::string& path);

    // The block of each event source, by source.
    std::map<std::string, CellPosition> positions;
    std::string firstKey;
    std::string currentKey;
    int blockOffset = 0;

private:
    // Shifts every block row at or below `row` down by count rows.
    void MoveRowsFrom(int row, int count);
};
