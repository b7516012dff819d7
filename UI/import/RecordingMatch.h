#pragma once
// Which recordings belong to a stretch of levels: one rule for every road that looks for them
// (a run log's open, a curve view's log). A recording belongs when the start its header gives
// lies within a second of the stretch; the file's own time is no measure, since copying a file
// changes it and a recording's file is written when the recording ends.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/FindFiles.h"

// True when a recording that started at recordingStart belongs to the stretch start..end
// (whole seconds since 1970): start - 1 <= recordingStart <= end + 1.
bool RecordingStartInSpan(std::int64_t recordingStart, std::int64_t start, std::int64_t end);

// The paths of the recordings among files (in their order, folders skipped) that belong to
// start..end, by the start each one's header gives; a file whose start cannot be read is left
// out. `read`, when given, is told after each file whose start was read: its path and how many
// starts have been read so far.
std::vector<std::string> RecordingsOfSpan(const std::vector<tarvex::os::FoundFile>& files, std::int64_t start,
                                          std::int64_t end,
                                          const std::function<void(const std::string& path, int read)>& read = {});
