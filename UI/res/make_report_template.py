#!/usr/bin/python3
"""Makes the daily report's Excel template, runtime/report/report.xlsx.

Run from this folder with python3-openpyxl installed:
    /usr/bin/python3 make_report_template.py
The file is committed; run this again only to change its design.

Sheet 0 holds one block of an event source, rows 0 to 40 (rows and columns counted from 0):
0 title, 1 spacer, 2 labels, 3 the source's period and point, 4 spacer, 5 the event columns'
headings, 6 the pattern of an event row, 7 to 40 the lower part: 7 its heading, 9 labels,
10 the period and point again, then notes and signatures. The program copies this block for
every further source and inserts a row per event below row 6.
Sheet 1 is the day's summary: (2,1) location, (2,6) day, (4,1) point name, row 17 the hour
ranges of day, evening and night, row 18 the day, the counts and the levels.
"""
import openpyxl
from openpyxl.styles import Alignment, Border, Font, Side

FONT = "宋体"
thin = Side(style="thin")
box = Border(left=thin, right=thin, top=thin, bottom=thin)
centre = Alignment(horizontal="center", vertical="center", wrap_text=True)
left = Alignment(horizontal="left", vertical="center")


def cell(ws, row, col, value=None, size=9, bold=False, border=False, align=centre):
    c = ws.cell(row=row + 1, column=col + 1)
    if value:
        c.value = value
    c.font = Font(name=FONT, size=size, bold=bold)
    c.alignment = align
    if border:
        c.border = box
    return c


def merge(ws, row, first, last):
    ws.merge_cells(start_row=row + 1, start_column=first + 1, end_row=row + 1,
                   end_column=last + 1)


def height(ws, row, points):
    ws.row_dimensions[row + 1].height = points


def event_sheet(ws):
    ws.title = "事件记录"
    widths = [19, 19, 9, 9, 8, 11, 9, 7, 9, 7]
    for i, w in enumerate(widths):
        ws.column_dimensions[openpyxl.utils.get_column_letter(i + 1)].width = w

    # Head of the block.
    cell(ws, 0, 0, "机场噪声数据分析记录（I）", size=14, bold=True)
    merge(ws, 0, 0, 9)
    for r, h in zip(range(0, 6), (18.75, 7.5, 13.5, 18.0, 13.5, 13.5)):
        height(ws, r, h)
    for col, text in enumerate(("监测开始时间", "监测结束时间", "监测点")):
        cell(ws, 2, col, text, bold=True, border=True)
    for col in range(3):
        cell(ws, 3, col, border=True)
    cell(ws, 4, 0, "飞行事件", bold=True, align=left)
    headings = ("开始时间", "结束时间", "LAmax(dB)", "EPNL(dB)", "Td(s)", "航班号", "机型",
                "起降", "方向", "跑道")
    for col, text in enumerate(headings):
        cell(ws, 5, col, text, bold=True, border=True)

    # The event row that every further event row copies.
    height(ws, 6, 11.25)
    for col in range(10):
        cell(ws, 6, col, size=8, border=True)

    # Lower part, rows 7 to 40.
    height(ws, 7, 18.75)
    for r in range(8, 41):
        height(ws, r, 13.5)
    cell(ws, 7, 0, "监测信息", size=11, bold=True)
    merge(ws, 7, 0, 9)
    for col, text in enumerate(("监测开始时间", "监测结束时间", "监测点")):
        cell(ws, 9, col, text, bold=True, border=True)
    for col in range(3):
        cell(ws, 10, col, border=True)
    cell(ws, 12, 0, "说明：", bold=True, align=left)
    notes = (
        "1. LAmax 为事件最大A声级，EPNL 为有效感觉噪声级，Td 为事件持续时间。",
        "2. 一个噪声事件对应多个航班时，时间与声级只列在第一个航班行。",
        "3. 起降：起飞或降落；方向与跑道取自航班计划。",
    )
    for i, text in enumerate(notes):
        cell(ws, 13 + i, 0, text, align=left)
        merge(ws, 13 + i, 0, 9)
    cell(ws, 36, 0, "记录人：", bold=True, align=left)
    cell(ws, 36, 5, "审核人：", bold=True, align=left)
    cell(ws, 38, 0, "日期：", bold=True, align=left)
    cell(ws, 40, 0, "机场噪声监测系统", size=8, align=left)
    merge(ws, 40, 0, 9)


def summary_sheet(ws):
    widths = [14, 12, 12, 12, 9, 14, 14, 14]
    for i, w in enumerate(widths):
        ws.column_dimensions[openpyxl.utils.get_column_letter(i + 1)].width = w
    cell(ws, 0, 0, "机场噪声监测日报", size=16, bold=True)
    merge(ws, 0, 0, 7)
    height(ws, 0, 24)
    cell(ws, 2, 0, "监测点位置：", bold=True, align=left)
    cell(ws, 2, 1, align=left)
    merge(ws, 2, 1, 4)
    cell(ws, 2, 5, "日期：", bold=True)
    cell(ws, 2, 6, align=left)
    cell(ws, 4, 0, "监测点名称：", bold=True, align=left)
    cell(ws, 4, 1, align=left)
    merge(ws, 4, 1, 4)
    cell(ws, 6, 0, "评价量：计权等效连续感觉噪声级 WECPNL = EPNL平均 + 10lg(N1 + 3N2 + 10N3) - 39.4",
         align=left)
    merge(ws, 6, 0, 7)
    cell(ws, 7, 0, "N1、N2、N3 为昼间、傍晚、夜间的飞行事件数。", align=left)
    merge(ws, 7, 0, 7)

    headings = ("日期", "昼间", "傍晚", "夜间", "总数", "平均EPNL(dB)", "WECPNL(dB)",
                "日计权值(dB)")
    for col, text in enumerate(headings):
        cell(ws, 16, col, text, bold=True, border=True)
    cell(ws, 17, 0, "时段", bold=True, border=True)
    for col in range(1, 8):
        cell(ws, 17, col, border=True)
    for col in range(8):
        cell(ws, 18, col, border=True)
    for r in (16, 17, 18):
        height(ws, r, 18)


def main():
    wb = openpyxl.Workbook()
    event_sheet(wb.active)
    summary_sheet(wb.create_sheet("日报汇总"))
    wb.save("runtime/report/report.xlsx")


main()
