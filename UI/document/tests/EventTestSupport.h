#pragma once
// Measurements built by the event tests: one level per sample in value column 0 (or a column
// of choice), time-stamped from a start time at a sample rate.
#include <memory>
#include <optional>
#include <vector>

#include "document/tests/FakeDocServices.h"
#include "document/EventIdentify.h"
#include "document/EventServices.h"
#include "document/TarvexDoc.h"
#include "document/tests/DataEdit.h"

namespace eventtest {

// Fills doc with one sample per level, the level in value column `column`, stamped from
// 2021-05-04 10:00:00 at `rate` samples per second.
inline void Fill(CTarvexDoc& doc, const std::vector<float>& levels, float rate, int column = 0,
                 std::int64_t start = doctest::LocalTime(2021, 5, 4, 10, 0, 0)) {
  CTarvexDoc::ReadData data = doc.DataSnapshot();
  data.events.clear();
  data.samples = CSampleColumns();
  data.sampleRate = rate;
  for (std::size_t k = 0; k < levels.size(); ++k) {
    CDateObject sample;
    sample.SetColumn(column, levels[k]);
    data.samples.Append(sample, start, 0);
  }
  tarvex::doc::RestampSamples(data.samples, rate);
  doc.TakeRead(std::move(data));
}

// Runs the identification variant of file-type code `code` on the document
// (tarvex::doc::IdentifyEvents) and takes what it made whole, as data: its events, and what it
// writes into the samples. A run the data refuse changes nothing.
inline void Identify(CTarvexDoc& doc, int code) {
  std::optional<EventAnalysis> run = tarvex::doc::IdentifyEvents(doc, code);
  if (!run) return;
  CSampleColumns samples = doc.Samples();
  run->ApplyTo(samples);
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) {
    d.samples = std::move(samples);
    d.events = std::move(run->events);
  });
}

using doctest::TakeFileEvents;

// As Fill, each level in every value column (whichever column a method reads).
inline void FillAll(CTarvexDoc& doc, const std::vector<float>& levels, float rate) {
  Fill(doc, levels, rate);
  CSampleColumns all;
  for (std::size_t k = 0; k < levels.size(); ++k) {
    CDateObject row;
    for (int c = 0; c < CDateObject::kMaxValueColumns; ++c) row.SetColumn(c, levels[k]);
    all.Append(row, doc.Samples().Time(k), doc.Samples().Hundredths(k));
  }
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.samples = std::move(all); });
}

// Gives every sample (or only sample `only`) the label a file would give it.
inline void Relabel(CTarvexDoc& doc, const std::string& label, int only = -1) {
  CSampleColumns labelled;
  for (std::size_t k = 0; k < doc.Samples().size(); ++k) {
    const CDateObject row = doc.Samples().Row(k);
    if (only < 0 || static_cast<int>(k) == only) {
      labelled.AppendLabelled(row, row.m_time, row.m_hundredths, label);
    } else {
      labelled.Append(row, row.m_time, row.m_hundredths);
    }
  }
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.samples = std::move(labelled); });
}

// A flyover: `before` samples of background, the ramp, `after` samples of background.
inline std::vector<float> Flyover(float background, const std::vector<float>& ramp, int before,
                                  int after) {
  std::vector<float> v(static_cast<std::size_t>(before), background);
  v.insert(v.end(), ramp.begin(), ramp.end());
  v.insert(v.end(), static_cast<std::size_t>(after), background);
  return v;
}

// A fake method dialog: answers with a preset result and counts its runs.
class FakeAnalysisTypeDialog : public IAnalysisTypeDialog {
 public:
  bool ChooseAnalysisType(int& index) override {
    ++runs;
    if (ok) index = choice;
    return ok;
  }
  bool ok = true;
  int choice = 1;
  int runs = 0;
};

class ScopedAnalysisTypeDialog {
 public:
  ScopedAnalysisTypeDialog() { SetAnalysisTypeDialog(&dialog); }
  ~ScopedAnalysisTypeDialog() { SetAnalysisTypeDialog(nullptr); }
  FakeAnalysisTypeDialog dialog;
};

}  // namespace eventtest
