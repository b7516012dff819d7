#!/usr/bin/python3
"""Makes the small workbooks the Excel layer's tests read.

Run from this folder with python3-openpyxl and python3-xlwt installed:
    /usr/bin/python3 make_workbooks.py
The files are committed; run it again only to change them.
"""
import datetime
import zipfile

import openpyxl
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.utils.datetime import CALENDAR_MAC_1904
import xlwt


def cells_xlsx():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "数据"
    ws["A1"] = "名称"
    ws["B1"] = 3
    ws["C1"] = 2.5
    ws["D1"] = True
    ws["A2"] = datetime.datetime(2021, 3, 7, 14, 5, 30)
    ws["A2"].number_format = "yyyy-mm-dd hh:mm:ss"
    ws["B2"] = datetime.date(2016, 3, 5)
    ws["B2"].number_format = "mm-dd-yy"  # built-in format 14
    ws["C2"] = 0.5
    ws["C2"].number_format = "[h]:mm:ss"
    ws["D2"] = 12.5
    ws["D2"].number_format = '0.00"d"'
    ws["E2"] = 44000
    ws["E2"].number_format = "[Red]0.00"
    ws["A3"] = "  spaced text "
    ws["B4"] = "中文"
    ws["A5"] = datetime.datetime(2021, 3, 7, 23, 59, 59, 999600)
    ws["A5"].number_format = "yyyy/m/d h:mm"
    ws["F6"] = -1.25e-7
    second = wb.create_sheet("Second")
    second["A1"] = 1
    wb.save("cells.xlsx")


def dates1904_xlsx():
    wb = openpyxl.Workbook()
    wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws["A1"] = datetime.datetime(2021, 3, 7, 14, 5, 30)
    ws["A1"].number_format = "yyyy-mm-dd hh:mm:ss"
    wb.save("dates1904.xlsx")


def cells_xls():
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("数据")
    ws.write(0, 0, "名称")
    ws.write(0, 1, 3)
    ws.write(0, 2, 2.5)
    ws.write(1, 0, datetime.datetime(2021, 3, 7, 14, 5, 30),
             xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM:SS"))
    ws.write(1, 1, "中文")
    ws.write(2, 2, 12.5, xlwt.easyxf(num_format_str='0.00"d"'))
    wb.add_sheet("Second").write(0, 0, 1)
    wb.save("cells.xls")

    wb = xlwt.Workbook(encoding="utf-8")
    wb.dates_1904 = True
    ws = wb.add_sheet("Sheet1")
    ws.write(0, 0, datetime.datetime(2021, 3, 7, 14, 5, 30),
             xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM:SS"))
    wb.save("dates1904.xls")

    # A cell at the format's far corner: the parser sizes its cell table for every row and
    # column of the sheet, some hundreds of MB.
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Sheet1")
    ws.write(0, 0, 1)
    ws.write(65535, 255, 2)
    wb.save("corner.xls")

    # 1,000 cells of one text of 100 characters: a small file whose answer (about 120 KB) is
    # more than a pipe holds, so that the helper waits at its write until the answer is read.
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Sheet1")
    for row in range(1000):
        ws.write(row, 0, "x" * 100)
    wb.save("long-answer.xls")


CT = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
      '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/>'
      '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
      '%s</Types>')
ROOT_RELS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
             '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
             '</Relationships>')
NS = 'xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'


def hand_made():
    """Parts written by hand: inline strings, rich-text shared strings and prefixed element
    names; and a package whose workbook lists no sheet."""
    with zipfile.ZipFile("inline.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CT % (
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'))
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("xl/workbook.xml",
                   '<x:workbook %s><x:sheets><x:sheet name="Inline" sheetId="1" r:id="rId1"/></x:sheets></x:workbook>' % NS)
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet1.xml"/>'
                   '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
                   '</Relationships>')
        z.writestr("xl/sharedStrings.xml",
                   '<x:sst %s count="1" uniqueCount="1"><x:si><x:r><x:t>rich </x:t></x:r>'
                   '<x:r><x:rPr><x:b/></x:rPr><x:t>text</x:t></x:r><x:rPh><x:t>skip</x:t></x:rPh></x:si></x:sst>' % NS)
        z.writestr("xl/worksheets/sheet1.xml",
                   '<x:worksheet %s><x:sheetData>'
                   '<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>inline 文本</x:t></x:is></x:c>'
                   '<x:c r="B1" t="s"><x:v>0</x:v></x:c><x:c r="C1" t="str"><x:f>"a"&amp;"b"</x:f><x:v>ab</x:v></x:c>'
                   '<x:c r="D1" t="e"><x:v>#DIV/0!</x:v></x:c></x:row>'
                   '<x:row><x:c><x:v>7</x:v></x:c><x:c><x:v>8</x:v></x:c></x:row>'
                   '</x:sheetData></x:worksheet>' % NS)
    with zipfile.ZipFile("nosheet.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CT % "")
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("xl/workbook.xml", '<x:workbook %s><x:sheets/></x:workbook>' % NS)


def template_xlsx():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "报表"
    thin = Side(style="thin")
    box = Border(left=thin, right=thin, top=thin, bottom=thin)
    ws["A1"] = "机场噪声日报"
    ws["A1"].font = Font(bold=True, size=14)
    ws["A1"].alignment = Alignment(horizontal="center")
    ws.merge_cells("A1:F1")
    for col, text in enumerate(["时间", "", "", "事件", "", ""], start=1):
        c = ws.cell(row=2, column=col, value=text or None)
        c.border = box
        c.fill = PatternFill("solid", fgColor="DDDDDD")
    ws.merge_cells("A2:C2")
    ws.merge_cells("D2:F2")
    for col in range(1, 7):
        ws.cell(row=3, column=col).border = box
    ws["A3"] = "模板"
    ws["D3"] = 0
    ws["D3"].number_format = "0.0"
    ws.merge_cells("A3:C3")
    ws.merge_cells("D3:F3")
    ws["A4"] = "合计"
    ws.merge_cells("A4:C4")
    ws["D4"] = "备注"
    ws.merge_cells("D4:F5")
    ws["A6"] = "制表"
    for row, height in {1: 30, 2: 13.5, 3: 18.75, 4: 11.25, 6: 7.5}.items():
        ws.row_dimensions[row].height = height
    wb.save("template.xlsx")


if __name__ == "__main__":
    cells_xlsx()
    dates1904_xlsx()
    cells_xls()
    hand_made()
    template_xlsx()
