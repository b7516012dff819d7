#pragma once
// Import of flight schedules from Excel workbooks (.xls, .xlsx): the first sheet holds a
// header row and one flight per row (date and time, flight number, aircraft type, "降落" or
// "起飞", direction, runway). Every row is checked before anything is written; the new flights
// of one airport are written in one transaction with their per-day serial numbers.
#include <string>
#include <vector>

#include "airportstore/FlightInfoManager.h"
#include "airportstore/TableObject.h"
#include "foundation/ExcelWorkbook.h"

// True when the text is empty once leading and trailing spaces (" " only) are removed.
bool IsBlankAfterTrim(std::string text);

// A workbook read as a list of flights.
class ExcelFlightReader : public ExcelWorkbook {
public:
    // The most data rows a schedule may hold.
    static constexpr int kMaxRows = 10000;
    // Flight number, aircraft type and runway hold fewer bytes than this (GBK measure).
    static constexpr std::size_t kTextLimit = 20;
    // The sheet's columns: date and time, flight number, type, movement, direction, runway.
    static constexpr int kColumns = 6;

    // The workbook's Load and Release, forgetting the sheet that ReadRow looked up.
    bool Load(const std::string& path) {
        rowSheet = nullptr;
        return ExcelWorkbook::Load(path);
    }
    void Release() {
        rowSheet = nullptr;
        rowCells.clear();
        ExcelWorkbook::Release();
    }

    // Reads and checks every data row of the first sheet into rows; false with the reason in
    // message at the first problem (rows then holds nothing).
    bool Import(const std::string& path, std::vector<FlightInfoRow>& rows, std::string& message);
    // Reads one row of the loaded workbook's first sheet; false when its first cell is not a
    // date or the sheet does not end with the sixth column.
    bool ReadRow(int row, FlightInfoRow& flight);
    // The first sheet's row count (header included) when it is at least 2, otherwise 0.
    int RowCount(const std::string& path);
    // RowCount of the workbook that the last successful Import read (without reading it again).
    int ImportedRowCount() const { return importedRowCount; }

private:
    // The first sheet and its last-column value, looked up once per workbook.
    ExcelSheet* SheetOfRows();
    ExcelSheet* rowSheet = nullptr;
    int rowSheetLastCol = 0;
    std::vector<tarvex::excel::CellView> rowCells;  // the cells of the row ReadRow reads
    int importedRowCount = 0;
};

class FlightImporter : public TableObject {
public:
    // Empties the airport name, the file text and the path; aid stays.
    void Reset();
    // One import. False with the reason in message when nothing was imported because of a
    // missing input or a bad workbook; true with the outcome in message and report otherwise.
    // A database error passes on as CppSQLite3Exception after the transaction was rolled back.
    bool Run(std::string& message, std::string& report);

    std::string airportName;
    std::string aid;
    std::string fileText;  // shown by the import dialog only
    std::string path;
};
