#pragma once
// A measurement document made in memory for the result views' tests: one sample per second
// from 2026-12-14 08:00:00 (Shanghai time), values in the band columns.
#include <memory>
#include <string>
#include <vector>

#include "document/TarvexDoc.h"
#include "document/tests/DataEdit.h"
#include "document/tests/FakeDocServices.h"

namespace resulttest {

class DocFixture {
 public:
  DocFixture() { doctest::UseShanghaiTime(); }

  std::int64_t Start() const { return ParseDateTimeText("2026-12-14 08:00:00"); }

  // One sample per row of band values (band i in value column i).
  void Samples(const std::vector<std::vector<float>>& rows) {
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) {
      d.samples = CSampleColumns();
      d.events.clear();
      for (std::size_t r = 0; r < rows.size(); ++r) {
        CDateObject s;
        for (std::size_t c = 0; c < rows[r].size(); ++c) s.SetColumn(int(c), rows[r][c]);
        d.samples.Append(s, Start() + std::int64_t(r), 0);
        d.samples.SetPerceived(r, 0, 0, 0, rows[r].empty() ? 0.f : rows[r][0]);
      }
    });
  }
  void Levels(const std::vector<float>& levels) {
    std::vector<std::vector<float>> rows;
    for (float l : levels) rows.push_back({l});
    Samples(rows);
  }

  CEventObject MakeEvent(int start, int end, float max, float duration, bool included = true) {
    CEventObject e;
    e.m_start = start;
    e.m_end = end;
    e.m_max = max;
    e.m_min = 50;
    e.m_lepn = max + 10;
    e.m_duration = duration;
    e.m_lae10 = max - 3;
    e.m_lae15 = max - 2;
    e.m_detectMax = max + 1;
    e.m_included = included ? 1 : 0;
    e.m_startTime = doc.Samples().TimeLabel(std::size_t(start));
    e.m_endTime = doc.Samples().TimeLabel(std::size_t(end));
    return e;
  }
  // Appends an event to the list through the document, as an edit would.
  void AddEvent(int start, int end, float max, float duration, bool included = true) {
    std::vector<CEventObject> events = doc.Events();
    events.push_back(MakeEvent(start, end, max, duration, included));
    doc.SetEvents(std::move(events));
  }
  // Changes event i through the document, as an edit would.
  template <class F>
  void EditEvent(std::size_t i, F change) {
    std::vector<CEventObject> events = doc.Events();
    change(events.at(i));
    doc.SetEvents(std::move(events));
  }

  doctest::ScopedConfigHome config;
  doctest::ScopedDocServices ui;
  CTarvexDoc doc;
};

}  // namespace resulttest
