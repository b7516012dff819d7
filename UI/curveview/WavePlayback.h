#pragma once
// The curve view's playback commands (play, loop, next, pause, stop, volume) and its play
// timer, over the view's segments and its player. The view supplies what only it knows
// through IPlaybackView; the logic here needs no window.
#include "curveview/CurveViewState.h"
#include "curveview/NoiseViewData.h"
#include "curveview/WavePlayer.h"

#include <cstdint>

class VirtualMemoryManage;

class IPlaybackView {
public:
  virtual ~IPlaybackView() = default;
  // What the view shows (playback acts on logs with recordings and on a recording).
  virtual CurveContent PlayViewMode() const = 0;
  // True when the view shows at least one recording.
  virtual bool HasPlayableWaves() const = 0;
  // Fills list with the segments of the selection, or from the cursor to the end, in samples.
  // 1: segments made; 0: no recording data under the selection; -1: nothing to play here.
  virtual int BuildPlaySegments(PlaySegmentList& list) = 0;
  // Bytes of one frame of recording channel (sample bytes times the file's channels).
  virtual int PlayFrameBytes(unsigned channel) const = 0;
  // Opens player on the sample store of recording channel: length bytes from its first, the
  // format from the file at path (as WavePlayer::Open).
  virtual bool OpenPlayer(WavePlayer& player, unsigned channel, std::int64_t length, const std::string& path) = 0;
  // Starts (true) or kills (false) the 100 ms play timer; false when it cannot be started.
  virtual bool SetPlayTimer(bool on) = 0;
  // Draws the play line at sample of recording channel over the stored picture.
  virtual void DrawPlayPosition(unsigned channel, std::int64_t sample) = 0;
  // Shows the stored picture again (without the play line).
  virtual void RefreshPlayPicture() = 0;
};

class WavePlayback {
public:
  static constexpr int kTimerId = 5200;
  static constexpr int kTimerMilliseconds = 100;

  explicit WavePlayback(IPlaybackView& view);
  ~WavePlayback();

  // Commands.
  void OnPlay();
  void OnPlayLoop();
  void OnPlayNext();
  void OnPlayPause();
  void OnPlayStop();
  // Applies a new volume (0..100, clamped) to the running segment.
  void SetVolume(int volume);
  // The play timer's tick.
  void OnTimer();
  // Stops everything (the view is closing).
  void Shutdown();

  // Enabled states of the commands.
  bool CanPlay() const;
  bool CanPlayLoop() const;
  bool CanPlayNext() const;
  bool CanPauseOrStop() const;
  bool CanVolume() const;

  bool IsPlaying() const { return m_playing; }
  bool IsPaused() const { return m_paused; }
  bool IsLooping() const { return m_playLoop; }
  std::int64_t GetPausePos() const { return m_pausePos; }
  std::int64_t GetPlayPos() const { return m_playPos; }
  std::size_t GetPlayIndex() const { return m_playIndex; }
  int GetVolume() const { return m_volume; }
  void SetInitialVolume(int volume);
  const PlaySegmentList& Segments() const { return m_segments; }
  // Segment k's start and length in bytes of its own recording's frames.
  std::int64_t SegmentStart(std::size_t k) const;
  std::int64_t SegmentLength(std::size_t k) const;
  WavePlayer& Player() { return m_player; }

private:
  void ClearPlaySegments();
  void CloseSegment();
  // Starts segment m_playIndex; clearLoopOnFailure: the play, loop and timer paths.
  bool StartCurrentSegment(bool clearLoopOnFailure);
  void EndPlayback();
  bool InPlayMode() const;

  IPlaybackView& m_view;
  WavePlayer m_player;
  PlaySegmentList m_segments;
  std::size_t m_playIndex = 0;
  bool m_playing = false;
  bool m_paused = false;
  bool m_playLoop = false;
  std::int64_t m_pausePos = -1;
  std::int64_t m_playPos = 0;
  int m_volume = 50;
};
