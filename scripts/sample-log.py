#!/usr/bin/env python3
"""Writes a small instrument run into FOLDER, as a sound level meter leaves it:

  a.nx, 0001.log  the run's header and its log: two minutes of one-second rows from
                  2024-03-05 10:00:00 (LAFi a saw from 40 to 69 dB, LASi 62.5 dB)
  0001.wav        a recording made during the run: 20 seconds from 10:00:30 (its start in the
                  FACT chunk, as the sound level meter writes it), 16 kHz mono, a 1 kHz tone
                  swelling and fading over a noise floor, so that playback, its spectra and its
                  waterfall have something to show; the log opened with "打开" in
                  "LOG文件打开方式" loads it beside the levels
  runlog/         a run log of the same two minutes, LOG_SAMPLE.NX, the instrument's own log of
                  nine levels per second (LZF ... LAI), which opens by itself, with the recording
                  of its run SAMPLE_01.wav (named after the run, written at 10:01:30: the run
                  log opens it in a view of its own)
  N1_L_T.NX       a data file as the sound level meter exports it, with its summary N1_STA.NX
                  ("仪器选择" NX3140 reads it): ten minutes of nine levels per second from
                  2024-03-05 11:00:00, two fly-overs peaking near 82 dB at 11:03:00 and 11:07:00
                  over about 50 dB, for 噪声分析
  analysed.xlsx   an analysed workbook (sheet "OCT分析"): 200 seconds of octave bands and A, C, Z
                  levels from 2024-03-05 12:00:00 with two passes (84 dB near 12:00:45, 78 dB
                  near 12:02:30), each event closed by a "1h" row, for DB31/470

Text files are GBK with carriage-return line ends as the instruments write them (the run log and
the data file with carriage return and line feed). The header and the log get one modification
time, as an instrument leaves them: the program finds a log's header by it. The workbook needs
openpyxl: run the script with /usr/bin/python3 (Debian's python3-openpyxl).

    sample-log.py FOLDER
"""
import math
import os
import random
import struct
import sys
import time

START = (2024, 3, 5, 10, 0, 0)
RECORDING_START = "2024-03-05 10:00:30"
RATE = 16000
SECONDS = 20


def write_lines(path, lines, end=b"\r"):
    with open(path, "wb") as out:
        for line in lines:
            out.write(line.encode("gbk") + end)


def write_recording(path, start=RECORDING_START):
    """A 16-bit mono WAV file with the sound level meter's FACT chunk between the format and
    the data chunk: its sensitivity level "Lx=" and, at file offset 60 (16 bytes into the
    body), the start time as 19 characters."""
    body = b"Lx=-26.0" + bytes(8) + start.encode("ascii") + bytes(1)
    body += bytes(300 - len(body))  # the reader searches whole pieces of 300 bytes
    rng = random.Random(5)
    frames = bytearray()
    for i in range(RATE * SECONDS):
        t = i / RATE
        swell = math.exp(-((t - SECONDS / 2) / 4.0) ** 2)
        value = 9000 * swell * math.sin(2 * math.pi * 1000 * t) + 300 * rng.uniform(-1, 1)
        frames += struct.pack("<h", int(value))
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    chunks = (b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"FACT" + struct.pack("<I", len(body)) +
              body + b"data" + struct.pack("<I", len(frames)) + bytes(frames))
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks)


def write_run_log(path):
    """The instrument's run log: a header of ten lines, then one fixed-width line per second,
    nine levels of five characters from character 9 on, six characters apart."""
    lines = ["Name:SAMPLE", "NX3140+", "Run@2024-03-05 10:00:00  Ts= 00:02:00", "Mode:Fast",
             "Range:30-130", "Cal:94.0dB", "Leq", "sample t:Linst  Interval le:1s",
             "Time     LZF   LZS   LZI   LCF   LCS   LCI   LAF   LAS   LAI", "         dB"]
    for i in range(120):
        a = 40 + i % 30
        levels = [a + 8, a + 7, a + 9, a + 5, a + 4, a + 6, a, a - 1, a + 1]
        lines.append("10:%02d:%02d " % (i // 60, i % 60) + " ".join("%5.1f" % v for v in levels))
    write_lines(path, lines, b"\r\n")


def flyover(second, peaks, top, floor=50.0):
    value = floor + 1.5 * math.sin(second / 7.0)
    for peak in peaks:
        value = max(value, top - (top - floor) * ((second - peak) / 25.0) ** 2)
    return value


def write_data_file(folder):
    """The sound level meter's tab-separated export: its header, the rate, the column line of
    the nine levels with time stamps ("YYYY"), two skipped lines, then one stamped row a second;
    beside it the summary of the same measurement."""
    lines = ["测点名   \t  测试日期\t测试时间\t 方式 \t经历时间\t 计权",
             "N1\t2024-03-05\t11:00:00\tSTA00\t00:10:00\tA",
             "采样频率1",
             "YYYY-MM-DD hh:mm:ss.ss\tLZFi\t LZSi\t LZIi\t LCFi\t LCSi\t LCIi\t LAFi\t LASi\t LAIi",
             "", ""]
    for s in range(600):
        a = flyover(s, (180, 420), 82.0)
        levels = [a + 6, a + 5, a + 7, a + 3, a + 2, a + 4, a + 0.5, a, a + 1]
        lines.append("2024-03-05 11:%02d:%02d.00\t" % (s // 60, s % 60) +
                     "\t".join("%.1f" % v for v in levels))
    write_lines(os.path.join(folder, "N1_L_T.NX"), lines, b"\r\n")
    summary = ["方式 \t经历时间\t 计权\tLAeq \tLCeq \tLZeq \tLmax \tLmin \t L5  \t L10 \t L50 \t L90 \t"
               " L95 \t SD  \t SEL \tLCpk(dB)  \tLat.(deg)\tLon.(deg)\tAlt.(m)  \tVel.(km/h)",
               "STA\t00:10:00\tA\t66.0\t69.0\t72.0\t82.5\t48.5\t78.0\t72.0\t51.0\t49.0\t48.8\t"
               "9.1\t93.8\t95.0\t31.2000\t121.4000\t4.0\t0.0"]
    write_lines(os.path.join(folder, "N1_STA.NX"), summary, b"\r\n")


OCTAVE_COLUMNS = ["测点名", "测量时间", "测量量程", "测量模式", "计权模式", "积分时间", "16Hz", "31Hz5",
                  "63Hz", "125Hz", "250Hz", "500Hz", "1kHz", "2kHz", "4kHz", "8kHz", "16kHz", "A计权",
                  "C计权", "Z计权"]


def write_workbook(path):
    """An analysed workbook as the instrument's analysis leaves it: one row a second, a row
    whose integration time is "1h" after each event's second."""
    try:
        import openpyxl
    except ImportError:
        sys.exit("sample-log.py: the workbook needs openpyxl (Debian package python3-openpyxl, which "
                 "./run.sh installs); run this script with /usr/bin/python3")
    a = [50] * 200
    for i, (one, two) in enumerate(zip((70, 80, 84, 80, 70), (66, 72, 78, 72, 66))):
        a[43 + i] = one
        a[148 + i] = two
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "OCT分析"
    sheet.append(OCTAVE_COLUMNS)

    def row(second, integral):
        clock = "2024-03-05 12:%02d:%02d" % (second // 60, second % 60)
        sheet.append(["N1", clock, "30-130", "Leq,1m", "A", integral] +
                     [a[second] if k == 11 else 40 for k in range(14)])

    for s in range(200):
        row(s, "1s")
        if s in (99, 199):
            row(s, "1h")
    book.save(path)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    # Before anything is written: a run without its workbook is no sample.
    global openpyxl
    try:
        import openpyxl
    except ImportError:
        sys.exit("sample-log.py: the workbook needs openpyxl (the Debian package python3-openpyxl, which "
                 "./run.sh and the package tarvex install); run this script with /usr/bin/python3. "
                 "Nothing was written.")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    header = ["噪声测量记录", "开始:2024-03-05 10:00:00", "结束:2024-03-05 10:02:00", "时长\tTm=0h2m0s"]
    for n in range(5, 36):
        header.append({6: "Mode:Fast", 7: "Range:30-130", 32: "SAMPLE:1.0"}.get(n, "SAMPLE:9.5"))
    write_lines(os.path.join(folder, "a.nx"), header)
    rows = ["日期\t时间\tLAFi\tLASi", "单位\t\tdB\tdB"]
    for i in range(120):
        rows.append("2024-03-05\t10:%02d:%02d.00\t%d\t62.5" % (i // 60, i % 60, 40 + i % 30))
    write_lines(os.path.join(folder, "0001.log"), rows)
    write_recording(os.path.join(folder, "0001.wav"))
    runlog = os.path.join(folder, "runlog")
    os.makedirs(runlog, exist_ok=True)
    write_run_log(os.path.join(runlog, "LOG_SAMPLE.NX"))
    write_recording(os.path.join(runlog, "SAMPLE_01.wav"), "2024-03-05 10:01:10")
    # The run log finds its recordings by their name and their modification time (local time),
    # which lies within the run.
    written = time.mktime((2024, 3, 5, 10, 1, 30, 0, 0, -1))
    os.utime(os.path.join(runlog, "SAMPLE_01.wav"), (written, written))
    write_data_file(folder)
    write_workbook(os.path.join(folder, "analysed.xlsx"))
    stamp = int(time.time())
    for name in ("a.nx", "0001.log"):
        os.utime(os.path.join(folder, name), (stamp, stamp))
    # The other files were written earlier: none shares the log's time, so no other .NX file is
    # ever taken for the log's header.
    for name in ("0001.wav", "N1_L_T.NX", "N1_STA.NX", "analysed.xlsx"):
        os.utime(os.path.join(folder, name), (stamp - 60, stamp - 60))


if __name__ == "__main__":
    main()
