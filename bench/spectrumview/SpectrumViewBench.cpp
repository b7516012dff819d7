// The spectrum view's waterfall on a 1600 x 900 client area: the first picture of a 1/3-octave
// waterfall of 10 minutes, 1 hour and 7 hours (blocks of 100 ms), drawn on
// the spot and as the view has it drawn (by its worker, with the longest step of its UI
// thread), and the mouse move over it as the view runs it: the read-out for the pointer, the
// picture the window shows, and that picture painted onto a window of the display (run under
// xvfb-run -s "-screen 0 1600x1000x24"; without a display those benchmarks are skipped).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "BenchWindow.h"
#include "platform/canvas/Canvas.h"
#include "resultviews/SpectrumPicture.h"
#include "resultviews/WaterfallWorker.h"

using tarvex::canvas::Canvas;

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;

// A waterfall of `minutes` of 100 ms blocks over the 31 bands 20 Hz .. 20 kHz.
OctResult Waterfall(int minutes) {
  static const char* kNames[] = {"20",   "25",   "31.5", "40",   "50",    "63",    "80",   "100",
                                 "125",  "160",  "200",  "250",  "315",   "400",   "500",  "630",
                                 "800",  "1000", "1250", "1600", "2000",  "2500",  "3150", "4000",
                                 "5000", "6300", "8000", "10000", "12500", "16000", "20000"};
  OctResult r;
  r.kind = 3;
  r.fraction = 3;
  r.intervalMs = 100;
  r.startSeconds = 1709604065;
  r.endSeconds = r.startSeconds + minutes * 60;
  r.entryTimes = OctEntryTimes::Even(r.startSeconds, 0.0, 0.1);
  r.fileName = "rec01.wav";
  for (const char* n : kNames) r.bandNames.push_back(n);
  r.rowWidth = static_cast<int>(r.bandNames.size());
  r.rowCount = minutes * 600;
  std::vector<float> levels;
  levels.reserve(std::size_t(r.rowCount) * std::size_t(r.rowWidth));
  for (int b = 0; b < r.rowCount; ++b)
    for (int i = 0; i < r.rowWidth; ++i)
      levels.push_back(55.0f + 15.0f * std::sin(b * 0.01f + i * 0.4f) + float((b * 7 + i) % 5));
  r.rows = std::make_shared<const std::vector<float>>(std::move(levels));
  r.levels.assign(std::size_t(r.rowCount), 0.0f);
  return r;
}

spectrum::SpectrumState Received(int minutes) {
  spectrum::SpectrumState s;
  s.ResetWaterfall(kWidth, kHeight);
  s.Receive(Waterfall(minutes), "/nonexistent/init.ini");
  return s;
}

// The window the view paints its picture onto; null without a display.
benchsupport::BenchWindow* Screen() {
  static benchsupport::BenchWindow window(kWidth, kHeight);
  return window.Ok() ? &window : nullptr;
}
constexpr const char* kNoDisplay = "no display (run under xvfb-run -s \"-screen 0 1600x1000x24\")";

void ToWindow(const Canvas& picture, std::vector<std::uint8_t>& rgb) {
  Screen()->Paint(picture);
  rgb.assign(1, 0);
}

void BM_WaterfallFirstPicture(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  spectrum::SpectrumState s = Received(minutes);
  if (!Screen()) return state.SkipWithError(kNoDisplay);
  std::vector<std::uint8_t> rgb;
  for (auto _ : state) {
    s.InvalidateWaterfall();  // as for a new size: the picture is drawn anew
    ToWindow(s.Draw(kWidth, kHeight), rgb);
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(BM_WaterfallFirstPicture)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows alone of the 1-hour waterfall: found pixel by pixel as the view draws them (arg 0),
// or every row stroked and filled (arg 1, the drawing they are compared with).
void BM_WaterfallRows(benchmark::State& state) {
  spectrum::SpectrumState s = Received(60);
  s.ResetWaterfall(kWidth, kHeight);
  const spectrum::WaterfallLayout g = s.Waterfall();
  OctResult r = Waterfall(60);
  const int pixelsPer10dB = (g.backFloor - g.top) / 12;
  for (auto _ : state) {
    Canvas image(kWidth, kHeight, 0xFFFFFFFFu);
    if (state.range(0) == 0) {
      spectrum::RasterWaterfallRows(image, g, *r.rows, 0, pixelsPer10dB);
    } else {
      spectrum::StrokeWaterfallRows(image, g, *r.rows, 0, pixelsPer10dB);
    }
    benchmark::DoNotOptimize(image.Data());
  }
  state.SetLabel(state.range(0) == 0 ? "pixel by pixel" : "every row stroked and filled");
}
BENCHMARK(BM_WaterfallRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The pointer sweeps over the plot: every move lands on a new row and band.
void BM_WaterfallMouseMove(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  spectrum::SpectrumState s = Received(minutes);
  if (!Screen()) return state.SkipWithError(kNoDisplay);
  std::vector<std::uint8_t> rgb;
  ToWindow(s.Draw(kWidth, kHeight), rgb);
  int step = 0;
  for (auto _ : state) {
    const int x = 200 + (step * 37) % 1100;
    const int y = 100 + (step * 23) % 700;
    ++step;
    s.WaterfallReadout(x, y);
    ToWindow(s.Draw(kWidth, kHeight), rgb);
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(BM_WaterfallMouseMove)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);

// The view's way to the first picture and through a resize, step for step as its UI thread
// runs them, with the rows drawn by the worker: the result received (copied), the paint that
// hands the job over, each size event of a drag over ten sizes with its paint, and the
// picture taken when the worker's message arrives (kept, composed and painted). Each step is
// what the UI thread does between two events: the longest of them is the longest time the
// window does not answer. Counters: first_picture_ms (result received to the picture shown),
// resize_picture_ms (last size of the drag to its picture shown), longest_ui_step_ms.
void BM_WaterfallViewSteps(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int minutes = static_cast<int>(state.range(0));
  const OctResult result = Waterfall(minutes);
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::pair<std::uint64_t, Canvas>> posted;  // the view's message queue
  spectrum::WaterfallWorker worker([&](std::uint64_t generation, Canvas picture) {
    std::lock_guard<std::mutex> lock(mutex);
    posted.emplace_back(generation, std::move(picture));
    arrived.notify_all();
  });
  if (!Screen()) return state.SkipWithError(kNoDisplay);
  std::vector<std::uint8_t> rgb;
  double longest = 0.0, firstPicture = 0.0, resizePicture = 0.0;
  auto uiStep = [&](auto&& step) {
    const Clock::time_point t0 = Clock::now();
    step();
    longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  };
  for (auto _ : state) {
    spectrum::SpectrumState s;
    int w = kWidth, h = kHeight;
    // Waits (off the UI thread's clock: the window answers meanwhile) for the picture of the
    // current size and shows it.
    auto showWhenDrawn = [&] {
      for (;;) {
        std::pair<std::uint64_t, Canvas> message{0, Canvas(0, 0)};
        {
          std::unique_lock<std::mutex> lock(mutex);
          arrived.wait(lock, [&] { return !posted.empty(); });
          message = std::move(posted.front());
          posted.pop_front();
        }
        bool shown = false;
        uiStep([&] {
          if (!s.TakeWaterfallImage(message.first, std::move(message.second))) return;
          ToWindow(s.Draw(w, h), rgb);
          shown = true;
        });
        if (shown) return;
      }
    };
    const Clock::time_point opened = Clock::now();
    uiStep([&] {
      s.ResetWaterfall(w, h);
      s.Receive(result, "/nonexistent/init.ini");
    });
    uiStep([&] { worker.Draw(s.MakeWaterfallJob()); });
    showWhenDrawn();
    firstPicture = std::chrono::duration<double, std::milli>(Clock::now() - opened).count();
    // A drag over ten sizes: each size event keeps the last picture and paints it; the paint
    // hands the new size's job over (replacing the one being drawn).
    for (int step = 1; step <= 10; ++step) {
      w = kWidth - 30 * step;
      h = kHeight - 20 * step;
      uiStep([&] {
        s.ResetWaterfall(w, h);
        worker.Draw(s.MakeWaterfallJob());
      });
    }
    const Clock::time_point settled = Clock::now();
    showWhenDrawn();
    resizePicture = std::chrono::duration<double, std::milli>(Clock::now() - settled).count();
  }
  state.counters["first_picture_ms"] = firstPicture;
  state.counters["resize_picture_ms"] = resizePicture;
  state.counters["longest_ui_step_ms"] = longest;
}
BENCHMARK(BM_WaterfallViewSteps)->Arg(10)->Arg(60)->Arg(420)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
