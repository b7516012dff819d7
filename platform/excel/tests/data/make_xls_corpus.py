#!/usr/bin/python3
"""Makes the valid binary workbooks the helper's corpus test reads (xls-corpus-*.xls).

Run from this folder with python3-openpyxl, python3-xlwt and LibreOffice Calc installed:
    /usr/bin/python3 make_xls_corpus.py
The files are committed; run it again only to change them. The test makes its own variants of
them (a time stamp in the container) and writes the older format's workbooks itself.
"""
import datetime
import os
import shutil
import subprocess
import tempfile

import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.comments import Comment
from openpyxl.styles import Border, Font, PatternFill, Side
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation
import xlwt


def features_xlsx(path):
    """A workbook with what spreadsheet users put in them."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "数据 Sheet"
    ws.append(["时间", "数值", "文字", "布尔", "公式"])
    for i in range(40):
        ws.append([datetime.datetime(2023, 5, 1, 8, 0, i), i * 1.5, "行%d" % i, i % 2 == 0, "=B%d*2" % (i + 2)])
    ws["F2"] = '=IF(B2>1,"big","small")'
    ws["F3"] = "=1/0"
    ws["F4"] = "=B3>0"
    ws["G1"] = "x" * 9000  # a text longer than one record
    ws["G2"] = "emoji 😀 and 中文"
    ws["H5"].border = Border(left=Side(style="thin"), bottom=Side(style="thick"))  # styled, empty
    ws["H6"].fill = PatternFill("solid", fgColor="FFFF00")
    ws["A2"].comment = Comment("a note", "author")
    ws["C2"].hyperlink = "https://example.com/"
    ws["C3"].font = Font(bold=True, color="FF0000")
    ws.merge_cells("I1:J3")
    ws["I1"] = "merged"
    ws.freeze_panes = "B2"
    ws.auto_filter.ref = "A1:E41"
    dv = DataValidation(type="list", formula1='"a,b,c"')
    ws.add_data_validation(dv)
    dv.add("K1:K5")
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=20), titles_from_data=True)
    ws.add_chart(chart, "L2")
    wb.defined_names.append(DefinedName("values", attr_text="'数据 Sheet'!$B$2:$B$41"))
    hidden = wb.create_sheet("Hidden")
    hidden["A1"] = 7
    hidden.sheet_state = "hidden"
    strings = wb.create_sheet("Strings")
    for i in range(600):  # a shared-string table over many records
        strings.cell(row=i + 1, column=1, value="unique text number %d" % i)
    protected = wb.create_sheet("Protected")
    protected["A1"] = "locked"
    protected.protection.sheet = True
    wb.create_sheet("Empty")
    wb.save(path)


def libreoffice(source, target_filter, target):
    out = tempfile.mkdtemp()
    subprocess.run(["libreoffice", "--headless", "--convert-to", target_filter, "--outdir", out, source],
                   check=True, capture_output=True)
    made = os.path.join(out, os.path.splitext(os.path.basename(source))[0] + ".xls")
    shutil.move(made, target)
    shutil.rmtree(out)


def xlwt_book(path):
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("xlwt 表")
    date = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
    ws.write(0, 0, "名称")
    ws.write(0, 1, 3)
    ws.write(1, 0, datetime.datetime(2021, 3, 7, 14, 5, 30), date)
    ws.write(1, 1, xlwt.Formula("B1*2"))
    ws.write(1, 2, True)
    ws.write(2, 0, "y" * 9000)
    ws.write_merge(3, 4, 0, 2, "merged", xlwt.easyxf("font: bold on; borders: left thin"))
    ws.write(5, 5, None, xlwt.easyxf("pattern: pattern solid, fore_colour yellow"))  # styled, empty
    for i in range(500):
        ws.write(10 + i, 3, "text %d" % i)
    other = wb.add_sheet("Second")
    other.write(0, 0, -1.25e-7)
    wb.save(path)


def main():
    work = tempfile.mkdtemp()
    features_xlsx(os.path.join(work, "features.xlsx"))
    libreoffice(os.path.join(work, "features.xlsx"), "xls", "xls-corpus-libreoffice.xls")
    xlwt_book("xls-corpus-xlwt.xls")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
