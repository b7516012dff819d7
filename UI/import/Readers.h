#pragma once
// The readers of the file-type codes: each fills the read it is given (document/FileRead.h)
// from its file, and sees nothing of the document the read is for. Each returns 0 when it
// refused the file (after a message), else 1.
#include <cstdint>
#include <functional>
#include <string>

class CSampleColumns;
class FileRead;
class ILevelLogNotify;

namespace tarvex::readers {

// The reading thread's work on a read: runs reader on it, judges whether the read succeeded
// (the reader's result not 0, no exception, not cancelled, some samples; the rate and labels
// then told where the file gave none, DeriveRateAndLabels), says why a read that failed
// silently failed, and marks the read ended, also after an exception.
void RunRead(FileRead& read, const std::function<int(FileRead&)>& reader);
// RunRead with the reader of the read's code.
void ReadFile(FileRead& read);
// The reader of the read's code (none for -1, 25, 31 and unknown codes: 0).
int RunReader(FileRead& read);

int ReadOctaveExport(FileRead& read);         // 10
int ReadAnalyzedOctaveSheet(FileRead& read);  // 11
int ReadOctaveTextExport(FileRead& read);     // 12
int ReadSerialLog(FileRead& read);            // 14, 24
int ReadWithParser(FileRead& read);           // 17, 27
int ReadSampleLog(FileRead& read);            // 20
int ReadTextExport(FileRead& read);           // 21
int ReadOctaveAnalysisSheet(FileRead& read);  // 22
int ReadInstrumentDb(FileRead& read);         // 23: the point and day of read.Db()
int ReadRunLog(FileRead& read);               // 26
// The plain level log's rows, after the header the read continues (FileRead::ContinueHeader):
// notify is told once, after the samples were emptied (may be null).
int ReadLevelLogRows(FileRead& read, ILevelLogNotify* notify, const std::string& path);

// Where a file gives no sample rate, or no start date, time or elapsed time, they are told
// from its rows' times: the rate is one sample per CommonRowStep (one-row files and rows within
// one instant keep the default of one per second), the texts are the first row's date and time
// and the span to the last row ("%dh%dm%ds").
void DeriveRateAndLabels(FileRead& read);
// How long a sample of rows that carry only their times lasts: the step between consecutive
// rows that occurs most often, in hundredths of a second, so that a pause in the recording or
// a missing row changes nothing. Of steps that occur equally often the smaller is taken (three
// rows 1 s and then 2.5 s apart are 1-s rows). Steps of zero or backwards (rows of one
// instant, rows out of order) are no steps; 0 when the rows have no step at all.
std::int64_t CommonRowStep(const CSampleColumns& samples);

}  // namespace tarvex::readers
