#pragma once
// The event identification of the document's data, over the document it only reads: a run
// gives what it found and what it writes into the samples as a value (document/EventAnalysis.h),
// which the document applies whole (CTarvexDoc::OnCalculateEvent1, CTarvexDoc::AddEvent).
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "document/EventAnalysis.h"
#include "document/EventObject.h"
#include "platform/sync/ProgressSink.h"

class CTarvexDoc;

namespace tarvex::doc {

// The columns of a measurement as an identification reads them. A run is given its layout:
// the noise analysis runs with the layout its method chose, and the document takes that layout
// only together with the run's result.
struct ColumnLayout {
  int fileType = -1;  // the variant, and where the precise method finds its spectrum
  int bandCount = 1;
  int recordKind = 0;
  int selectedBand = 0;
  int columnOffset = 0;
  // The analysed column, as CTarvexDoc::AnalysedColumn counts it.
  int AnalysedColumn() const { return selectedBand + columnOffset; }
  bool operator==(const ColumnLayout&) const = default;
};
// The layout the document holds now.
ColumnLayout LayoutOf(const CTarvexDoc& doc);

// Whether file-type code `code` has an identification variant (IdentifyEvents).
bool HasIdentification(int code);

// The identification variant of the layout's file-type code run on the document's samples,
// read with that layout: the precise method identifies (codes 10, 12, 14, 17) or measures the
// stored events again (11), the simple method identifies (21, 24, 27) or measures them again
// (22). No value when the code has no identification or the data refuse it (after a message).
// progress, when given, hears how far the run is; a run whose progress window was closed throws
// AnalysisStopped.
std::optional<EventAnalysis> IdentifyEvents(const CTarvexDoc& doc, const ColumnLayout& layout,
                                            tarvex::sync::ProgressSink* progress = nullptr);
// The same with the document's own layout and file-type code `code`.
std::optional<EventAnalysis> IdentifyEvents(const CTarvexDoc& doc, int code,
                                            tarvex::sync::ProgressSink* progress = nullptr);

// The variants IdentifyEvents runs, each reading the samples with layout and adding to out;
// false when the data refuse it.
bool IdentifySimple(const CTarvexDoc& doc, const ColumnLayout& layout, EventAnalysis& out);
bool RemeasureSimple(const CTarvexDoc& doc, const ColumnLayout& layout, EventAnalysis& out);
bool IdentifyPreciseVariant(const CTarvexDoc& doc, const ColumnLayout& layout, EventAnalysis& out);
bool RemeasurePrecise(const CTarvexDoc& doc, const ColumnLayout& layout, EventAnalysis& out);

// What one noise analysis gives, made whole on its worker and taken whole by the document
// (CTarvexDoc::OnCalculateEvent1): the layout its method read the columns with and the column
// names that go with it, what the identification made (none for a kind of data without one:
// the events stay as they are), and the background levels of the events that result.
struct NoiseAnalysisResult {
  ColumnLayout layout;
  const std::vector<std::string>* names = nullptr;  // null: the column table stays
  std::optional<EventAnalysis> run;
  std::array<float, 3> background{};  // day, evening, night (dB)
};

// True when a measurement of `bandCount` columns holds every spectrum column the precise
// method reads for file-type code `code`.
bool HasPreciseSpectrum(int code, int bandCount);

// One range measured by hand: the event, and what its measurement writes into the samples.
struct MeasuredEvent {
  CEventObject event;
  EventAnalysis analysis;
};
// The range start..end measured by the simple or the precise method (the detection maximum is
// the range's maximum); no value (after a message) when the data refuse it.
std::optional<MeasuredEvent> MeasureSimpleRange(const CTarvexDoc& doc, int start, int end);
std::optional<MeasuredEvent> MeasurePreciseRange(const CTarvexDoc& doc, int start, int end);

}  // namespace tarvex::doc
