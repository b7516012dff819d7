/*
 * Scans the levels from left to right and turns each run above the threshold into a candidate
 * span. A long enough candidate is widened on both sides, then handed to the callback or dropped.
 * The end of the last accepted range limits how far a later one grows to the left.
 */
#include "document/EventDetection.h"

namespace events {

void DetectEvents(const float* v, int n, float threshold, float minLength,
                  const std::function<void(const DetectedRange&)>& onRange) {
  const float T = threshold;
  const float L = minLength;
  bool haveEvent = false;
  int P = 0;  // last sample of the last event
  int i = 0;
  while (i < n) {
    if (haveEvent && i < P) {
      i = P;
      if (i >= n) break;
    }
    LevelSpan c;
    c.a = c.b = i;
    c.max = c.leftMin = c.rightMin = v[i];
    c.maxIndex = c.leftMinIndex = c.rightMinIndex = i;
    if (!(v[i] > T)) {
      ++i;
      continue;
    }
    for (int k = i; k < n; ++k) {
      c.AddRight(v[k], k);
      c.b = k;
      // The sample that ends the run stays in the span: 10 to 14 above and 15 below give b - a =
      // 5, which a minLength of 5 rejects.
      if (!(v[k] > T)) break;
    }
    const int next = c.b + 1;
    const bool longEnough = static_cast<float>(c.b - c.a) > L;
    if (longEnough) {
      // Widen until the levels fall more than 10 dB below the maximum on each side.
      if (c.RightDrop() < 10.0f && c.b < n - 1) {
        do {
          ++c.b;
          c.AddRight(v[c.b], c.b);
        } while (!(c.RightDrop() > 10.0f) && c.b != n - 1);
      }
      if (c.LeftDrop() < 10.0f && c.a > P) {
        do {
          --c.a;
          c.AddLeft(v[c.a], c.a);
        } while (!(c.LeftDrop() > 10.0f) && c.a != P);
      }
    }
    if (!(longEnough && c.RightDrop() > 10.0f && c.LeftDrop() > 10.0f)) {
      i = next;
      continue;
    }
    // Extend towards 15 dB below the maximum, never over a sample above the threshold.
    const int K = (c.rightMinIndex - c.leftMinIndex) / 5;
    // Minima at samples 40 and 70 give K = 6, so at most 5 steps a side; c.max stays as it is.
    if (c.LeftDrop() < 15.0f && K - 1 > 0) {
      for (int step = 0; step < K - 1; ++step) {
        if (c.a <= P) break;
        --c.a;
        if (v[c.a] + 15.0f <= c.max) break;
        if (v[c.a] > T) {
          ++c.a;
          break;
        }
      }
    }
    if (c.RightDrop() < 15.0f && K - 1 > 0) {
      for (int step = 0; step < K - 1; ++step) {
        if (c.b >= n - 1) break;
        ++c.b;
        if (v[c.b] + 15.0f <= c.max) break;
        if (v[c.b] > T) {
          --c.b;
          break;
        }
      }
    }
    onRange(DetectedRange{c.a, c.b, c.max, c.maxIndex});
    haveEvent = true;
    P = c.b;
    // This may lie before P after widening; the loop head then moves i up to P.
    i = next;
  }
}

}  // namespace events
