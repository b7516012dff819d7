// The noise-analysis command: choice of the method and the measurement's columns as that method
// reads them, the identification variant of the file-type code and the background levels of its
// events computed on one worker, and the result taken by the document as one change.
#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/ColumnTables.h"
#include "document/DocMetrics.h"
#include "document/EventAnalysis.h"
#include "document/EventIdentify.h"
#include "document/DocText.h"
#include "document/EventMethods.h"
#include "document/EventServices.h"
#include "document/EventText.h"
#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"
#include "platform/sync/ModalWait.h"

using tarvex::doc::ColumnLayout;
using tarvex::doc::NoiseAnalysisResult;

namespace {

// The method dialog is offered for these measurements.
bool OffersMethodChoice(int code, int recordKind) {
  switch (code) {
    case 12: case 14: case 17: case 24: case 25: case 27: return true;
    case 21: return recordKind == 1;
    default: return false;
  }
}

// The columns as the chosen method reads them, and the column names that go with them.
struct AnalysisPlan {
  ColumnLayout layout;
  const std::vector<std::string>* names = nullptr;  // null: the table stays
};

// Asks for the method where the measurement offers both and lays the columns out for it. No
// value when the user cancels the dialog, or when the record holds no spectrum for the precise
// method (after the message that says so).
std::optional<AnalysisPlan> PlanAnalysis(const ColumnLayout& current) {
  AnalysisPlan plan{current};
  ColumnLayout& layout = plan.layout;
  int& code = layout.fileType;
  if (OffersMethodChoice(current.fileType, current.recordKind)) {
    int index = 1;
    if (!GetAnalysisTypeDialog().ChooseAnalysisType(index)) return std::nullopt;
    const bool precise = index == 0;
    switch (code) {
      case 12:
        if (index == 1) {
          layout = {.fileType = 21, .bandCount = 4, .recordKind = 1, .selectedBand = 0, .columnOffset = 32};
          plan.names = &Weighting4Labels();
        }
        break;
      case 21:
        if (precise) {
          if (current.bandCount < 40) {
            layout = {.fileType = 12, .bandCount = 36, .recordKind = current.recordKind, .selectedBand = 32,
                      .columnOffset = 0};
            plan.names = &ThirdOctave36Labels();
          } else if (current.bandCount == 40) {
            layout = {.fileType = 12, .bandCount = 40, .recordKind = current.recordKind, .selectedBand = 32,
                      .columnOffset = 7};
            plan.names = &ThirdOctave40Labels();
          }
        }
        break;
      case 14:
      case 24:
        if (precise) {
          if (current.bandCount < 25) {
            DocMessageBox(LoadStr(IDS_NOT_SPECTRUM_RECORD));
            return std::nullopt;
          }
          code = 14;
          layout.selectedBand = 2;
          layout.columnOffset = 0;
        } else {
          code = 24;
        }
        break;
      case 17:
      case 27:
        if (precise) {
          if (current.bandCount < 25) {
            DocMessageBox(LoadStr(IDS_NOT_SPECTRUM_RECORD));
            return std::nullopt;
          }
          code = 17;
        } else {
          code = 27;
        }
        break;
      case 25:
        if (precise) code = 14;
        break;
    }
  }
  // The precise method reads only spectrum columns that the measurement really has.
  const bool preciseCode = code == 10 || code == 11 || code == 12 || code == 14 || code == 17;
  if (preciseCode && !tarvex::doc::HasPreciseSpectrum(code, layout.bandCount)) {
    DocMessageBox(LoadStr(IDS_NOT_SPECTRUM_RECORD));
    return std::nullopt;
  }
  return plan;
}

// The analysis' worker, which reads the document and writes nothing of it: the identification
// of the plan's code over the samples read with the plan's layout, what it writes into the
// samples made ready to be swapped in, and the background levels of the events that result
// (with settings, those the document will have). No value when the data refuse the run (after
// the message that says why); throws AnalysisStopped once the user has closed the progress
// window.
std::optional<NoiseAnalysisResult> AnalyseAside(const CTarvexDoc& doc, const AnalysisPlan& plan,
                                                const tarvex::doc::AverageSettings& settings,
                                                tarvex::sync::ProgressSink& sink) {
  NoiseAnalysisResult result;
  result.layout = plan.layout;
  result.names = plan.names;
  if (tarvex::doc::HasIdentification(plan.layout.fileType)) {
    result.run = tarvex::doc::IdentifyEvents(doc, plan.layout, &sink);
    if (!result.run) return std::nullopt;
  }
  if (sink.IsClosed()) throw AnalysisStopped{};
  if (result.run) result.run->Prepare(doc.Samples());
  // A kind of data without identification keeps its events: the levels are theirs.
  const std::vector<CEventObject>& events = result.run ? result.run->events : doc.Events();
  // The progress window is looked at once the levels are in: they take one pass over the
  // samples.
  const std::atomic<bool> noCancel{false};
  const auto levels = tarvex::doc::BackgroundLevels(doc.Samples(), events, settings, noCancel);
  if (sink.IsClosed() || !levels) throw AnalysisStopped{};
  result.background = *levels;
  return result;
}

}  // namespace

void CTarvexDoc::OnCalculateEvent1() {
  try {
    RunEventIdentification();
  } catch (const std::exception& e) {
    DocMessageBox(std::string("OnCalculateEvent1:") + ExceptionText(e));
  } catch (...) {
    DocMessageBox("error: OnCalculateEvent1()");
  }
}

bool CTarvexDoc::RunEventIdentification() {
  const std::optional<AnalysisPlan> plan = PlanAnalysis(tarvex::doc::LayoutOf(*this));
  if (!plan) return false;
  // The background levels are those of the analysed column the plan reads.
  AverageSettings settings = CurrentAverageSettings();
  settings.column = plan->layout.AnalysedColumn();
  // The run works behind the progress window on a worker that reads the document; the views go
  // on drawing the document as it is until the result is taken here. A run that is stopped,
  // refused or fails leaves no result: nothing has changed.
  std::optional<NoiseAnalysisResult> result;
  tarvex::sync::RunModalWait(LoadStr(IDS_ANALYSING_EVENTS), [&](tarvex::sync::ProgressSink& sink) {
    try {
      result = AnalyseAside(*this, *plan, settings, sink);
    } catch (const AnalysisStopped&) {
      result.reset();  // the user closed the progress window
    }
  });
  if (!result) return false;
  ApplyNoiseAnalysis(std::move(*result));
  return true;
}

void CTarvexDoc::ApplyNoiseAnalysis(NoiseAnalysisResult&& result) {
  // A worker of an earlier change reads the samples and the event list: it is stopped before
  // either changes (its levels would be those of the list before).
  StopAverageWorker();
  {
    auto lock = LockData();
    m_data.fileType = result.layout.fileType;
    m_data.bandCount = result.layout.bandCount;
    m_data.recordKind = result.layout.recordKind;
    m_data.selectedBand = result.layout.selectedBand;
    m_data.columnOffset = result.layout.columnOffset;
    if (result.names) SetColumnNames(*result.names);
    // The events replace the list; a kind of data without identification keeps its events.
    if (result.run) {
      result.run->ApplyTo(m_data.samples);
      m_data.events = std::move(result.run->events);
    }
  }
  m_eventsAnalysed = true;
  // The analysis is one change, the background levels computed beside it with it: the list
  // shows as after any analysis.
  Announce(UpdateEventFigures(result.background) | DocChange::Events | DocChange::Settings |
           DocChange::Figures);
}

tarvex::doc::ColumnLayout tarvex::doc::LayoutOf(const CTarvexDoc& doc) {
  return ColumnLayout{doc.FileType(), doc.BandCount(), doc.RecordKind(), doc.SelectedBand(),
                      doc.ColumnOffset()};
}

bool tarvex::doc::HasIdentification(int code) {
  switch (code) {
    case 10: case 11: case 12: case 14: case 17: case 21: case 22: case 24: case 27: return true;
    default: return false;
  }
}

std::optional<EventAnalysis> tarvex::doc::IdentifyEvents(const CTarvexDoc& doc, const ColumnLayout& layout,
                                                         tarvex::sync::ProgressSink* progress) {
  EventAnalysis analysis;
  analysis.SetProgress(progress);
  bool made = false;
  switch (layout.fileType) {
    case 10: case 12: case 14: case 17: made = IdentifyPreciseVariant(doc, layout, analysis); break;
    case 11: made = RemeasurePrecise(doc, layout, analysis); break;
    case 21: case 24: case 27: made = IdentifySimple(doc, layout, analysis); break;
    case 22: made = RemeasureSimple(doc, layout, analysis); break;
    default: break;  // no identification for this kind of data
  }
  analysis.SetProgress(nullptr);
  if (!made) return std::nullopt;
  return analysis;
}

std::optional<EventAnalysis> tarvex::doc::IdentifyEvents(const CTarvexDoc& doc, int code,
                                                         tarvex::sync::ProgressSink* progress) {
  ColumnLayout layout = LayoutOf(doc);
  layout.fileType = code;
  return IdentifyEvents(doc, layout, progress);
}
