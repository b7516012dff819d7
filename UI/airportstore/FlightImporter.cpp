/*
 * Turns an Excel flight schedule into stored flights of one airport. FlightImporter::Run needs
 * path, airportName and aid filled in; it lets ExcelFlightReader::Import read and check the whole
 * workbook into memory, then writes the rows through one FlightInfoWriter in one transaction. A
 * badly formed row therefore stops the import before anything is written, whereas a flight that is
 * already stored is just reported and skipped.
 */
#include "airportstore/FlightImporter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "airportstore/SiteModel.h"
#include "airportstore/StoreSql.h"
#include "foundation/StringUtil.h"
#include "platform/text/TextCodec.h"

namespace {

bool TooLong(const std::string& text) {
    // Counted in GBK bytes, where a Chinese character takes two: 19 Latin letters pass, ten
    // Chinese characters make 20 and are too long.
    return tarvex::text::GbkByteLength(text) >= ExcelFlightReader::kTextLimit;
}

std::string MovementCode(const std::string& text) {
    if (text == "降落") return "0";
    if (text == "起飞") return "1";
    // Other texts are not an error: Import accepts the row with this code.
    return "255";
}

// "%07d".
std::string SerialText(int number) {
    // Sixteen bytes hold even the longest int with its sign, so n is the full length. 42 becomes
    // 0000042.
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%07d", number);
    return std::string(text, static_cast<std::size_t>(n));
}

}  // namespace

bool IsBlankAfterTrim(std::string text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

// ---- ExcelFlightReader ---------------------------------------------------------------------

ExcelSheet* ExcelFlightReader::SheetOfRows() {
    ExcelSheet* sheet = GetSheet(0);
    // Load and Release reset rowSheet, because a sheet of the next workbook could have the same
    // address and would then keep the old column count.
    if (sheet != rowSheet) {
        rowSheet = sheet;
        rowSheetLastCol = sheet ? sheet->LastCol() : 0;
    }
    return sheet;
}

bool ExcelFlightReader::ReadRow(int row, FlightInfoRow& flight) {
    ExcelSheet* sheet = SheetOfRows();
    // The sheet must have exactly six columns; a seventh makes every row fail.
    if (!sheet || rowSheetLastCol != kColumns) return false;
    // The six cells in one look-up of the row, their texts not copied.
    static const std::vector<int> kRowColumns = {0, 1, 2, 3, 4, 5};
    sheet->ViewRow(row, kRowColumns, rowCells);
    const tarvex::excel::CellView& when = rowCells[0];
    // A date typed as plain text is refused too: the cell must be a number with a date format.
    if (when.type != tarvex::excel::CellType::Number || !when.isDate) return false;
    flight.atot = ReadDateCell(when);
    flight.date = flight.atot.substr(0, 10);
    flight.fltd = ReadCellText(rowCells[1]);
    flight.ity = ReadCellText(rowCells[2]);
    flight.type = MovementCode(ReadCellText(rowCells[3]));
    flight.direct = ReadCellText(rowCells[4]);
    flight.rwyd = ReadCellText(rowCells[5]);
    return true;
}

bool ExcelFlightReader::Import(const std::string& file, std::vector<FlightInfoRow>& rows,
                               std::string& message) {
    rows.clear();
    importedRowCount = 0;
    if (!Load(file)) {
        // The reader's own reason: it names the file and what is wrong with it.
        message = (GetError().empty() ? std::string("文件打开失败") : GetError()) + ", 请重新导入!";
        return false;
    }
    ExcelSheet* sheet = GetSheet(0);
    const int lastRow = sheet ? sheet->LastRow() : 0;
    if (lastRow <= 1) {
        message = "无有效数据, 请重新导入!";
        Release();
        return false;
    }
    const char* failure = nullptr;
    // The reservation is capped, so a sheet with a very high last row does not claim memory for
    // rows that would be refused anyway.
    rows.reserve(static_cast<std::size_t>(std::min(lastRow, kMaxRows + 1)));
    // Row 0 is the header and lastRow is a count: 11 rows give r from 1 to 10, ten flights. The
    // loop ends at the first failure.
    for (int r = 1; r < lastRow && !failure; ++r) {
        FlightInfoRow flight;
        if (!ReadRow(r, flight)) {
            failure = "数据格式不正确, 请重新导入!";
        } else if (IsBlankAfterTrim(flight.fltd)) {
            failure = "数据格式不正确, 航班号不能为空, 请重新导入!";
        } else if (TooLong(flight.fltd)) {
            failure = "数据格式不正确, 航班号长度必须小于20个字符, 请重新导入!";
        } else if (IsBlankAfterTrim(flight.atot)) {
            failure = "数据格式不正确, 起飞或降落时间不能为空, 请重新导入!";
        } else if (TooLong(flight.ity)) {
            failure = "数据格式不正确, 机型长度必须小于20个字符, 请重新导入!";
        } else if (TooLong(flight.rwyd)) {
            // Data row 10000 is still accepted and 10001 is not. As this test comes last, a format
            // error in an earlier row, or in that one, is reported instead.
            failure = "数据格式不正确, 跑道长度必须小于20个字符, 请重新导入!";
        } else if (r > kMaxRows) {
            failure = "数据行太多, 请导入10000行以内文件!";
        } else {
            rows.push_back(std::move(flight));
        }
    }
    // Released before the outcome is looked at, so success and failure both let go of the
    // workbook.
    Release();
    if (failure) {
        message = failure;
        rows.clear();
        return false;
    }
    importedRowCount = lastRow;  // at least 2 here
    return true;
}

int ExcelFlightReader::RowCount(const std::string& file) {
    int count = 0;
    if (Load(file)) {
        ExcelSheet* sheet = GetSheet(0);
        if (sheet && sheet->LastRow() >= 2) count = sheet->LastRow();
    }
    Release();
    return count;
}

// ---- FlightImporter ------------------------------------------------------------------------

void FlightImporter::Reset() {
    airportName.clear();
    fileText.clear();
    path.clear();
}

bool FlightImporter::Run(std::string& message, std::string& report) {
    report = "导入结果：\r\n";
    if (IsBlankAfterTrim(path)) {
        message = "请选择航班文件";
        return false;
    }
    if (IsBlankAfterTrim(airportName)) {
        message = "请选择机场";
        return false;
    }
    // A name that no airport has: the flights would belong to none.
    if (IsBlankAfterTrim(aid)) {
        message = "请选择已有的机场！";
        return false;
    }
    std::vector<FlightInfoRow> rows;
    int fileRows = 0;
    {
        ExcelFlightReader reader;
        if (!reader.Import(path, rows, message)) return false;
        fileRows = reader.ImportedRowCount();
    }

    int imported = 0;
    int duplicates = 0;
    std::string lines;
    {
        store::Transaction tx;
        FlightInfoWriter writer;
        std::map<std::string, int> nextNo;  // by date
        int n = 0;
        for (auto& row : rows) {
            // Counts data rows, so the flight in the sheet's second row is reported as number 1.
            ++n;
            row.aid = aid;
            // Rows inserted earlier in this transaction are seen as well, so a flight listed twice
            // in the workbook is stored once and reported once.
            if (!writer.IsNew(row.fltd, row.atot, aid)) {
                ++duplicates;
                StringUtil::AppendFormat(lines, "    行号%d：航班号%s数据重复\r\n", n,
                                         tarvex::text::Utf8TruncateToGbkBytes(row.fltd, 100).c_str());
                continue;
            }
            auto next = nextNo.find(row.date);
            if (next == nextNo.end()) {
                // Asked once per date and then counted on in memory: a first number of 0000005
                // gives the date's new flights 5, 6, 7. Duplicates and failed inserts use up no
                // number.
                const std::string first = GetSiteModel().NextSerialNo(0, aid, row.date);
                next = nextNo.emplace(row.date, std::atoi(first.c_str())).first;
            }
            row.no = SerialText(next->second);
            if (writer.Insert(row)) {
                ++next->second;
                ++imported;
            }
        }
        tx.Commit();
    }

    report += lines;
    message = "航班信息导入完成！";
    // The rows of the workbook as read above (the file is not read a second time).
    StringUtil::AppendFormat(report, "有效数据%d行, 导入数据%d行\r\n", fileRows - 1, imported);
    // With at least one flight imported the normal message stays, and the duplicates appear in the
    // report alone.
    if (duplicates > 0 && imported == 0) message = "数据有重复，请重新导入！";
    return true;
}
