// The noise-analysis command: choice of the method, re-interpretation of the measurement's
// columns for it, the identification variant of the file-type code, and the update of every
// figure and view that depends on the event list.
#include <optional>
#include <string>
#include <utility>

#include "document/ColumnTables.h"
#include "document/EventAnalysis.h"
#include "document/EventIdentify.h"
#include "document/DocText.h"
#include "document/EventMethods.h"
#include "document/EventServices.h"
#include "document/EventText.h"
#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"
#include "platform/sync/ModalWait.h"

namespace {

// The method dialog is offered for these measurements.
bool OffersMethodChoice(int code, int recordKind) {
  switch (code) {
    case 12: case 14: case 17: case 24: case 25: case 27: return true;
    case 21: return recordKind == 1;
    default: return false;
  }
}

// The columns of the document as the chosen method sees them.
struct ColumnLayout {
  int code = 0;
  const std::vector<std::string>* names = nullptr;  // null: the table stays
  int bandCount = 0;
  int recordKind = 0;
  int selectedBand = 0;
  int columnOffset = 0;
};

}  // namespace

void CTarvexDoc::OnCalculateEvent1() {
  try {
    const bool analysedBefore = m_eventsAnalysed;
    m_eventsAnalysed = true;
    if (!RunEventIdentification()) {
      m_eventsAnalysed = analysedBefore;  // stopped by the user: nothing changed
      return;
    }
  } catch (const std::exception& e) {
    DocMessageBox(std::string("OnCalculateEvent1:") + ExceptionText(e));
  } catch (...) {
    DocMessageBox("error: OnCalculateEvent1()");
  }
}

bool CTarvexDoc::RunEventIdentification() {
  ColumnLayout layout{m_data.fileType, nullptr,        m_data.bandCount,
                      m_data.recordKind, m_data.selectedBand, m_data.columnOffset};
  int& code = layout.code;
  if (OffersMethodChoice(code, m_data.recordKind)) {
    int index = 1;
    if (!GetAnalysisTypeDialog().ChooseAnalysisType(index)) return true;
    const bool precise = index == 0;
    switch (code) {
      case 12:
        if (index == 1) {
          layout = {21, &Weighting4Labels(), 4, 1, 0, 32};
        }
        break;
      case 21:
        if (precise) {
          if (m_data.bandCount < 40) {
            layout = {12, &ThirdOctave36Labels(), 36, m_data.recordKind, 32, 0};
          } else if (m_data.bandCount == 40) {
            layout = {12, &ThirdOctave40Labels(), 40, m_data.recordKind, 32, 7};
          }
        }
        break;
      case 14:
      case 24:
        if (precise) {
          if (m_data.bandCount < 25) {
            DocMessageBox(LoadStr(IDS_NOT_SPECTRUM_RECORD));
            return true;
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
          if (m_data.bandCount < 25) {
            DocMessageBox(LoadStr(IDS_NOT_SPECTRUM_RECORD));
            return true;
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
    return true;
  }
  // The layout the variant reads; put back when the user stops the run.
  const ColumnLayout before{m_data.fileType, nullptr,        m_data.bandCount,
                            m_data.recordKind, m_data.selectedBand, m_data.columnOffset};
  const std::vector<std::string> namesBefore = GetColumnNames();
  m_data.fileType = code;
  if (layout.names) SetColumnNames(*layout.names);
  m_data.bandCount = layout.bandCount;
  m_data.recordKind = layout.recordKind;
  m_data.selectedBand = layout.selectedBand;
  m_data.columnOffset = layout.columnOffset;

  // The variant runs on a worker behind the progress window, reading the document; the views
  // go on drawing the document as it was until its result is applied here.
  std::optional<EventAnalysis> analysis;
  bool stopped = false;
  tarvex::sync::RunModalWait(LoadStr(IDS_ANALYSING_EVENTS), [&](tarvex::sync::ProgressSink& sink) {
    try {
      analysis = tarvex::doc::IdentifyEvents(*this, m_data.fileType, &sink);
      // The samples' new fields are made here too: the UI thread only swaps them in.
      if (analysis) analysis->Prepare(m_data.samples);
    } catch (const AnalysisStopped&) {
      stopped = true;
    }
  });
  if (stopped) {
    m_data.fileType = before.code;
    SetColumnNames(namesBefore);
    m_data.bandCount = before.bandCount;
    m_data.recordKind = before.recordKind;
    m_data.selectedBand = before.selectedBand;
    m_data.columnOffset = before.columnOffset;
    return false;
  }
  // The events replace the list and the figures follow; a kind of data without identification,
  // or a run the data refuses, keeps the events. Either way the analysis is one change: the
  // list shows as after any analysis.
  if (analysis) ApplyEventAnalysis(std::move(*analysis));
  Announce(UpdateEventFigures() | DocChange::Events | DocChange::Settings | DocChange::Figures);
  return true;
}

std::optional<EventAnalysis> tarvex::doc::IdentifyEvents(const CTarvexDoc& doc, int code,
                                                         tarvex::sync::ProgressSink* progress) {
  EventAnalysis analysis;
  analysis.SetProgress(progress);
  bool made = false;
  switch (code) {
    case 10: case 12: case 14: case 17: made = IdentifyPreciseVariant(doc, code, analysis); break;
    case 11: made = RemeasurePrecise(doc, analysis); break;
    case 21: case 24: case 27: made = IdentifySimple(doc, analysis); break;
    case 22: made = RemeasureSimple(doc, analysis); break;
    default: break;  // no identification for this kind of data
  }
  analysis.SetProgress(nullptr);
  if (!made) return std::nullopt;
  return analysis;
}

void CTarvexDoc::ApplyEventAnalysis(EventAnalysis&& analysis) {
  // A worker of the previous analysis reads the samples and the event list: it is stopped
  // before either changes.
  StopAverageWorker();
  {
    auto lock = LockData();
    analysis.ApplyTo(m_data.samples);
  }
  ReplaceEvents(std::move(analysis.events));
}
