#pragma once
// The detection core shared by both identification methods: finds the sample ranges of noise
// events in a series of levels (one level per sample, the analysed column).
#include <functional>

namespace events {

// One range found by the detection: samples start..end (both included) and the maximum of
// the levels over the candidate with its sample index.
struct DetectedRange {
  int start = 0;
  int end = 0;
  float max = 0.0f;
  int maxIndex = 0;
};

// A span of samples being grown: its ends, its maximum and the lowest level on each side of
// the maximum (the left minimum before it, the right minimum after it).
struct LevelSpan {
  int a = 0, b = 0;
  float max = 0;
  int maxIndex = 0;
  float leftMin = 0;
  int leftMinIndex = 0;
  float rightMin = 0;
  int rightMinIndex = 0;

  // A sample added on the right.
  void AddRight(float x, int k) {
    if (x > max) {
      max = x;
      maxIndex = k;
      if (rightMin < leftMin) {
        leftMin = rightMin;
        leftMinIndex = rightMinIndex;
      }
      rightMin = x;
      rightMinIndex = k;
    } else if (x < rightMin) {
      rightMin = x;
      rightMinIndex = k;
    }
  }

  // A sample added on the left.
  void AddLeft(float x, int k) {
    if (x > max) {
      max = x;
      maxIndex = k;
      if (leftMin < rightMin) {
        rightMin = leftMin;
        rightMinIndex = leftMinIndex;
      }
      leftMin = x;
      leftMinIndex = k;
    } else if (x < leftMin) {
      leftMin = x;
      leftMinIndex = k;
    }
  }

  float RightDrop() const { return max - rightMin; }
  float LeftDrop() const { return max - leftMin; }
};


// Scans levels v[0..n-1] for events above `threshold` dB lasting more than `minLength`
// samples whose levels fall more than 10 dB below the maximum on both sides. Each accepted
// range is handed to onRange in time order; the next range never starts before the end of the
// previous one (it may start on that very sample). An exception thrown by onRange ends the
// scan and passes on.
void DetectEvents(const float* v, int n, float threshold, float minLength,
                  const std::function<void(const DetectedRange&)>& onRange);

}  // namespace events
