#pragma once
// What tarvex::readers::ReadLevelLog tells before it reads a plain level log.
class ILevelLogNotify {
 public:
  virtual ~ILevelLogNotify() = default;
  // Called once, after the samples were emptied and before the file is read.
  virtual void OnLevelLogStart() = 0;
};
