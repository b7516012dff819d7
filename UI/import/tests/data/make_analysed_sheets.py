#!/usr/bin/python3
"""Makes the analysed workbooks that the sheet readers' tests read.

Run from this folder with python3-openpyxl and python3-xlwt installed:
    /usr/bin/python3 make_analysed_sheets.py
The files are committed; run it again only to change them.
"""
import datetime

import openpyxl
import xlwt

THIRD = ["50Hz", "63Hz", "80Hz", "100Hz", "125Hz", "160Hz", "200Hz", "250Hz", "315Hz", "400Hz",
         "500Hz", "630Hz", "800Hz", "1kHz", "1k25Hz", "1k6Hz", "2kHz", "2k5Hz", "3k15Hz", "4kHz",
         "5kHz", "6k3Hz", "8kHz", "10kHz"]
RETRY = {"1k25Hz": "1250Hz", "1k6Hz": "1600Hz", "2k5Hz": "2500Hz", "3k15Hz": "3150Hz",
         "6k3Hz": "6300Hz"}
OCTAVE = ["测点名", "测量时间", "测量量程", "测量模式", "计权模式", "积分时间", "16Hz", "31Hz5", "63Hz",
          "125Hz", "250Hz", "500Hz", "1kHz", "2kHz", "4kHz", "8kHz", "16kHz", "A计权", "C计权", "Z计权"]


def third_rows():
    # (time, integral time, first band value); band k holds first + k.
    return [("2016-03-05 08:05:00.25", "1s", 40.0),
            ("2016-03-05 08:05:07", "1s", 41.5),
            ("", "1h", 99.0),
            ("2016-03-05 08:05:08.5", "00:01:00", 42.0)]


def code11_xls():
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Summary")
    ws.write(0, 0, "not this sheet")
    ws = wb.add_sheet("1_3OCT_Analyzed")
    header = ["No."] + ["Measure Time", "Integral Time"] + THIRD
    for c, name in enumerate(header):
        ws.write(0, c, name)
    for r, (time, integral, first) in enumerate(third_rows(), start=1):
        ws.write(r, 0, r)
        ws.write(r, 1, time)
        ws.write(r, 2, integral)
        for k in range(24):
            ws.write(r, 3 + k, "n/a" if (r == 4 and k == 5) else first + k)
    wb.save("analysed_third.xls")


def code11_retry_xlsx():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "1_3OCT_Analyzed"
    ws.append(["Measure Time", "Integral Time"] + [RETRY.get(n, n) for n in THIRD])
    for time, integral, first in third_rows():
        ws.append([time, integral] + [first + k for k in range(24)])
    wb.save("analysed_third_retry.xlsx")


def code22_xlsx():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "OCT分析"
    ws.append(OCTAVE)
    t0 = datetime.datetime(2016, 3, 5, 8, 5, 0)

    def row(i, integral, mode="Leq,1m", when=None):
        time = when if when is not None else (t0 + datetime.timedelta(seconds=i)).strftime(
            "%Y-%m-%d %H:%M:%S")
        return ["P1", time, "30-130", mode, "A", integral] + [50.0 + i + k for k in range(14)]

    rows = [row(0, "1s"), row(1, "1s"), row(2, "1s"), row(90, "1h"),
            row(3, "1s", when=t0 + datetime.timedelta(seconds=3, milliseconds=250)),
            row(4, "1s"), row(91, "1h"), row(92, "1h"),
            row(5, "1s", mode="Leq,T"), row(93, "1h", mode="Leq,T"), row(6, "1s", mode="Leq,1s"),
            row(7, "1s")]
    for values in rows:
        ws.append(values)
    ws.cell(row=6, column=2).number_format = "yyyy-mm-dd hh:mm:ss.00"
    wb.save("analysed_octave.xlsx")


if __name__ == "__main__":
    code11_xls()
    code11_retry_xlsx()
    code22_xlsx()
