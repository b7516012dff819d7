/*
 * Keeps the step and the magnification in agreement: Zoom and SetLineStep change the magnification
 * and let FitStep derive the step from it, while ShowRange takes the step from a range and
 * UpdateMagnification works the magnification out.
 */
#include "curveview/DocDisplay.h"

#include <algorithm>

void DocDisplay::StartOver(int count) {
  m_step = -1;
  m_magnification = 1;
  m_maxMagnification = 10000;
  m_begin = 0;
  m_end = count < 2 ? 0 : count - 1;
}

void DocDisplay::FitStep(int count, int width) {
  if (width <= 0) return;
  // The stored magnification may be 0: 50 records over 100 columns make perWidth 0, and the last
  // line then stores 0 / 1.
  const int m = m_magnification > 0 ? m_magnification : 1;
  int d = static_cast<int>(static_cast<double>(count) / width / m);
  const int perWidth = count / width;
  if (d == m_step) {
    if (perWidth < m * d) {
      d -= 1;
    } else if (perWidth >= d * (m + 1)) {
      d += 1;
    }
  }
  if (d < 1) d = 1;
  m_step = d;
  m_magnification = perWidth / d;
}

void DocDisplay::UpdateMagnification(int count, int width) {
  if (width <= 0 || m_step <= 0) return;
  m_magnification = count / width / m_step;
}

void DocDisplay::Zoom(int steps, int count, int width) {
  m_magnification = std::max(1, m_magnification + steps);
  FitStep(count, width);
}

void DocDisplay::ShowRange(int begin, int end, int count, int width) {
  m_begin = begin;
  m_end = end;
  m_step = std::max(1, width > 0 ? (end - begin) / width : 1);
  UpdateMagnification(count, width);
}

void DocDisplay::SetLineStep(int magnification, int count) {
  m_magnification = (magnification >= 1 && magnification <= m_maxMagnification) ? magnification : 1;
  FitStep(count, 100);
}
