-- The airport-noise database (db/data.db beside the executable).
-- Readers fetch "select *" rows and take the columns by position, so the column order of every
-- table is part of the file format. Keys, times and serial numbers are TEXT: a serial number
-- such as 0000001 must keep its leading zeros. Levels are REAL, counts and flags INTEGER.
-- No foreign keys are declared; the program keeps the links itself.

CREATE TABLE IF NOT EXISTS airport (
  aid          TEXT PRIMARY KEY,
  airportname  TEXT,
  describe     TEXT,
  createdate   TEXT,
  updatedate   TEXT
);

CREATE TABLE IF NOT EXISTS monitorpoint (
  mid          TEXT PRIMARY KEY,
  aid          TEXT,
  name         TEXT,
  loction      TEXT,
  mainchannel  TEXT,
  subchannel   TEXT,
  longitude    TEXT,
  latitude     TEXT,
  createdate   TEXT,
  updatedate   TEXT
);

CREATE TABLE IF NOT EXISTS flightinfo (
  fid          TEXT PRIMARY KEY,
  aid          TEXT,
  "no"         TEXT,
  "date"       TEXT,
  fltd         TEXT,
  "type"       TEXT,
  rwyd         TEXT,
  atot         TEXT,
  ity          TEXT,
  direct       TEXT,
  relatedEvent TEXT,
  createdate   TEXT,
  updatedate   TEXT
);

CREATE TABLE IF NOT EXISTS FlightEvents (
  eid          TEXT PRIMARY KEY,
  rid          TEXT,
  mid          TEXT,
  sid          TEXT,
  "no"         TEXT,
  startTime    TEXT,
  endTime      TEXT,
  maxLA        REAL,
  lepn         REAL,
  td           REAL,
  "lae(10)"    REAL,
  "lae(15)"    REAL,
  flightList   TEXT,
  "type"       INTEGER,
  createdate   TEXT,
  updatedate   TEXT
);

CREATE TABLE IF NOT EXISTS EventMapFlight (
  fid          TEXT,
  eid          TEXT
);

CREATE TABLE IF NOT EXISTS eventsource (
  sid          TEXT PRIMARY KEY,
  rid          TEXT,
  mid          TEXT,
  filename     TEXT,
  startTime    TEXT,
  endTime      TEXT,
  dayTimes     INTEGER,
  eveningTimes INTEGER,
  nightTimes   INTEGER,
  lwecpn       REAL,
  "lae(10)"    REAL,
  "lae(15)"    REAL,
  image        TEXT,
  createdate   TEXT,
  updatedate   TEXT
);

CREATE TABLE IF NOT EXISTS reportinfo (
  rid          TEXT PRIMARY KEY,
  aid          TEXT,
  mid          TEXT,
  "time"       TEXT,
  "data"       TEXT,
  name         TEXT,
  vaild        INTEGER,
  createdate   TEXT
);

CREATE INDEX IF NOT EXISTS idx_monitorpoint_aid ON monitorpoint(aid);
CREATE INDEX IF NOT EXISTS idx_flightinfo_aid_date ON flightinfo(aid, "date");
CREATE INDEX IF NOT EXISTS idx_flightinfo_fltd_atot ON flightinfo(fltd, atot);
CREATE INDEX IF NOT EXISTS idx_flightevents_sid ON FlightEvents(sid);
CREATE INDEX IF NOT EXISTS idx_flightevents_mid ON FlightEvents(mid);
CREATE INDEX IF NOT EXISTS idx_eventmapflight_fid ON EventMapFlight(fid);
CREATE INDEX IF NOT EXISTS idx_eventmapflight_eid ON EventMapFlight(eid);
CREATE INDEX IF NOT EXISTS idx_eventsource_mid ON eventsource(mid);
