#pragma once
// The statistics list: twenty columns of statistics results, the texts of one result row, and
// the export of the list to the sheet "计算结果" of an .xlsx workbook.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "resultviews/ResultText.h"

struct StatisticsRecord;

namespace statisticslist {

constexpr int kColumnCount = 20;

std::vector<resultviews::ColumnSpec> Columns();

// The twenty texts of a result.
std::vector<std::string> RowTexts(const StatisticsRecord& row);

enum class ExportResult { Written, RefusedXls, Failed };

// Writes captions and rows to the sheet "计算结果" of the workbook at path. A new workbook holds
// only that sheet. In an existing workbook an existing sheet of that name is overwritten when
// askOverwrite() says yes, else the rows are appended below its first row (1..9999) with an
// empty first cell; without such a sheet the last sheet named "Sheet" (any case) is
// overwritten, else the sheet is added. A ".xls" path is refused (only .xlsx is written).
// error receives the reason of a failure.
ExportResult Export(const std::filesystem::path& path, const std::vector<std::string>& captions,
                    const std::vector<std::vector<std::string>>& rows,
                    const std::function<bool()>& askOverwrite, std::string* error);

}  // namespace statisticslist
