#pragma once
// A test's change of a document's data: the data as the document holds it, changed by the
// test and taken whole, as a read would give it.
#include <utility>

#include "document/TarvexDoc.h"

namespace doctest {

template <class Edit>
void Reshape(CTarvexDoc& doc, Edit edit) {
  CTarvexDoc::ReadData data = doc.DataSnapshot();
  edit(data);
  doc.TakeRead(std::move(data));
}

}  // namespace doctest
