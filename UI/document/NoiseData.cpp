/*
 * Fills and empties a channel's samples and answers questions about its edit log. Initialising
 * first drops the old edits, then copies the template's header, and only then sets up storage,
 * because the store or array is sized from the fields just copied. The paged flag and sample count
 * also steer release, so both must still describe the current storage when the samples are cleared
 * or the record is destroyed.
 */
#include "document/NoiseData.h"

#include <algorithm>
#include <stdexcept>

NoiseData::~NoiseData() {
  ClearEditLog();
  if (m_sampleCount > 0 && m_paged) m_store.Release();
}

void NoiseData::CopyHeader(const NoiseDataCore& t) {
  m_quantityName = t.m_quantityName;
  m_columnName = t.m_columnName;
  m_thirdName = t.m_thirdName;
  m_unit = t.m_unit;
  m_startTime = t.m_startTime;
  m_endTime = t.m_endTime;
  m_tailWord = t.m_tailWord;
  m_offset = t.m_offset;
  m_sampleFormat = t.m_sampleFormat;
  m_sensitivityInt = t.m_sensitivityInt;
  m_rawSensitivity = t.m_rawSensitivity;
  m_bytesPerSample = t.m_bytesPerSample;
  m_sampleRate = t.m_sampleRate;
  m_paged = t.m_paged;
  m_sampleCount = t.m_sampleCount;
  m_modeWord = t.m_modeWord;
  m_formatTag = t.m_formatTag;
  m_sampleScale = t.m_sampleScale;
  m_sensitivity = t.m_sensitivity;
  // New samples are one stretch of the clock until told otherwise.
  m_recordedPieces.clear();
}

// Finds the last piece starting at or before k and adds k's distance into it, so the pieces must
// be sorted by sample. With one piece {100, 500}, k = 130 gives 530, while k = 99 lies before it
// and stays 99.
std::int64_t NoiseDataCore::RecordedSample(std::int64_t k) const {
  auto it = std::upper_bound(m_recordedPieces.begin(), m_recordedPieces.end(), k,
                             [](std::int64_t sample, const RecordedPiece& p) { return sample < p.sample; });
  if (it == m_recordedPieces.begin()) return k;
  --it;
  return it->recorded + (k - it->sample);
}

bool NoiseData::InitFrom(const NoiseDataCore& tmpl) {
  // A record used as its own template would lose its edit log and recorded pieces, so it is
  // refused before anything changes.
  if (&tmpl == this) return false;
  // New samples: edits recorded on earlier ones mean nothing to them.
  ClearEditLog();
  CopyHeader(tmpl);
  if (m_paged) return m_store.Allocate(m_sampleCount, m_bytesPerSample, m_sampleRate);
  // The samples now live in memory: a store left from a paged record (a mapped recording or
  // its temporary copy) is let go.
  m_store.Release();
  // A negative count would become a huge size once cast, so it gives an empty array instead.
  m_samples.assign(static_cast<std::size_t>(m_sampleCount > 0 ? m_sampleCount : 0), 0);
  return true;
}

bool NoiseData::InitPagedFrom(const NoiseDataCore& tmpl, const std::string& path,
                              std::int64_t headerOffset, int channels, int channel) {
  if (&tmpl == this) return false;
  ClearEditLog();
  CopyHeader(tmpl);
  m_modify = tmpl.m_modify;
  // On failure the new header stays in place and the old edits are already gone.
  return m_store.OpenFile(m_sampleCount, m_bytesPerSample, m_sampleRate, path, headerOffset,
                          channels, channel) == VirtualMemoryManage::kOk;
}

bool NoiseData::ClearSamples() {
  // The edit log belongs to the samples and goes with them.
  ClearEditLog();
  if (m_sampleCount > 0) {
    if (m_paged) {
      m_store.Release();
    } else {
      m_samples.clear();
      m_samples.shrink_to_fit();
    }
  }
  m_sampleCount = 0;
  m_recordedPieces.clear();
  return true;
}

bool NoiseData::ClearEditLog() {
  m_editLog.clear();
  m_editLog.shrink_to_fit();
  return true;
}

bool NoiseData::IsInDeletedRange(int index, int r, int base) const {
  const Data_Operate& op = m_editLog.at(static_cast<std::size_t>(r));
  return op.m_kind == kEditDeleteRange && base + op.m_start <= index && index <= base + op.m_end;
}

bool NoiseData::IsOutsideEditGroup(int index, int r, int& count, int base) const {
  const int group = m_editLog.at(static_cast<std::size_t>(r)).m_group;
  // Starts at -1 so that record r itself is not counted: groups 1, 2, 2, 2 with r = 1 give 2.
  count = -1;
  for (std::size_t i = static_cast<std::size_t>(r); i < m_editLog.size(); ++i) {
    if (m_editLog[i].m_group == group) ++count;
  }
  for (std::size_t i = static_cast<std::size_t>(r); i < m_editLog.size(); ++i) {
    const Data_Operate& op = m_editLog[i];
    if (op.m_group != group) return true;
    if (base + op.m_start <= index && index <= base + op.m_end) return false;
  }
  return true;
}

// Later records move up, so positions held from before the call no longer fit.
void NoiseData::RemoveEditGroup(int group) {
  std::erase_if(m_editLog, [group](const Data_Operate& op) { return op.m_group == group; });
}

void NoiseData::KeepEditGroup(int group) {
  std::erase_if(m_editLog, [group](const Data_Operate& op) { return op.m_group != group; });
}
