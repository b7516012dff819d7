#pragma once
// The analysed-sheet readers' access to a workbook: the texts of cells and the selection of
// named columns from one sheet, as the readers of file-type codes 11 and 22 use them.
#include <string>
#include <vector>

#include "platform/excel/Workbook.h"

// The named columns of one sheet: where they are, and the rows below the sheet's first used row
// (which holds the names). The reader takes the cells from the sheet as they are, without
// copying them.
struct AnalysedColumns {
  const tarvex::excel::Sheet* sheet = nullptr;
  std::vector<int> positions;  // the sheet's column of each name, in the order asked
  int firstRow = 0, endRow = 0;
};

// Finds the named columns. Names and the sheet name are compared without case. False when the
// sheet or one of the names is missing.
bool SelectSheetColumns(tarvex::excel::Workbook& book, const std::string& table,
                        const std::vector<std::string>& columns, AnalysedColumns& selected);

// The hundredths of a time text "YYYY-MM-DD hh:mm:ss.cc" (0 without a fraction).
int SheetHundredths(const std::string& timeText);

// The file-type code of an analysed workbook: 11 when it has the one-third-octave sheet, 22
// when it has the octave sheet, -1 for any other or unreadable file. File Open can use it for
// workbooks. The read of the index stops when cancelled says so (-1). When the sheet list
// cannot be read (a damaged workbook, one over its budget, a cancelled read), *error says why.
int AnalysedSheetFileType(const std::string& path, const tarvex::excel::CancelCheck& cancelled = {},
                          std::string* error = nullptr);
// The same for a workbook that is read already.
int AnalysedSheetFileType(tarvex::excel::Workbook& book);
