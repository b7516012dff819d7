#!/usr/bin/python3
"""Prints what openpyxl reads from an exported report, one fact a line, for the export tests:
    merge SHEET RANGE | height SHEET ROW POINTS | cell SHEET REF VALUE | border SHEET REF
with SHEET the sheet's index and ROW counted from 1 as in the cell references."""
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1])
print("sheets " + ",".join(wb.sheetnames))
for index, ws in enumerate(wb.worksheets):
    for m in sorted(str(r) for r in ws.merged_cells.ranges):
        print(f"merge {index} {m}")
    for row, dim in sorted(ws.row_dimensions.items()):
        if dim.height is not None:
            print(f"height {index} {row} {dim.height:g}")
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None and c.value != "":
                print(f"cell {index} {c.coordinate} {c.value}")
            if c.border.left is not None and c.border.left.style:
                print(f"border {index} {c.coordinate}")
