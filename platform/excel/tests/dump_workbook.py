#!/usr/bin/python3
"""Prints what openpyxl reads from a workbook, one fact a line, for the layer's tests:
sheet names, merged ranges, custom row heights, and each cell's value, number format and
left border."""
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1])
print("sheets " + ",".join(wb.sheetnames))
for ws in wb.worksheets:
    for m in sorted(str(r) for r in ws.merged_cells.ranges):
        print(f"merge {ws.title} {m}")
    for row, dim in sorted(ws.row_dimensions.items()):
        if dim.height is not None:
            print(f"height {ws.title} {row} {dim.height:g}")
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print(f"cell {ws.title} {c.coordinate} {c.value!r}")
            if c.number_format != "General":
                print(f"format {ws.title} {c.coordinate} {c.number_format}")
            if c.border.left is not None and c.border.left.style:
                print(f"border {ws.title} {c.coordinate} {c.border.left.style}")
