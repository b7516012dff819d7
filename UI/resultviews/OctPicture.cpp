/*
 * Draws the band levels of a measurement, either one sample as bars or an event's samples as
 * spectra receding to the upper right. MakeLayout sizes the picture, Draw chooses Axis2D or Axis3D
 * by the keys and returns the axis it used, and DrawReadout needs that same axis, layout and keys,
 * because it turns the pointer back into a band and sample by inverting Draw's placement formulas.
 * SliceCount and SliceSample are shared by both, so the slice under the pointer is the slice that
 * was drawn. Samples are fetched through SampleAt, which throws for an index outside the sample
 * array.
 */
#include "resultviews/OctPicture.h"

#include <algorithm>
#include <stdexcept>

#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"
#include "resultviews/ResultText.h"

using resultviews::Fmt;
namespace cv = tarvex::canvas;

namespace octview {

namespace {

CDateObject SampleAt(const CTarvexDoc& doc, int index) {
  if (index < 0 || index >= doc.GetSampleCount())
    throw std::invalid_argument("sample index outside the sample array");
  return doc.Samples().Row(std::size_t(index));
}

// Bands count from 0 here while the record holds band 0 in column 1; the shift is made in this one
// place.
float Band(const CDateObject& d, int band) { return d.m_value[band + 1]; }

int BandCount(const CTarvexDoc& doc) {
  return std::clamp(doc.BandCount(), 0, CDateObject::kMaxValueColumns);
}

const cv::Font& SmallFont() {
  static const cv::Font f = cv::Font::Points("Arial", 8);
  return f;
}

void Arrow(cv::Canvas& c, const cv::Pen& pen, int x, int y) {
  c.DrawLine(pen, x, y, x - 2, y + 4);
  c.DrawLine(pen, x, y, x + 2, y + 4);
}

void BandLabels(cv::Canvas& c, const CTarvexDoc& doc, const Layout& lay, int stepX) {
  int bands = BandCount(doc);
  if (stepX <= 0 || bands == 0) return;
  // Labels every stride-th band so that the widest expected label fits. A text 40 pixels wide with
  // 15 pixels per band gives 40 / 15 + 1 = 3, so labels stand 45 pixels apart.
  int stride = cv::Canvas::MeasureText("88k8Hz", SmallFont()).width / stepX + 1;
  for (int j = 0; j * stride < bands; ++j)
    c.DrawText(ShownLabel(doc.GetColumnName(j * stride)), SmallFont(), 0xFF000000,
               cv::Point{lay.L + j * stride * stepX, lay.B()});
}

}  // namespace

Layout MakeLayout(int cw, int ch) {
  Layout l;
  // A client area below 580 by 300 still gets a picture of that size, so W and H stay positive:
  // 400 by 200 yields W = 535 and H = 250.
  l.width = std::max(cw, 580);
  l.height = std::max(ch, 300);
  l.W = l.width - 45;
  l.H = l.height - 50;
  return l;
}

Axis Axis2D(const CTarvexDoc& doc, int sample, const Layout& lay) {
  const CDateObject& d = SampleAt(doc, sample);
  // M starts at 0, so the axis top is never below 20. With no bands the start values remain and
  // the step count below is held at 1, which keeps the division for the scale valid.
  int m = 1000, M = 0;
  for (int i = 0; i < BandCount(doc); ++i) {
    m = std::min(m, int(Band(d, i)));
    M = std::max(M, int(Band(d, i)));
  }
  Axis a;
  // Levels from 43 to 78 give bottom 30 and top 90, hence 6 steps; with H = 250 the scale is 41
  // pixels per 10 dB.
  a.bottom = m / 10 * 10 - 10;
  a.top = M / 10 * 10 + 20;
  a.steps = std::max((a.top - a.bottom) / 10, 1);
  a.scale = lay.H / a.steps;
  return a;
}

Axis Axis3D(const CTarvexDoc& doc, int event, const Layout& lay) {
  const CEventObject& e = doc.Events().at(std::size_t(event));
  Axis a;
  a.top = (int(e.m_detectMax) / 10 + 2) * 10;
  a.bottom = int(e.m_lowestBand) / 10 * 10 - 10;
  a.steps = std::max((a.top - a.bottom) / 10, 1);
  // Only the upper half of the plot height carries levels, because the receding slices climb
  // through the other half. With H = 250 and 6 steps that is 125 / 6 = 20 pixels per 10 dB.
  a.scale = (lay.B() - lay.H / 2 - lay.T) / a.steps;
  return a;
}

Slices SliceCount(int start, int end, int q) {
  int d = std::max(end - start, 0);
  if (q < 1) q = 1;
  // A short event gets one slice per sample. Otherwise the depth limits the count: d = 200 and q =
  // 62 give 63 slices with step 3.
  if (d <= q) return {d + 1, 1};
  return {q + 1, d / q};
}

int SliceSample(int start, int end, const Slices& s, int k) {
  // The last slice is pinned to the end because the step is rounded down: with d = 200 and step 3,
  // slice 61 shows sample 183 after the start and slice 62 shows sample 200.
  return k == s.count - 1 ? end : std::min(start + k * s.step, end);
}

std::string ShownLabel(const std::string& label) {
  std::string out = label;
  for (std::size_t p; (p = out.find("W_")) != std::string::npos;) out.replace(p, 2, "L");
  return out;
}

std::string Caption(const CTarvexDoc& doc, const Keys& k) {
  // The event key wins over the sample key, and events are shown counting from 1 while the sample
  // index is shown as it is.
  if (k.event != -1)
    return doc.GetTitle() + Fmt("-%s%d%s", LoadStr(5090).c_str(), k.event + 1, LoadStr(5099).c_str());
  if (k.sample != -1) return doc.GetTitle() + Fmt("-%d%s", k.sample, LoadStr(5098).c_str());
  return doc.GetTitle();
}

std::string CopyData(const CTarvexDoc& doc, const Keys& k) {
  if (k.event == -1 && k.sample == -1) return std::string();
  std::string out = "Time\t";
  for (int i = 0; i < BandCount(doc); ++i) out += doc.GetColumnName(i) + "\t";
  out += "\r\n";
  auto line = [&](int s) {
    const CDateObject& d = SampleAt(doc, s);
    out += std::string(d.m_timeLabel) + "\t";
    for (int i = 0; i < BandCount(doc); ++i) out += Fmt("%2.1f\t", Band(d, i));
    out += "\r\n";
  };
  if (k.event != -1) {
    const CEventObject& e = doc.Events().at(std::size_t(k.event));
    for (int s = e.m_start; s <= e.m_end; ++s) line(s);
  } else {
    line(k.sample);
  }
  return out;
}

Axis Draw(cv::Canvas& c, const CTarvexDoc& doc, const Keys& k, const Layout& lay, bool grid) {
  c.Clear(0xFFFFFFFF);
  Axis a;
  // The axis returned from these early exits is the default one with 0 steps.
  if (k.event != -1 && k.event >= int(doc.Events().size())) return a;
  if (k.event == -1 && k.sample == -1) return a;
  const int L = lay.L, T = lay.T, R = lay.R(), B = lay.B(), H = lay.H;
  const int bands = BandCount(doc);
  const cv::Pen blue{kBlue, 1};
  const cv::Pen dotted{kBlue, 1, cv::PenStyle::Dot};
  const cv::Pen pink{kPink, 1};
  if (k.event == -1) {
    a = Axis2D(doc, k.sample, lay);
    const CDateObject& d = SampleAt(doc, k.sample);
    int w = bands > 0 ? (R - L - 10) / bands : 0;
    for (int i = 0; i < bands && w > 0; ++i) {
      // With bottom 30 and scale 41, a level of 75 rises int(45 * 41 / 10) = 184 pixels above B.
      // Levels at or below the axis bottom get no bar.
      int y = B - int((Band(d, i) - float(a.bottom)) * float(a.scale) / 10.f);
      std::string label = doc.GetColumnName(i);
      // A column name that starts with a digit is taken as a frequency band and drawn pink; other
      // columns are blue.
      bool frequency = !label.empty() && std::isdigit(static_cast<unsigned char>(label[0]));
      if (y < B) c.FillRectangle(frequency ? kPink : kBlue, {L + i * w, y, L + i * w + w - 1, B});
    }
    c.DrawLine(blue, L, B, L, T);
    c.DrawLine(blue, L, B, R, B);
    Arrow(c, blue, L, T);
    c.DrawLine(blue, R, B, R - 4, B - 2);
    c.DrawLine(blue, R, B, R - 4, B + 2);
    for (int s = 1; s <= a.steps; ++s) {
      int y = B - s * a.scale;
      c.DrawLine(dotted, L, y, R, y);
      c.DrawText(Fmt("%d", a.bottom + 10 * s), SmallFont(), 0xFF000000, cv::Point{L - 20, y});
    }
    BandLabels(c, doc, lay, w);
    return a;
  }
  const CEventObject& e = doc.Events()[std::size_t(k.event)];
  a = Axis3D(doc, k.event, lay);
  const int q = H / 4;
  Slices sl = SliceCount(e.m_start, e.m_end, q);
  int x = bands > 0 ? (R - q - L - 10) / bands : 0;
  // Slices go from the back to the front, so the white fill of a nearer slice hides what lies
  // behind it. Slice s is moved s pixels right and 2 * s up, which takes the deepest one to the
  // back of the box.
  for (int s = sl.count - 1; s >= 0 && bands > 0; --s) {
    const CDateObject& d = SampleAt(doc, SliceSample(e.m_start, e.m_end, sl, s));
    std::vector<cv::Point> pts;
    for (int i = 0; i < bands; ++i)
      pts.push_back({L + s + i * x, B - int((Band(d, i) - float(a.bottom)) * float(a.scale) / 10.f) - 2 * s});
    std::vector<cv::Point> outline = pts;
    outline.push_back({L + s + (bands - 1) * x, B - 2 * s - 1});
    outline.push_back({L + s, B - 2 * s - 1});
    c.FillPolygon(0xFFFFFFFF, outline);
    // Adds the right baseline point only, so the stroked line drops at the last band without a
    // baseline being drawn.
    pts.push_back(outline[std::size_t(bands)]);
    c.DrawLines(pink, pts);
  }
  const int mid = B - H / 2;
  c.DrawLine(blue, L, B, R - q, B);
  c.DrawLine(blue, L, B, L, mid);
  c.DrawLine(blue, L, mid, L + q, T);
  c.DrawLine(blue, L, B, L + q, B - H / 2);
  c.DrawLine(blue, R, B - H / 2, R - q, B);
  c.DrawLine(blue, L + q, B - H / 2, L + q, T);
  c.DrawLine(blue, L + q, B - H / 2, R, B - H / 2);
  c.DrawLine(blue, L + q, T, R, T);
  c.DrawLine(blue, R, B - H / 2, R, T);
  Arrow(c, blue, L, mid);
  Arrow(c, blue, L + q, T);
  Arrow(c, blue, R, T);
  for (int s = 1; s <= a.steps; ++s) {
    int y = B - s * a.scale;
    if (grid) {
      c.DrawLine(dotted, L, y, L + q, B - H / 2 - s * a.scale);
      c.DrawLine(dotted, L + q, B - H / 2 - s * a.scale, R, B - H / 2 - s * a.scale);
    }
    c.DrawText(Fmt("%d", a.bottom + 10 * s), SmallFont(), 0xFF000000, cv::Point{L - 20, y});
  }
  BandLabels(c, doc, lay, x);
  const CDateObject& first = SampleAt(doc, e.m_start);
  const CDateObject& last = SampleAt(doc, e.m_end);
  // The hundredths difference may be negative: from 10 s 95 to 12 s 05 it is 2 - 0.90 = 1.1 s.
  float seconds = float(last.m_time - first.m_time) + float(last.m_hundredths - first.m_hundredths) / 100.f;
  c.DrawText("0", SmallFont(), 0xFF000000, cv::Point{R - q, B});
  c.DrawText(Fmt("%2.1f", seconds), SmallFont(), 0xFF000000, cv::Point{R, B - H / 2});
  return a;
}

bool DrawReadout(cv::Canvas& o, const CTarvexDoc& doc, const Keys& k, const Layout& lay,
                 const Axis& a, int x, int y) {
  const int bands = BandCount(doc);
  const int L = lay.L, T = lay.T, R = lay.R(), B = lay.B(), H = lay.H;
  if (bands == 0 || (k.event == -1 && k.sample == -1)) return false;
  if (x < L || x > L + bands * ((lay.W - 10) / bands) || y < T || y > B) return false;
  o.Clear(0x00000000);
  const cv::Pen line{kReadoutLine, 1};
  const cv::Font big = cv::Font::Points("宋体", 14);
  const cv::Font mid = cv::Font::Points("宋体", 10);
  int band = 0, sample = 0;
  float level = 0;
  if (k.event == -1) {
    int w = (R - L - 10) / bands;
    if (w <= 0) return false;
    // The hit test includes the right edge of the last bar, where the division yields the band
    // count, hence the limit.
    band = std::min((x - L) / w, bands - 1);
    sample = k.sample;
    level = Band(SampleAt(doc, sample), band);
    int top = B - int((level - float(a.bottom)) * float(a.scale) / 10.f);
    o.DrawLine(line, x, T, x, B);
    o.DrawLine(line, L, top, R, top);
  } else {
    if (k.event >= int(doc.Events().size())) return false;
    const CEventObject& e = doc.Events()[std::size_t(k.event)];
    const int q = H / 4;
    Slices sl = SliceCount(e.m_start, e.m_end, q);
    // Inverts the 2 pixels of rise per slice: 40 pixels above B is slice 20. The slice's shift to
    // the right is then taken off x before the band is found.
    int t = (B - y) / 2;
    int stepX = (R - q - L - 10) / bands;
    if (t < 0 || t >= sl.count || stepX <= 0) return false;
    band = (x - t - L) / stepX;
    if (band < 0 || band >= bands) return false;
    sample = SliceSample(e.m_start, e.m_end, sl, t);
    level = Band(SampleAt(doc, sample), band);
    int bx = L + t + band * stepX;
    // Repeats the point formula of Draw so that the circle sits on the drawn spectrum; the two
    // must change together.
    int by = B - int((level - float(a.bottom)) * float(a.scale) / 10.f) - 2 * t;
    o.DrawLine(line, L + band * stepX, B, L + band * stepX + q, B - H / 2);
    o.DrawLine(line, bx, y, bx, by);
    o.DrawEllipse(cv::Pen{0xFF000000, 1}, {bx - 4, by - 4, bx + 4, by + 4});
    o.DrawLine(line, L + t, y, R - q + t, y);
    float since = float(SampleAt(doc, sample).m_time - SampleAt(doc, e.m_start).m_time) +
                  float(SampleAt(doc, sample).m_hundredths - SampleAt(doc, e.m_start).m_hundredths) / 100.f;
    o.DrawText(Fmt("%2.2f", since), SmallFont(), 0xFF000000, cv::Point{R - q + t, y});
  }
  std::string head = LoadStr(4109) + ":" + SampleAt(doc, sample).m_timeLabel + "   L";
  int tx = L;
  o.DrawText(head, big, 0xFF000000, cv::Point{tx, B + 15});
  tx += cv::Canvas::MeasureText(head, big).width;
  std::string label = doc.GetColumnName(band);
  // "W_" is dropped rather than turned into "L" because the text before it already ends in "L".
  for (std::size_t p; (p = label.find("W_")) != std::string::npos;) label.erase(p, 2);
  o.DrawText(label, mid, 0xFF000000, cv::Point{tx, B + 20});
  tx += cv::Canvas::MeasureText(label, mid).width;
  o.DrawText(Fmt("= %3.1fdB", level), big, 0xFF000000, cv::Point{tx, B + 15});
  return true;
}

}  // namespace octview
