#pragma once
// The readers that are not built yet report that the file type cannot be read.
class CTarvexDoc;

// Empties the samples and shows string IDS_IMPORT_NOT_AVAILABLE.
void ReportPendingReader(CTarvexDoc& doc);

constexpr unsigned IDS_IMPORT_NOT_AVAILABLE = 62001;
constexpr unsigned IDS_IMPORT_READING = 5125;
