/*
 * Fills an Excel template with a day's report: the summary goes to fixed cells, the events to one
 * block of rows per event source. The first source uses the template's own block, and each further
 * source gets a copy of it below the existing ones. Since writing an event inserts a sheet row,
 * the positions map holds the current row numbers of all blocks and is shifted with every
 * insertion. Any new code that inserts rows must shift it as well.
 */
#include "airportstore/ReportExporter.h"

#include <algorithm>
#include <vector>

#include "foundation/FileUtil.h"
#include "foundation/StringUtil.h"

namespace {

const char kTitle[] = "机场噪声数据分析记录（I）";
const double kHeadHeights[ReportExporter::kHeadRows] = {18.75, 7.5, 13.5, 18.0, 13.5, 13.5};

// The block of a content row: its event source. Rows read without the source's key fall back
// on the source's period.
std::string BlockKey(const ReportEventRow& row) {
    if (!row.SourceId.empty()) return row.SourceId;
    return row.WactchStartTime + "|" + row.WactchEndTime;
}

}  // namespace

bool ReportExporter::Export(const ReportContent& content, const std::string& path,
                            std::string& message) {
    // The general failure text is set first and is not cleared on success, so callers must go by
    // the return value.
    message = "报表导出失败!";
    if (!Load(GetExeDirectory() + "report/report.xlsx")) {
        message = "报表导出失败, 模板文件不存在!";
        return false;
    }
    bool result = false;
    if (!WriteSummarySheet(content) || !WriteEventSheet(content)) {
        message = "报表导出失败, 模板文件工作簿错误!";
    } else {
        result = SaveAs(path);
        // Why the workbook could not be written.
        if (!result && !GetError().empty()) message += "\n" + GetError();
    }
    // Reached after success and failure alike once the template is loaded, so the workbook is
    // released on both paths.
    Release();
    return result;
}

bool ReportExporter::WriteSummarySheet(const ReportContent& content) {
    ExcelSheet* sheet = GetSheet(1);
    if (!sheet) return false;
    const ReportRow& header = content.header;
    WriteCellText(sheet, 2, 1, header.pointLocation);
    WriteCellText(sheet, 2, 6, header.time);
    WriteCellText(sheet, 4, 1, header.pointName);
    const std::vector<std::string> items = StringUtil::Split(header.data, ",");
    // The nine items are those of FormatReportData: three hour ranges for row 17, then four counts
    // and two levels for row 18. With fewer items these cells keep the template's content.
    if (items.size() >= 9) {
        for (int i = 0; i < 3; ++i) WriteCellText(sheet, 17, 1 + i, items[i]);
        WriteCellText(sheet, 18, 0, header.time);
        for (int i = 0; i < 6; ++i) WriteCellText(sheet, 18, 1 + i, items[3 + i]);
        // With exactly nine items this is item 8, the WECPNL, which column 6 also holds.
        WriteCellText(sheet, 18, 7, items.back());
    }
    return true;
}

bool ReportExporter::WriteEventSheet(const ReportContent& content) {
    positions.clear();
    ExcelSheet* sheet = GetSheet(0);
    if (!sheet) return false;
    if (content.rows.empty()) return true;
    // Must be set before the first AddBlockHead, which copies from the block under this key.
    firstKey = BlockKey(content.rows.front());
    for (std::size_t i = 0; i < content.rows.size(); ++i) {
        const ReportEventRow& row = content.rows[i];
        currentKey = BlockKey(row);
        // Rows of one source need not be adjacent: a later row of a known source is added to its
        // existing block, and the blocks below move down.
        if (positions.find(currentKey) == positions.end()) {
            if (i > 0) {
                AddBlockHead(sheet);
                AddBlockTail(sheet);
            } else {
                positions[currentKey] = CellPosition();
            }
            const CellPosition& at = positions[currentKey];
            WriteSourceInfo(sheet, content, row, at.infoRow);
            WriteTailInfo(sheet, content, row, at.tailInfoRow);
        }
        WriteEventRow(sheet, row);
    }
    return true;
}

void ReportExporter::AddBlockHead(ExcelSheet* sheet) {
    // One empty row separates the new block from the last one. The blocks end with their
    // tails, whose rows may hold borders alone (no cell of the sheet): the end is the tails'.
    int end = 0;
    // Runs before the new key enters the map, so only finished blocks count. After one event in
    // the first block its tail starts at row 8, so end is 42, row 42 stays empty and the new block
    // starts at row 43.
    for (const auto& [key, at] : positions) end = std::max(end, at.tailRow + kTailRows);
    const int p = end + 1;
    blockOffset = p;
    CellPosition& at = positions[currentKey];
    at = CellPosition();
    at.blockRow += p;
    at.infoRow += p;
    const int b = positions[firstKey].blockRow;
    for (int r = 0; r < kHeadRows; ++r) CopyRow(sheet, b + r, b + r + p, false, kHeadHeights[r]);
    // The pattern event row of the first block is the row right after its head.
    CopyRow(sheet, b + kHeadRows, b + kHeadRows + p, true, kEventRowHeight);
    WriteCellText(sheet, b + p, 0, kTitle);
}

void ReportExporter::AddBlockTail(ExcelSheet* sheet) {
    // The first block's tail has moved down by the events inserted so far, so its source row comes
    // from the map. The new block's tailRow is still the template's 7, as it has no events yet:
    // with an offset of 43, rows 8 to 41 are copied to 50 to 83.
    const CellPosition first = positions[firstKey];
    CellPosition& at = positions[currentKey];
    const int p = blockOffset;
    const int target = at.tailRow + p;
    for (int r = 0; r < kTailRows; ++r) {
        CopyRow(sheet, first.tailRow + r, target + r, false, r == 0 ? 18.75 : 13.5);
    }
    at.tailRow += p;
    at.tailInfoRow += p;
}

void ReportExporter::WriteSourceInfo(ExcelSheet* sheet, const ReportContent& content,
                                     const ReportEventRow& row, int sheetRow) {
    WriteCellText(sheet, sheetRow, 0, row.WactchStartTime);
    WriteCellText(sheet, sheetRow, 1, row.WactchEndTime);
    WriteCellText(sheet, sheetRow, 2, content.header.pointName);
}

void ReportExporter::WriteTailInfo(ExcelSheet* sheet, const ReportContent& content,
                                   const ReportEventRow& row, int sheetRow) {
    WriteSourceInfo(sheet, content, row, sheetRow);
}

void ReportExporter::WriteEventRow(ExcelSheet* sheet, const ReportEventRow& row) {
    CellPosition& at = positions[currentKey];
    // In the first block the first event goes to row 6 and the second to row 7. Each insertion
    // leaves one spare row below the last event, which the next event fills.
    const int d = at.infoRow + 3 + at.insertedRows;
    sheet->InsertRows(d + 1, 1);
    // Must use the same row and count as the insertion, or later writes would land in the wrong
    // rows.
    MoveRowsFrom(d + 1, 1);
    ++at.insertedRows;
    // The copy is made before row d is filled, so it starts from the still unused pattern row.
    CopyRow(sheet, d, d + 1, true, kEventRowHeight);
    // The order of the fields is the order of the sheet's columns.
    const std::string* fields[kEventColumns] = {&row.StartTime, &row.EndTime, &row.MaxLa,
                                                &row.Lepn,      &row.Td,      &row.FLTD,
                                                &row.ITY,       &row.Type,    &row.Direct,
                                                &row.RWYD};
    for (int c = 0; c < kEventColumns; ++c) WriteCellText(sheet, d, c, *fields[c]);
}

void ReportExporter::MoveRowsFrom(int row, int count) {
    for (auto& [key, at] : positions) {
        for (int* r : {&at.blockRow, &at.infoRow, &at.tailRow, &at.tailInfoRow}) {
            // The row at the insertion point moves too: inserting at row 7 turns a tailRow of 7
            // into 8, while blocks further up stay put.
            if (*r >= row) *r += count;
        }
    }
}

bool ReportExporter::SaveAs(const std::string& path) { return Save(path); }
