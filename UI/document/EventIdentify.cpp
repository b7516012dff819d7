// The noise-analysis command: choice of the method, re-interpretation of the measurement's
// columns for it, the identification variant of the file-type code, and the update of every
// figure and view that depends on the event list.
#include <string>

#include "document/ColumnTables.h"
#include "document/DocText.h"
#include "document/EventMethods.h"
#include "document/EventServices.h"
#include "document/EventText.h"
#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"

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
    m_eventsAnalysed = true;
    RunEventIdentification();
    UpdateAllViews();
  } catch (const std::exception& e) {
    DocMessageBox(std::string("OnCalculateEvent1:") + ExceptionText(e));
  } catch (...) {
    DocMessageBox("error: OnCalculateEvent1()");
  }
}

void CTarvexDoc::RunEventIdentification() {
  ColumnLayout layout{m_fileType, nullptr,        m_bandCount,
                      m_recordKind, m_selectedBand, m_columnOffset};
  int& code = layout.code;
  if (OffersMethodChoice(code, m_recordKind)) {
    int index = 1;
    if (!GetAnalysisTypeDialog().ChooseAnalysisType(index)) return;
    const bool precise = index == 0;
    switch (code) {
      case 12:
        if (index == 1) {
          layout = {21, &Weighting4Labels(), 4, 1, 0, 32};
        }
        break;
      case 21:
        if (precise) {
          if (m_bandCount < 40) {
            layout = {12, &ThirdOctave36Labels(), 36, m_recordKind, 32, 0};
          } else if (m_bandCount == 40) {
            layout = {12, &ThirdOctave40Labels(), 40, m_recordKind, 32, 7};
          }
        }
        break;
      case 14:
      case 24:
        if (precise) {
          if (m_bandCount < 25) {
            DocMessageBox(LoadStr(IDS_NOT_SPECTRUM_RECORD));
            return;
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
          if (m_bandCount < 25) {
            DocMessageBox(LoadStr(IDS_NOT_SPECTRUM_RECORD));
            return;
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
  if (preciseCode && !HasPreciseSpectrum(code, layout.bandCount)) {
    DocMessageBox(LoadStr(IDS_NOT_SPECTRUM_RECORD));
    return;
  }
  // A worker of the previous analysis reads the event list; its result is stale from here on.
  StopAverageWorker();
  m_fileType = code;
  if (layout.names) SetColumnNames(*layout.names);
  m_bandCount = layout.bandCount;
  m_recordKind = layout.recordKind;
  m_selectedBand = layout.selectedBand;
  m_columnOffset = layout.columnOffset;

  switch (m_fileType) {
    case 10: case 12: CheckEvents_3140_jinmi(); break;
    case 11: CheckEvents_3570(); break;
    case 14: CheckEvents_3140Plus_jinmi(); break;
    case 17: CheckEvents_3580_jinmi(); break;
    case 21: case 24: case 27: CheckEvents_3140_jiayi(); break;
    case 22: CheckEvents_3570_OCT(); break;
    default:
      // No identification for this kind of data: the events stay as they are, and the list
      // is shown as after any analysis.
      InvaildAllView();
      break;
  }

  // The variant handed its events to SetEvents, which brought the figures and views along.
  GetMainFrameServices().UpdatePropertyGridContent(nullptr);
}

bool CTarvexDoc::GetWavFileName(const std::string& path, std::string& out) {
  out = path.size() >= 3 ? path.substr(0, path.size() - 3) + "wav" : std::string("wav");
  return true;
}
