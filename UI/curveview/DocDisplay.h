#pragma once
// Which of the document's sample records the curve view's picture of them shows: from
// Begin(), one column per Step() records, up to End(); the magnification the user chose (the
// records per column over the step) and the step that shows the whole record. No toolkit here.

class DocDisplay {
 public:
  int Begin() const { return m_begin; }
  int Step() const { return m_step; }
  int End() const { return m_end; }
  int Magnification() const { return m_magnification; }
  int MaxMagnification() const { return m_maxMagnification; }
  int FullViewStep() const { return m_fullViewStep; }

  // The document took count new records: the picture starts over at the first of them.
  void StartOver(int count);
  void SetBegin(int index) { m_begin = index; }
  // The step fitted to count records over width columns at the magnification; an unchanged
  // step moves by one where the magnification no longer holds. Nothing for a width of 0.
  void FitStep(int count, int width);
  // The magnification that count records at the step make over width columns.
  void UpdateMagnification(int count, int width);
  // The magnification changed by steps (at least 1), the step fitted again.
  void Zoom(int steps, int count, int width);
  // Records begin..end shown over width columns.
  void ShowRange(int begin, int end, int count, int width);
  // The step of the whole record over width columns.
  void SetFullViewStep(int count, int width) { m_fullViewStep = count / (width > 1 ? width : 1) + 1; }
  // The magnification typed by the user: 1..MaxMagnification(), else 1 (0 would divide by
  // zero); the step fitted for a width of 100.
  void SetLineStep(int magnification, int count);

 private:
  int m_step = -1;
  int m_maxMagnification = 10000;
  int m_magnification = 1;
  int m_end = 0;
  int m_begin = 0;
  int m_fullViewStep = 0;
};
