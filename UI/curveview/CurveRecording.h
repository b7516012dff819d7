#pragma once
// One recording open in a curve view: its file and, per channel, the samples as read, the
// overview file built for them and the display copy the view draws. A recording has a second
// channel when any recording opened with it has one (so that the second channels line up).
// No toolkit here.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "curveview/NoiseViewData.h"
#include "curveview/NoiseZipData.h"
#include "document/NoiseData.h"

struct RecordingChannel {
  NoiseData samples;      // as read from the file
  NoiseZipData overview;  // open once an overview was built for the copy
  NoiseViewData copy;     // what the view draws (cut, clipped to a log, zoomed)
};

// One of the view's eight level-log slots: its channel as read and the display copy the view
// draws of it (cut, zoomed; no rows while the channel holds none).
struct CurveLogSlot {
  NoiseData channel;
  NoiseViewData copy;
};

struct CurveRecording {
  std::string file;
  RecordingChannel left;
  std::optional<RecordingChannel> right;

  // Channel 0 (the first) or 1 (the second); null when the recording has no such channel.
  RecordingChannel* Channel(int channel) { return channel == 0 ? &left : right ? &*right : nullptr; }
  const RecordingChannel* Channel(int channel) const {
    return channel == 0 ? &left : right ? &*right : nullptr;
  }
  // Another program changed the recording's file since it was opened (a store of its samples
  // or of a display copy says so: see VirtualMemoryManage::FileChanged).
  bool FileChanged() const {
    for (int c = 0; c < 2; ++c)
      if (const RecordingChannel* channel = Channel(c))
        if (channel->samples.m_store.FileChanged() || channel->copy.Data().m_store.FileChanged()) return true;
    return false;
  }
};

// Calls f(channel, recording index, channel number) for the first channels of the recordings
// in order, then for their second channels.
template <class Recordings, class F>
void ForEachChannel(Recordings&& recordings, F&& f) {
  for (int c = 0; c < 2; ++c)
    for (std::size_t i = 0; i < recordings.size(); ++i)
      if (auto* channel = recordings[i].Channel(c)) f(*channel, i, c);
}

// The display copies of the recordings, first channels then second ones.
inline std::vector<std::reference_wrapper<NoiseViewData>> CopiesOf(std::span<CurveRecording> recordings) {
  std::vector<std::reference_wrapper<NoiseViewData>> copies;
  ForEachChannel(recordings, [&copies](RecordingChannel& c, std::size_t, int) { copies.push_back(c.copy); });
  return copies;
}
