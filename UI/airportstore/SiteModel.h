#pragma once
// The airport data store's site model: the code dictionaries and the start hours of the day,
// evening and night periods. It is also the process-wide NX3580 parser object that the
// measurement document reads instrument text files with.
#include "import/NX3580.h"

class SiteModel : public NX3580 {
 public:
  SiteModel() = default;

  // The hour (0..24) at which the day, evening or night period starts; stored unchanged (the
  // document checks the range).
  void SetDayStartHour(int hour) { dayStartHour = hour; }
  void SetEveningStartHour(int hour) { eveningStartHour = hour; }
  void SetNightStartHour(int hour) { nightStartHour = hour; }

  int dayStartHour = 0;
  int eveningStartHour = 0;
  int nightStartHour = 0;
};

// The process-wide site model, built on first use (safe under concurrent first calls).
SiteModel& GetSiteModel();
