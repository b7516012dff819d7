// The curve view's redraw path without a display, step for step as the view runs it on a
// 1600 x 900 client area: each shown channel gets its zoom operation and column rebuild, the
// curve picture is drawn (shared display of eight log slots; two bands of a stereo recording),
// the display copy is made for the overlay, and the picture is painted onto a window of the
// display (run under xvfb-run -s "-screen 0 1600x1000x24"; without a display the benchmarks
// that end in the window are skipped). Also the way from loaded channel records to the first
// picture.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <vector>

#include "BenchSupport.h"
#include "BenchWindow.h"
#include "curveview/NoiseViewData.h"
#include "curveview/NoiseZipData.h"
#include "curveview/ui/CurveViewRules.h"
#include "document/NoiseData.h"
#include "platform/canvas/Canvas.h"
#include "platform/sync/SideBySidePool.h"

using tarvex::canvas::Canvas;

namespace {

const BandRect kClient{0, 0, 1600, 900};

// The window the pictures go to, as the paint handler puts them there; null without a display.
benchsupport::BenchWindow* Screen() {
  static benchsupport::BenchWindow window(kClient.right, kClient.bottom);
  return window.Ok() ? &window : nullptr;
}
constexpr const char* kNoDisplay = "no display (run under xvfb-run -s \"-screen 0 1600x1000x24\")";

void ToWindow(const Canvas& picture) { Screen()->Paint(picture); }

// The display picture: the curves copied pixel for pixel into a kept canvas of their size,
// as the view makes it before drawing an overlay.
Canvas& DisplayCopy(const Canvas& picture) {
  static Canvas display(picture.Width(), picture.Height());
  display.CopyPixelsFrom(picture);
  return display;
}

// ---- 24-hour and week-long logs at 0.05 s, eight columns ------------------------------------

struct LogFixture {
  std::array<NoiseData, 8> slots;
  std::array<NoiseViewData, 8> views;
  // The view's own pool, which its redraw steps share their column builds out to.
  tarvex::sync::SideBySidePool pool{tarvex::sync::SideBySidePool::HelperThreads()};
  explicit LogFixture(int days) {
    const int n = days * 24 * 3600 * 20;
    for (int s = 0; s < 8; ++s) {
      NoiseDataCore t;
      t.m_modeWord = 1;
      t.m_paged = 1;
      t.m_bytesPerSample = 4;
      t.m_sampleCount = n;
      t.m_startTime = 1433116800;
      slots[s].InitFrom(t);
      slots[s].m_interval = 0.05f;
      float* block = reinterpret_cast<float*>(slots[s].m_store.GetBlock());
      for (int i = 0; i < n; ++i)
        block[i] = 45.0f + 2.0f * s + 20.0f * std::sin(i * 0.0007f + s) + float(i % 5);
    }
  }
};

// The log of `days` days (1 or 7), made once.
LogFixture& Log(int days = 1) {
  if (days == 7) {
    static LogFixture week(7);
    return week;
  }
  static LogFixture day(1);
  return day;
}

// The shared display of every present slot, as the view draws it.
void DrawLogPicture(std::array<NoiseViewData, 8>& views, Canvas& dc) {
  dc.Clear(0xFFFFFFFF);
  static const std::uint32_t kColours[8] = {0xFF4BF3A7u, 0x781E34E1u, 0x50FFFF66u, 0x28CC66FFu,
                                            0xFF4BF3A7u, 0x781E34E1u, 0x50FFFF66u, 0x28CC66FFu};
  CurveViewSettings s;
  int hi = -1000000, lo = 1000000;
  for (auto& v : views) {
    hi = std::max(hi, v.ValueMax());
    lo = std::min(lo, v.ValueMin());
  }
  NoiseViewData* first = nullptr;
  for (int i = 0; i < 8; ++i) {
    NoiseViewData& v = views[i];
    v.ShowSamplesAs(1);
    v.SetCurveColour(kColours[i]);
    if (!first) {
      const int keepHi = v.ValueMax(), keepLo = v.ValueMin();
      v.SetValueRange(lo, hi);
      v.DrawChannelBand(kClient, s, dc);
      v.SetValueRange(keepLo, keepHi);
      first = &v;
    } else {
      v.TakeBandLayout(*first);
      v.DrawFloatCurve(BandRect{7, 33, kClient.right - 47, kClient.bottom - 37}, s, dc);
    }
  }
}

std::vector<NoiseViewData*> AllSlots(LogFixture& f) {
  std::vector<NoiseViewData*> all;
  for (auto& v : f.views) all.push_back(&v);
  return all;
}

void OpenLog(LogFixture& f) {
  for (int i = 0; i < 8; ++i) {
    f.views[i].SetData(f.slots[i]);
    f.views[i].ShowAfresh();
  }
  NoiseViewData::FitLevelRanges(f.pool, AllSlots(f), kClient);
}

void BM_LogFirstPicture(benchmark::State& state) {
  auto& f = Log(static_cast<int>(state.range(0)));
  Canvas picture(kClient.right, kClient.bottom);
  if (!Screen()) return state.SkipWithError(kNoDisplay);
  for (auto _ : state) {
    OpenLog(f);
    DrawLogPicture(f.views, picture);
    Canvas& display = DisplayCopy(picture);
    f.views[0].DrawSelection(kClient, display);
    ToWindow(display);
  }
  state.SetLabel(state.range(0) == 7 ? "8 x 12,096,000 levels: display copies, columns, picture, window pixels"
                                     : "8 x 1,728,000 levels: display copies, columns, picture, window pixels");
}
BENCHMARK(BM_LogFirstPicture)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// The memory that a week's log takes once it is open: the slots' levels and the display
// copies made from them, held as the view holds them. Counters in MB: held (anonymous memory
// and memory files, each page once), pss (resident, a page mapped twice counted once), rss
// (resident, a page mapped twice counted twice), levels (the bytes of one set of the levels).
// Run alone (--benchmark_filter=BM_WeekLogHeld): the figures are the whole process's.
void BM_WeekLogHeld(benchmark::State& state) {
  auto& f = Log(7);
  for (auto _ : state) OpenLog(f);
  state.counters["held_MB"] = benchsupport::HeldMb();
  state.counters["pss_MB"] = benchsupport::PssMb();
  state.counters["rss_MB"] = benchsupport::RssMb();
  state.counters["levels_MB"] = 8.0 * f.slots[0].m_sampleCount * 4 / (1024.0 * 1024.0);
  state.SetLabel("8 x 12,096,000 levels and their display copies");
}
BENCHMARK(BM_WeekLogHeld)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One redraw step of all eight slots at a zoom depth (the number of zoom-ins from the whole
// log; 0 is the whole log): a zoom-in (5040) arriving at that depth from the one before, the
// whole log shown again (depth 0), or a scroll step (a press on the scroll strip beside the
// thumb), as the view's command and press handlers run it. Every iteration starts from the
// same window, so each depth is measured where it says.
struct ViewWindow {
  float cutLeft, cutRight, anchor;
  int plotWidth;
};

ViewWindow WindowOf(const NoiseViewData& v) { return {v.CutLeft(), v.CutRight(), v.DragAnchor(), v.ZoomScale()}; }

void SetWindowOf(NoiseViewData& v, const ViewWindow& w) {
  v.SetZoomCuts(w.cutLeft, w.cutRight);
  v.SetDragAnchor(w.anchor);
  v.ShowWindow(v.CutLeft(), v.CutRight(), w.plotWidth);
}

void BM_LogZoomOrScrollStep(benchmark::State& state) {
  auto& f = Log(static_cast<int>(state.range(2)));
  OpenLog(f);
  const int depth = static_cast<int>(state.range(0));
  const bool scroll = state.range(1) != 0;
  // A zoom step starts one zoom-in short of its depth; a scroll step at its depth.
  const int start = scroll || depth == 0 ? depth : depth - 1;
  for (int k = 0; k < start; ++k)
    for (auto& v : f.views) v.ZoomX(kClient, 1);
  std::array<ViewWindow, 8> before;
  for (int i = 0; i < 8; ++i) before[i] = WindowOf(f.views[i]);
  Canvas picture(kClient.right, kClient.bottom);
  if (!Screen()) return state.SkipWithError(kNoDisplay);
  bool right = true;
  std::int64_t shown = 0;
  // Where a step's time goes: column rebuild, curve picture, display copy and window.
  using Clock = std::chrono::steady_clock;
  Clock::duration columnsTime{}, pictureTime{}, windowTime{};
  int steps = 0;
  for (auto _ : state) {
    for (int i = 0; i < 8; ++i) {
      NoiseViewData& v = f.views[i];
      SetWindowOf(v, before[i]);
      if (scroll) {
        // The strip beside the thumb pages one window left or right.
        v.PlotMouseDown(kClient, right ? kClient.right - 48 : 8, 10);
      } else {
        v.ZoomX(kClient, depth == 0 ? 0 : 1);
      }
    }
    // The slots' columns are rebuilt side by side, as the view does.
    const Clock::time_point t0 = Clock::now();
    NoiseViewData::BuildColumnDataOf(f.pool, AllSlots(f), kClient, 1);
    const Clock::time_point t1 = Clock::now();
    right = !right;
    DrawLogPicture(f.views, picture);
    const Clock::time_point t2 = Clock::now();
    // The display copy is made only when something is drawn over the curves.
    if (f.views[0].HasSelectionOverlay()) {
      Canvas& display = DisplayCopy(picture);
      f.views[0].DrawSelection(kClient, display);
      ToWindow(display);
    } else {
      ToWindow(picture);
    }
    const Clock::time_point t3 = Clock::now();
    columnsTime += t1 - t0;
    pictureTime += t2 - t1;
    windowTime += t3 - t2;
    ++steps;
  }
  auto ms = [steps](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / std::max(steps, 1); };
  state.counters["columns_ms"] = ms(columnsTime);
  state.counters["picture_ms"] = ms(pictureTime);
  state.counters["window_ms"] = ms(windowTime);
  int visible = 0;
  f.views[0].GetVisibleSampleCount(kClient, visible);
  shown = visible;
  state.counters["visible_rows"] = static_cast<double>(shown);
  state.SetLabel(std::string(state.range(2) == 7 ? "week, " : "day, ") +
                 (scroll ? "scroll" : depth == 0 ? "whole log" : "zoom") + " at depth " + std::to_string(depth));
}
// Args: depth, scroll (1) or zoom (0), days of log.
BENCHMARK(BM_LogZoomOrScrollStep)
    ->Args({0, 0, 1})->Args({1, 0, 1})->Args({5, 0, 1})->Args({10, 0, 1})->Args({20, 0, 1})->Args({30, 0, 1})
    ->Args({35, 0, 1})->Args({40, 0, 1})->Args({45, 0, 1})->Args({0, 1, 1})->Args({10, 1, 1})->Args({40, 1, 1})
    ->Args({0, 0, 7})->Args({1, 0, 7})->Args({3, 0, 7})->Args({5, 0, 7})->Args({10, 0, 7})->Args({20, 0, 7})
    ->Args({30, 0, 7})->Args({40, 0, 7})->Args({50, 0, 7})->Args({0, 1, 7})->Args({10, 1, 7})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The column rebuild alone of the fully zoomed-out log: the slots one after the other (arg 0)
// or side by side as the view does (arg 1).
void BM_LogColumnsRebuild(benchmark::State& state) {
  auto& f = Log();
  OpenLog(f);
  for (auto _ : state) {
    if (state.range(0) == 1) {
      NoiseViewData::BuildColumnDataOf(f.pool, AllSlots(f), kClient, 1);
    } else {
      for (auto& v : f.views) v.BuildColumnData(kClient, 1);
    }
  }
  state.SetLabel(state.range(0) == 1 ? "side by side" : "one after the other");
}
BENCHMARK(BM_LogColumnsRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- 1-hour 48 kHz 16-bit stereo recording ---------------------------------------------------

struct WaveFixture {
  benchsupport::TempFolder dir{"tarvex-bench-curveui-"};
  std::string path;
  std::int64_t frames = std::int64_t(3600) * 48000;
  NoiseData left, right;
  NoiseViewData viewLeft, viewRight;
  NoiseZipData zipLeft, zipRight;
  tarvex::sync::SideBySidePool pool{tarvex::sync::SideBySidePool::HelperThreads()};
  WaveFixture() {
    path = (dir.path() / "hour.wav").string();
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    std::vector<std::int16_t> buf(2 * 48000);
    std::uint32_t seed = 7;
    std::vector<unsigned char> header(44, 0);
    if (::write(fd, header.data(), 44) != 44) std::abort();
    for (std::int64_t s = 0; s < frames / 48000; ++s) {
      for (auto& x : buf) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<std::int16_t>(seed >> 18);
      }
      if (::write(fd, buf.data(), buf.size() * 2) != static_cast<ssize_t>(buf.size() * 2)) std::abort();
    }
    ::close(fd);
    NoiseDataCore t;
    t.m_formatTag = kWaveFormatPcm;
    t.m_paged = 1;
    t.m_bytesPerSample = 2;
    t.m_sampleRate = 48000;
    t.m_sampleCount = static_cast<int>(frames);
    left.InitPagedFrom(t, path, 44, 2, 0);
    right.InitPagedFrom(t, path, 44, 2, 1);
  }
};

WaveFixture& Wave() {
  static WaveFixture f;
  return f;
}

void DrawWavePicture(WaveFixture& f, Canvas& dc) {
  dc.Clear(0xFFFFFFFF);
  CurveViewSettings s;
  const int h = kClient.Height();
  f.viewLeft.ShowSamplesAs(0);
  f.viewRight.ShowSamplesAs(0);
  f.viewLeft.DrawBandBackground(kClient, dc);
  f.viewLeft.DrawCaptionedPlot(BandRect{0, 30, kClient.right, 30 + (h - 65) / 2}, s, dc);
  f.viewRight.DrawCaptionedPlot(BandRect{0, 30 + (h - 65) / 2, kClient.right, 30 + (2 * h - 130) / 2}, s, dc);
  f.viewLeft.DrawChannelBandOverlay(kClient, s, dc);
}

// The view's way to the first picture: display copies, then columns from part of the
// samples while the overviews are left to workers (background != null), or the overviews
// built first (background null, the way before first pictures).
void OpenWave(WaveFixture& f, BackgroundOverviews* background) {
  for (auto [view, record, zip, channel] :
       {std::tuple{&f.viewLeft, &f.left, &f.zipLeft, 0}, std::tuple{&f.viewRight, &f.right, &f.zipRight, 1}}) {
    view->SetData(*record);
    view->SetOverviewPending(false);
    view->ShowWindow(0, 0, 0);
    {
      int lo = 0;
      int hi = 0;
      WaveValueRange(2, lo, hi);
      view->SetValueRange(lo, hi);
    }
    view->ResizePlot(kClient);
    zip->Close();
    if (view->StoreCount() >= NoiseViewData::kOverviewVisibleSamples) {
      if (background && background->Add(channel, *view, kClient, f.path, channel)) {
        view->SetOverviewPending(true);
      } else {
        view->BuildOverview(kClient, *zip, f.path, channel);
      }
    } else {
      view->BuildColumnData(kClient, 0);
    }
  }
  for (NoiseViewData* v : {&f.viewLeft, &f.viewRight})
    if (v->OverviewPending()) v->BuildCoarseColumns(kClient, f.pool);
}

void BM_WaveFirstPicture(benchmark::State& state) {
  auto& f = Wave();
  Canvas picture(kClient.right, kClient.bottom);
  if (!Screen()) return state.SkipWithError(kNoDisplay);
  for (auto _ : state) {
    BackgroundOverviews background;
    OpenWave(f, &background);
    DrawWavePicture(f, picture);
    ToWindow(DisplayCopy(picture));
    state.PauseTiming();
    background.Clear();
    state.ResumeTiming();
  }
  state.SetLabel("2 x 172,800,000 samples: display copies, columns from part of the samples, picture, window pixels");
}
BENCHMARK(BM_WaveFirstPicture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The display copies alone (the first step of the way above).
void BM_WaveDisplayCopies(benchmark::State& state) {
  auto& f = Wave();
  for (auto _ : state) {
    f.viewLeft.SetData(f.left);
    f.viewRight.SetData(f.right);
  }
  state.SetLabel("2 x 172,800,000 samples");
}
BENCHMARK(BM_WaveDisplayCopies)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The first picture once the display copies exist: columns from part of the samples of both
// channels (arg 1), or both overviews built first as before (arg 0); then the picture and the
// window pixels.
void BM_WavePictureAfterCopies(benchmark::State& state) {
  auto& f = Wave();
  OpenWave(f, nullptr);
  Canvas picture(kClient.right, kClient.bottom);
  if (!Screen()) return state.SkipWithError(kNoDisplay);
  for (auto _ : state) {
    if (state.range(0) == 1) {
      for (NoiseViewData* v : {&f.viewLeft, &f.viewRight}) v->BuildCoarseColumns(kClient, f.pool);
    } else {
      for (auto [view, zip, channel] : {std::tuple{&f.viewLeft, &f.zipLeft, 0}, std::tuple{&f.viewRight, &f.zipRight, 1}})
        view->BuildOverview(kClient, *zip, f.path, channel);
    }
    DrawWavePicture(f, picture);
    ToWindow(DisplayCopy(picture));
  }
  state.SetLabel(state.range(0) == 1 ? "columns from part of the samples" : "overviews first");
}
BENCHMARK(BM_WavePictureAfterCopies)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the first picture to the exact one: the workers' overviews, taken over, and the picture
// drawn again.
void BM_WaveBackgroundOverview(benchmark::State& state) {
  auto& f = Wave();
  Canvas picture(kClient.right, kClient.bottom);
  if (!Screen()) return state.SkipWithError(kNoDisplay);
  for (auto _ : state) {
    state.PauseTiming();
    BackgroundOverviews background;
    OpenWave(f, &background);
    state.ResumeTiming();
    std::promise<void> ended;
    background.Start([&ended] { ended.set_value(); });
    ended.get_future().wait();
    for (auto [view, zip, channel] : {std::tuple{&f.viewLeft, &f.zipLeft, 0}, std::tuple{&f.viewRight, &f.zipRight, 1}}) {
      BandRect made;
      ColumnSet<std::int32_t> columns;
      if (!background.Take(channel, *zip, columns, made)) state.SkipWithError("overview not complete");
      view->TakeOverviewColumns(std::move(columns), PlotWidthOf(made));
      view->SetOverviewPending(false);
    }
    DrawWavePicture(f, picture);
    ToWindow(DisplayCopy(picture));
  }
  state.SetLabel("2 x 172,800,000 samples in parts on up to one worker per core, then the picture again");
}
BENCHMARK(BM_WaveBackgroundOverview)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The way before first pictures: both overviews built, then the picture.
void BM_WaveOverviewBeforePicture(benchmark::State& state) {
  auto& f = Wave();
  Canvas picture(kClient.right, kClient.bottom);
  if (!Screen()) return state.SkipWithError(kNoDisplay);
  for (auto _ : state) {
    OpenWave(f, nullptr);
    DrawWavePicture(f, picture);
    ToWindow(DisplayCopy(picture));
  }
  state.SetLabel("2 x 172,800,000 samples: display copies, overviews, picture, window pixels");
}
BENCHMARK(BM_WaveOverviewBeforePicture)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// One redraw step of the recording at a zoom depth (the number of zoom-ins from the whole
// recording): a zoom-in arriving at that depth from the one before, the whole recording shown
// again (depth 0), or a scroll step at that depth, each iteration from the same window.
void BM_WaveZoomOrScrollStep(benchmark::State& state) {
  auto& f = Wave();
  static bool opened = false;
  if (!opened) {
    OpenWave(f, nullptr);
    opened = true;
  }
  const int depth = static_cast<int>(state.range(0));
  const bool scroll = state.range(1) != 0;
  const int start = scroll || depth == 0 ? depth : depth - 1;
  std::array<ViewWindow, 2> before;
  for (int c = 0; c < 2; ++c) {
    NoiseViewData& v = c == 0 ? f.viewLeft : f.viewRight;
    v.ShowWindow(0, 0, 0);
    for (int k = 0; k < start; ++k) v.ZoomX(kClient, 1);
    before[c] = WindowOf(v);
  }
  Canvas picture(kClient.right, kClient.bottom);
  if (!Screen()) return state.SkipWithError(kNoDisplay);
  bool right = true;
  for (auto _ : state) {
    int c = 0;
    for (auto [v, zip] : {std::pair{&f.viewLeft, &f.zipLeft}, std::pair{&f.viewRight, &f.zipRight}}) {
      SetWindowOf(*v, before[c++]);
      if (scroll) {
        v->PlotMouseDown(kClient, right ? kClient.right - 48 : 8, 10);
      } else {
        v->ZoomX(kClient, depth == 0 ? 0 : 1);
      }
      v->BuildWaveColumns(kClient, zip, f.pool);
    }
    right = !right;
    DrawWavePicture(f, picture);
    ToWindow(DisplayCopy(picture));
  }
  int visible = 0;
  f.viewLeft.GetVisibleSampleCount(kClient, visible);
  state.counters["visible_samples"] = static_cast<double>(visible);
  state.SetLabel(std::string(scroll ? "scroll" : depth == 0 ? "whole recording" : "zoom") +
                 " at depth " + std::to_string(depth));
}
BENCHMARK(BM_WaveZoomOrScrollStep)
    ->Args({0, 0})->Args({20, 0})->Args({21, 0})->Args({20, 1})->Args({60, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
