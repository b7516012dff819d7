#!/usr/bin/env python3
"""Writes a small instrument run into FOLDER: the header a.nx and the log 0001.log, two
minutes of one-second rows from 2024-03-05 10:00:00 (LAFi a saw from 40 to 69 dB, LASi
62.5 dB), GBK text with carriage-return line ends as the instruments write them. Both files
get one modification time, as an instrument leaves them: the program finds a log's header by it.

    sample-log.py FOLDER
"""
import os
import sys
import time


def write_lines(path, lines):
    with open(path, "wb") as out:
        for line in lines:
            out.write(line.encode("gbk") + b"\r")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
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
    stamp = int(time.time())
    for name in ("a.nx", "0001.log"):
        os.utime(os.path.join(folder, name), (stamp, stamp))


if __name__ == "__main__":
    main()
