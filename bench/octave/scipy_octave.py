#!/usr/bin/env python3
"""The spectrum chain of bench_octave written with SciPy, for comparison.

The same chain as the curve view's spectrum worker: 16-bit samples read from a WAV file and
divided by 134.897, a bank of 1/X-octave Butterworth band-pass filters (order 6 prototype, so
order 12, one design per position within the octave) on a chain of signals halved by an
eighth-order low-pass (output x 1.0055, every other sample), the root-mean-square value of each
band per 100 ms block, the band level of each block and the spectrum's energy mean, maximum and
minimum. Filtering is scipy.signal.sosfilt, carried over chunks of the file by its state.

  scipy_octave.py [--fraction X] [--seconds N]
      times the chain over N seconds (default one hour) of 48 kHz noise written to a temporary
      file first, as bench_octave's BM_SpectrumFromStore does.
  scipy_octave.py --times [--fraction X] [--seconds N]
      the same, printing only "AUDIO_SECONDS WALL_SECONDS CPU_SECONDS" (bench_octave's
      BM_SpectrumVsSciPy reads it).
  scipy_octave.py --file PATH [--fraction X]
      the chain over an existing mono 48 kHz 16-bit recording behind a 44-byte header (as
      `bench_octave --levels PATH X` reads it), so that the two can be timed as whole processes.
  scipy_octave.py --compare BENCH_OCTAVE [--fraction X] [--seconds N]
      writes N seconds (default 60) of noise, has `BENCH_OCTAVE --levels FILE X` analyse it and
      prints the largest differences between its levels and this chain's.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy import signal

RATE = 48000
BLOCK = RATE // 10           # 100 ms
HEADER = 44
SCALE = 134.897              # 16-bit samples as the analyser takes them
SENSITIVITY = 50.0           # mV/Pa, as the benchmark's recording
CHUNK_BLOCKS = 100           # blocks read and filtered at a time
MAX_STAGES = 21
LOW_B = np.array([0.01018681, 0.0443150401, 0.107414253, 0.173984617, 0.203233406,
                  0.173984617, 0.107414253, 0.0443150401, 0.01018681], dtype=np.float32)
LOW_A = np.array([1.0, -1.87668014, 3.55931711, -3.94092798, 3.70438528, -2.48432899,
                  1.27885187, -0.441498011, 0.0860483721], dtype=np.float32)
LOW_GAIN = 1.0055


def write_noise(path, seconds, seed=7):
    """A mono 16-bit recording of noise behind a 44-byte header, written a second at a time."""
    rng = np.random.default_rng(seed)
    with open(path, "wb") as f:
        f.write(bytes(HEADER))
        for _ in range(seconds):
            f.write(rng.integers(-8192, 8192, RATE, dtype=np.int16).tobytes())


class Bank:
    """Bands and filters of the analyser for rate fs and 1/X octave (highest band first)."""

    def __init__(self, fs, fraction):
        x = fraction
        g = float(np.float32(2.0 ** (1.0 / (2.0 * x))))
        limit = float(np.float32(fs) * np.float32(0.45))
        if 1000.0 * g >= limit:
            raise ValueError("the 1 kHz band does not fit the rate")
        k_top = 1
        while 1000.0 * 2.0 ** (k_top / x) * g < limit:
            k_top += 1
        k0 = -1
        if not 1000.0 * 2.0 ** (-1.0 / x) < 0.1:
            k0 = -2
            while not 1000.0 * 2.0 ** (k0 / x) < 0.1:
                k0 -= 1
        self.fraction = x
        self.band_count = k_top - k0 - 1
        self.stages = min(self.band_count // x + 1, MAX_STAGES)
        g_low = float(np.float32(2.0 ** (-1.0 / (2.0 * x))))
        self.band_sos = []
        for j in range(x):
            fc = 1000.0 * 2.0 ** ((k_top - 1 - j) / x)
            lower, upper = fc * g_low, float(np.float32(g * fc))
            self.band_sos.append(signal.butter(6, [lower, upper], btype="bandpass", fs=fs,
                                               output="sos"))
        self.low_sos = signal.tf2sos(LOW_B.astype(np.float64), LOW_A.astype(np.float64))
        # Centre frequencies, highest band first.
        self.centres = [1000.0 * 2.0 ** ((k_top - 1 - b) / x) for b in range(self.band_count)]


class Chain:
    """The analyser's state over a recording: filter states, stage counts, the newest results."""

    def __init__(self, bank):
        self.bank = bank
        x, stages = bank.fraction, bank.stages
        self.band_zi = [[np.zeros((sos.shape[0], 2)) for sos in bank.band_sos] for _ in range(stages)]
        self.low_zi = [np.zeros((bank.low_sos.shape[0], 2)) for _ in range(stages)]
        self.fed = [0] * stages                  # samples each stage has had
        self.energy = np.zeros((stages, x))      # sums of squares since the stage's last result
        self.count = np.zeros(stages, dtype=np.int64)
        self.result = np.zeros(stages * x)       # newest rms value per band slot
        self.blocks_done = 0

    def feed(self, samples):
        """Analyses whole blocks of samples; returns the band rms values per block (bands x blocks)."""
        bank = self.bank
        x = bank.fraction
        nblocks = len(samples) // BLOCK
        out = np.empty((bank.stages * x, nblocks))
        signal_in = samples
        for s in range(bank.stages):
            n0 = self.fed[s]
            m = len(signal_in)
            squares = np.empty((x, m))
            for j, sos in enumerate(bank.band_sos):
                y, self.band_zi[s][j] = signal.sosfilt(sos, signal_in, zi=self.band_zi[s][j])
                squares[j] = y * y
            if s + 1 < bank.stages:
                low, self.low_zi[s] = signal.sosfilt(bank.low_sos, signal_in, zi=self.low_zi[s])
                signal_next = low[(n0 & 1)::2] * LOW_GAIN
            # The block of every stage sample: stage sample i stands at input sample i x 2^s.
            block_of = ((np.arange(n0, n0 + m, dtype=np.int64) << s) // BLOCK) - self.blocks_done
            counts = np.bincount(block_of, minlength=nblocks)[:nblocks]
            sums = np.stack([np.bincount(block_of, weights=squares[j], minlength=nblocks)[:nblocks]
                             for j in range(x)])
            rows = slice(s * x, (s + 1) * x)
            if counts.min() >= 2 and self.count[s] == 0:
                out[rows] = np.sqrt(sums / counts)
                self.result[rows] = out[rows, -1]
            else:
                # Deep stages get fewer than two samples in some blocks: their bands keep the
                # last value until two samples have come together.
                for k in range(nblocks):
                    self.energy[s] += sums[:, k]
                    self.count[s] += counts[k]
                    if self.count[s] > 1:
                        self.result[rows] = np.sqrt(self.energy[s] / self.count[s])
                        self.energy[s] = 0.0
                        self.count[s] = 0
                    out[rows, k] = self.result[rows]
            self.fed[s] = n0 + m
            if s + 1 < bank.stages:
                signal_in = signal_next
        self.blocks_done += nblocks
        return out[:bank.band_count]


def band_levels(rms):
    """Band levels (dB) of the analyser's rms values, without the level offset."""
    x = rms * 1000.0 / (SENSITIVITY / 10.0)
    with np.errstate(divide="ignore"):
        levels = 20.0 * np.log10(x) + 93.98 - 6.4
    return np.where(x > 0.0, levels, 87.58)


def spectrum(path, frames, fraction):
    """The spectrum of a whole recording: per band the energy mean, the maximum and the minimum."""
    bank = Bank(float(RATE), fraction)
    chain = Chain(bank)
    blocks = frames // BLOCK
    acc = np.zeros(bank.band_count)
    high = np.full(bank.band_count, -np.inf)
    low = np.full(bank.band_count, np.inf)
    with open(path, "rb") as f:
        for first in range(0, blocks, CHUNK_BLOCKS):
            n = min(CHUNK_BLOCKS, blocks - first) * BLOCK
            raw = np.fromfile(f, dtype="<i2", count=n, offset=HEADER if first == 0 else 0)
            samples = (raw / SCALE).astype(np.float32).astype(np.float64)
            if first == 0:
                # The filters settle on a block of the first sample before the first block.
                chain.feed(np.full(BLOCK, samples[0]))
            levels = band_levels(chain.feed(samples))
            acc += np.sum(10.0 ** (levels / 10.0), axis=1)
            high = np.maximum(high, levels.max(axis=1))
            low = np.minimum(low, levels.min(axis=1))
    return bank, 10.0 * np.log10(acc / blocks), high, low


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--fraction", type=int, default=3)
    parser.add_argument("--seconds", type=int)
    parser.add_argument("--compare", metavar="BENCH_OCTAVE")
    parser.add_argument("--times", action="store_true")
    parser.add_argument("--file")
    args = parser.parse_args()
    if args.file:
        frames = (os.path.getsize(args.file) - HEADER) // 2
        start = time.perf_counter()
        bank, level, high, low = spectrum(args.file, frames, args.fraction)
        print(f"SciPy spectrum, 1/{args.fraction} octave, {frames / RATE:.0f} s: "
              f"{time.perf_counter() - start:.2f} s, highest band {level[0]:.2f} dB")
        return 0
    with tempfile.TemporaryDirectory(prefix="tarvex-scipy-octave-") as folder:
        path = os.path.join(folder, "noise.wav")
        if args.compare:
            seconds = args.seconds or 60
            write_noise(path, seconds)
            run = subprocess.run([args.compare, "--levels", path, str(args.fraction)],
                                 check=True, capture_output=True, text=True)
            theirs = np.array([[float(v) for v in line.split()[1:4]]
                               for line in run.stdout.splitlines() if line.strip()])
            bank, level, high, low = spectrum(path, seconds * RATE, args.fraction)
            n = len(theirs)
            mine = np.stack([level[:n], high[:n], low[:n]], axis=1)
            diff = np.abs(mine - theirs)
            print(f"1/{args.fraction} octave, {seconds} s, {n} bands: largest difference "
                  f"{diff[:, 0].max():.4f} dB (energy mean), {diff[:, 1].max():.4f} dB (maximum), "
                  f"{diff[:, 2].max():.4f} dB (minimum)")
            worst = int(np.argmax(diff.max(axis=1)))
            print(f"  worst band {bank.centres[worst]:.3f} Hz: SciPy {mine[worst]}, analyser {theirs[worst]}")
            return 0
        seconds = args.seconds or 3600
        write_noise(path, seconds)
        start = time.perf_counter()
        start_cpu = time.process_time()
        bank, level, high, low = spectrum(path, seconds * RATE, args.fraction)
        elapsed = time.perf_counter() - start
        cpu = time.process_time() - start_cpu
        if args.times:
            print(f"{seconds} {elapsed:.6f} {cpu:.6f}")
            return 0
        print(f"SciPy spectrum, 1/{args.fraction} octave, {seconds} s of 48 kHz 16-bit noise: "
              f"{elapsed:.2f} s ({seconds / elapsed:.0f}x real time), {bank.band_count} bands filtered")
    return 0


if __name__ == "__main__":
    sys.exit(main())
