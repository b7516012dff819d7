#pragma once
// The event identification of the document's data, over the document it only reads: a run
// gives what it found and what it writes into the samples as a value (document/EventAnalysis.h),
// which the document applies whole (CTarvexDoc::OnCalculateEvent1, CTarvexDoc::AddEvent).
#include <optional>

#include "document/EventAnalysis.h"
#include "document/EventObject.h"
#include "platform/sync/ProgressSink.h"

class CTarvexDoc;

namespace tarvex::doc {

// The identification variant of file-type code `code` run on the document as it stands: the
// precise method identifies (codes 10, 12, 14, 17) or measures the stored events again (11),
// the simple method identifies (21, 24, 27) or measures them again (22). No value when the
// code has no identification or the data refuse it (after a message). progress, when given,
// hears how far the run is; a run whose progress window was closed throws AnalysisStopped.
std::optional<EventAnalysis> IdentifyEvents(const CTarvexDoc& doc, int code,
                                            tarvex::sync::ProgressSink* progress = nullptr);

// The variants IdentifyEvents runs, each adding to out; false when the data refuse it.
bool IdentifySimple(const CTarvexDoc& doc, EventAnalysis& out);
bool RemeasureSimple(const CTarvexDoc& doc, EventAnalysis& out);
bool IdentifyPreciseVariant(const CTarvexDoc& doc, int code, EventAnalysis& out);
bool RemeasurePrecise(const CTarvexDoc& doc, EventAnalysis& out);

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
