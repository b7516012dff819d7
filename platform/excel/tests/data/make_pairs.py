#!/usr/bin/python3
"""Makes pairs.xls/pairs.xlsx and pairs1904.xls/pairs1904.xlsx: one table of cells written by
openpyxl and saved by LibreOffice in both formats (so that each holds the formula's cached
result and the records a spreadsheet program writes).

Run from tests/data with python3-openpyxl and libreoffice-calc-nogui installed:
    /usr/bin/python3 make_pairs.py
"""
import datetime
import os
import shutil
import subprocess
import tempfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904


def table(path, epoch1904):
    wb = openpyxl.Workbook()
    if epoch1904:
        wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "航班"
    d = datetime.datetime
    rows = [
        (d(2021, 3, 7, 14, 5), "hh:mm"),
        (d(2021, 3, 7, 15, 30), "yyyy-mm-dd"),
        (d(2021, 3, 7, 14, 5, 59, 600000), "yyyy-mm-dd hh:mm:ss.0"),
        (datetime.time(12, 0, 0), "hh:mm:ss"),
        (d(1999, 12, 31, 23, 59, 59, 999000), "yyyy/m/d h:mm:ss.000"),
    ]
    for i, (value, fmt) in enumerate(rows, start=1):
        ws.cell(row=i, column=1, value=value).number_format = fmt
    # A formula of a date, and rows 100 ms apart (all date cells, sub-second format).
    ws["B1"] = "=A1+1/24"
    ws["B1"].number_format = "yyyy-mm-dd hh:mm"
    for i in range(6):
        c = ws.cell(row=i + 1, column=3, value=d(2021, 3, 7, 12, 0, 0, 100000 * i))
        c.number_format = "yyyy-mm-dd hh:mm:ss.0"
    # Numbers stored every way: small integers, hundredths, large and tiny doubles.
    for i, v in enumerate([3, -7, 2.5, 12.34, 1e10, -1.25e-7, 123456789, 0.1], start=1):
        ws.cell(row=i, column=4, value=v)
    ws["E1"] = True
    ws["E2"] = "=1/0"
    ws["E3"] = '="a"&"b"'
    ws["E4"] = "=D1>D2"
    ws["E5"] = "=SUM(D1:D3)"
    # Enough distinct texts, Chinese among them, for the shared strings to span records.
    for i in range(400):
        ws.cell(row=i + 1, column=6, value=("名称%04d 航班 flight " % i) * 3)
    wb.save(path)


def convert(source, target_dir, fmt):
    profile = tempfile.mkdtemp()
    try:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", fmt, "--outdir", target_dir, source],
                       check=True, stdout=subprocess.DEVNULL)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    work = tempfile.mkdtemp()
    try:
        for name, epoch in (("pairs", False), ("pairs1904", True)):
            source = os.path.join(work, name + ".xlsx")
            table(source, epoch)
            out = os.path.join(work, "out")
            os.makedirs(out, exist_ok=True)
            convert(source, out, "xls")
            convert(source, out, "xlsx")
            for ext in ("xls", "xlsx"):
                shutil.copy(os.path.join(out, name + "." + ext), name + "." + ext)
    finally:
        shutil.rmtree(work, ignore_errors=True)
