#pragma once
// One point of the running equivalent level.
class CLeqObject {
public:
  CLeqObject() = default;
  CLeqObject(float level, int index) : m_level(level), m_index(index) {}
  virtual ~CLeqObject() = default;

  float m_level = 0.0f;  // dB
  int m_index = 0;       // sample at which the level applies
};
