#pragma once
// A test's change of a document's data: the data as the document holds it, changed by the
// test and taken whole, as a read would give it.
#include <string>
#include <utility>
#include <vector>

#include "document/TarvexDoc.h"
#include "platform/text/TextCodec.h"

namespace doctest {

template <class Edit>
void Reshape(CTarvexDoc& doc, Edit edit) {
  CTarvexDoc::ReadData data = doc.DataSnapshot();
  edit(data);
  doc.TakeRead(std::move(data));
}

// The shorthands of a document built by hand, each one read taken whole.
// An info text, cut to its slot as a reader cuts it.
inline void SetInfoText(CTarvexDoc& doc, int which, const std::string& text) {
  const std::size_t limit = which == CTarvexDoc::kElapsedTime ? CTarvexDoc::kElapsedTextBytes : CTarvexDoc::kInfoTextBytes;
  Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.infoText.at(std::size_t(which)) = tarvex::text::Utf8TruncateToGbkBytes(text, limit); });
}
// The column-name table, each name cut as a reader cuts it.
inline void SetColumnNames(CTarvexDoc& doc, const std::vector<std::string>& names) {
  Reshape(doc, [&](CTarvexDoc::ReadData& d) {
    d.columnNames.clear();
    for (const std::string& name : names)
      d.columnNames.push_back(tarvex::text::Utf8TruncateToGbkBytes(name, CTarvexDoc::kColumnNameBytes));
  });
}
// A record appended to the samples (its time, and its label when it has one).
inline void AddSample(CTarvexDoc& doc, const CDateObject& row) {
  Reshape(doc, [&](CTarvexDoc::ReadData& d) {
    if (row.m_timeLabel[0] == '\0') d.samples.Append(row, row.m_time, row.m_hundredths);
    else d.samples.AppendLabelled(row, row.m_time, row.m_hundredths, row.m_timeLabel);
  });
}
// Events appended to the document's own, as a file's events come with its read.
inline void TakeFileEvents(CTarvexDoc& doc, const std::vector<CEventObject>& events) {
  Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.events.insert(d.events.end(), events.begin(), events.end()); });
}
// Every sample gone (and the events on them).
inline void RemoveAllSamples(CTarvexDoc& doc) {
  Reshape(doc, [](CTarvexDoc::ReadData& d) {
    d.samples = CSampleColumns();
    d.events.clear();
  });
}

}  // namespace doctest
