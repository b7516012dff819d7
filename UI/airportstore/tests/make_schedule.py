#!/usr/bin/python3
"""Writes a flight-schedule workbook for the import tests.

    make_schedule.py OUTPUT.xlsx|OUTPUT.xls < rows
    make_schedule.py OUTPUT INPUT [OUTPUT INPUT ...]

Each input line is one sheet row, its cells separated by tabs. A cell "D:YYYY-MM-DD hh:mm:ss"
becomes a date cell, "N:number" a number cell, "" no cell, "B:" a bordered cell without a value,
anything else a text cell. A line
"repeat N" followed by one row writes that row N times, its flight number followed by the row's
position (so every row is a different flight).
The .xlsx files are made with openpyxl, the .xls files with xlwt.
"""
import datetime
import sys


def cell_value(text):
    if text.startswith("D:"):
        return datetime.datetime.strptime(text[2:], "%Y-%m-%d %H:%M:%S")
    if text.startswith("N:"):
        return float(text[2:])
    return text


def read_rows(text):
    rows = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("repeat "):
            count = int(line.split()[1])
            template = lines[i + 1].split("\t")
            for n in range(count):
                row = list(template)
                row[1] = row[1] + str(n + 1)
                rows.append(row)
            i += 2
            continue
        if line != "" or i < len(lines) - 1:
            rows.append(line.split("\t"))
        i += 1
    return rows


def write_xlsx(path, rows):
    import openpyxl
    from openpyxl.styles import Border, Side
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "航班"
    thin = Side(style="thin")
    for r, row in enumerate(rows, start=1):
        for c, text in enumerate(row, start=1):
            if text == "":
                continue
            if text == "B:":
                ws.cell(row=r, column=c).border = Border(left=thin, right=thin, top=thin, bottom=thin)
                continue
            cell = ws.cell(row=r, column=c, value=cell_value(text))
            if text.startswith("D:"):
                cell.number_format = "yyyy-mm-dd hh:mm:ss"
    wb.save(path)


def write_xls(path, rows):
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("航班")
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
    bordered = xlwt.easyxf("borders: left thin, right thin, top thin, bottom thin")
    for r, row in enumerate(rows):
        for c, text in enumerate(row):
            if text == "":
                continue
            if text == "B:":
                ws.write(r, c, None, bordered)
            elif text.startswith("D:"):
                ws.write(r, c, cell_value(text), date_style)
            else:
                ws.write(r, c, cell_value(text))
    wb.save(path)


def write(path, text):
    rows = read_rows(text)
    if path.lower().endswith(".xlsx"):
        write_xlsx(path, rows)
    else:
        write_xls(path, rows)


def main():
    args = sys.argv[1:]
    if len(args) == 1:
        write(args[0], sys.stdin.read())
        return
    for out, source in zip(args[0::2], args[1::2]):
        with open(source, encoding="utf-8") as f:
            write(out, f.read())


main()
