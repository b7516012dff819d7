#!/usr/bin/env python3
"""Writes the sample data of the README's airport-noise road into FOLDER:

  flights.xlsx    the flight schedule in the six columns 导入航班 reads: four flights of that
                  day, three of them shortly before a fly-over (they match its event)
  maker.db        a small SQLite database laid out as the instrument maker's measurement
                  database, with point "N1" holding half an hour of one-second levels from
                  2024-03-05 10:00:00: a background of about 50 dB with three fly-overs
                  peaking near 85 dB at 10:05:30, 10:15:30 and 10:25:30 (读取 reads it, and
                  噪声分析 finds them)
  odbc.ini        the data source "ZiZO" over maker.db, to be added to ~/.odbc.ini (it needs
                  the SQLite ODBC driver, Debian package libsqliteodbc)

    sample-airport.py FOLDER
"""
import datetime
import math
import os
import sqlite3
import sys

START = datetime.datetime(2024, 3, 5, 10, 0, 0)
SECONDS = 30 * 60
PEAKS = [datetime.datetime(2024, 3, 5, 10, m, 30) for m in (5, 15, 25)]
FLIGHTS = [
    # time, flight, aircraft, 降落/起飞, direction, runway
    (datetime.datetime(2024, 3, 5, 10, 4, 40), "MU5101", "A320", "降落", "北", "18L"),
    (datetime.datetime(2024, 3, 5, 10, 14, 50), "CA1502", "B738", "起飞", "南", "36R"),
    (datetime.datetime(2024, 3, 5, 10, 24, 40), "CZ3103", "A333", "降落", "北", "18L"),
    (datetime.datetime(2024, 3, 5, 11, 10, 0), "ZH9004", "A321", "起飞", "南", "36R"),
]


def level(second):
    """The A-weighted level at that second: background and the fly-overs' bells."""
    t = START + datetime.timedelta(seconds=second)
    value = 50.0 + 1.5 * math.sin(second / 7.0)
    for peak in PEAKS:
        d = (t - peak).total_seconds()
        value = max(value, 85.0 - 35.0 * (d / 25.0) ** 2)
    return round(value, 1)


def write_flights(path):
    try:
        import openpyxl
    except ImportError:
        sys.exit("sample-airport.py: the schedule needs openpyxl (Debian package python3-openpyxl, "
                 "which ./run.sh installs); run this script with /usr/bin/python3")
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "航班"
    sheet.append(["时间", "航班号", "机型", "类型", "方向", "跑道"])
    for row in FLIGHTS:
        sheet.append(list(row))
        sheet.cell(row=sheet.max_row, column=1).number_format = "yyyy-mm-dd hh:mm:ss"
    book.save(path)


def write_maker_db(path):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("create table measureinfo (name text, MODEL text)")
    db.execute("insert into measureinfo values ('N1', 'NX3470E')")
    db.execute("create table real_N1 (id integer, kind text, DataTime text, note text, level real)")
    db.executemany(
        "insert into real_N1 values (?, 'L', ?, '', ?)",
        [(s + 1, (START + datetime.timedelta(seconds=s)).strftime("%Y-%m-%d %H:%M:%S.00"), level(s))
         for s in range(SECONDS)])
    db.commit()
    db.close()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    # Before anything is written: a run without its schedule is no sample.
    global openpyxl
    try:
        import openpyxl
    except ImportError:
        sys.exit("sample-airport.py: the schedule needs openpyxl (the Debian package python3-openpyxl, which "
                 "./run.sh and the package tarvex install); run this script with /usr/bin/python3. "
                 "Nothing was written.")
    folder = os.path.abspath(sys.argv[1])
    os.makedirs(folder, exist_ok=True)
    write_flights(os.path.join(folder, "flights.xlsx"))
    write_maker_db(os.path.join(folder, "maker.db"))
    with open(os.path.join(folder, "odbc.ini"), "w") as out:
        out.write("[ZiZO]\nDescription = sample measurements of the maker's database\n"
                  "Driver      = SQLite3\nDatabase    = %s\n" % os.path.join(folder, "maker.db"))


if __name__ == "__main__":
    main()
