#pragma once
// What one identification run makes, kept apart from the document until it is applied: the
// events found (or measured again), and what the run writes into the samples of each event
// (the perceived-noise fields, and the time label written again from the time). A run reads
// the document and writes only this, so it may run on a worker while the views draw the
// document as it is; the worker prepares what it writes into the samples, and the UI thread
// swaps that in (CTarvexDoc::ApplyNoiseAnalysis),
// and a run that was stopped or failed leaves the document as it was.
#include <cstddef>
#include <string>
#include <vector>

#include "document/EventObject.h"
#include "document/SampleColumns.h"
#include "platform/sync/ProgressSink.h"

// Thrown by a run whose progress window the user closed.
struct AnalysisStopped {};

class EventAnalysis {
 public:
  std::vector<CEventObject> events;

  // A span of samples measured: each gets its four fields by Perceived, in order, and with
  // relabel its time label written again from its time.
  void BeginSpan(std::size_t first, std::size_t last, bool relabel) {
    m_spans.push_back({first, last, relabel});
  }
  void Perceived(float n, float pnl, float c, float pnlt) {
    m_perceived.insert(m_perceived.end(), {n, pnl, c, pnlt});
  }
  // The label sample i shows once the run is applied, when the run rewrites it or not.
  static std::string LabelAfter(const CSampleColumns& samples, std::size_t i, bool relabel) {
    return relabel ? samples.OwnTimeLabel(i) : samples.TimeLabel(i);
  }
  // Builds from samples what ApplyTo writes, so that ApplyTo takes it over without a step per
  // sample: for a run on a worker, while samples is only read.
  void Prepare(const CSampleColumns& samples) {
    bool relabel = false;
    for (const Span& span : m_spans) relabel = relabel || span.relabel;
    CSampleColumns::Rewrite rewrite = samples.BeginRewrite(relabel);
    Write(rewrite);
    m_rewrite = std::move(rewrite);
    m_prepared = true;
  }
  // Writes the spans into samples, in the order they were measured (a sample two events share
  // keeps what the later wrote); after Prepare on the same samples, in constant time.
  void ApplyTo(CSampleColumns& samples) {
    if (m_prepared) {
      samples.TakeRewrite(std::move(m_rewrite));
      m_prepared = false;
      return;
    }
    Write(samples);
  }

  // The progress of a run on a worker (none: a run on the caller's thread that nothing stops).
  void SetProgress(tarvex::sync::ProgressSink* sink) { m_sink = sink; }
  // Between events: reports done of total, then throws AnalysisStopped once the user has
  // closed the progress window.
  // A percent is reported once (each report waits for the window).
  void Passed(std::size_t done, std::size_t total) {
    if (!m_sink) return;
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    if (percent > m_percent) {
      m_percent = percent;
      m_sink->SetPercent(percent);
    }
    if (m_sink->IsClosed()) throw AnalysisStopped{};
  }

 private:
  struct Span {
    std::size_t first, last;
    bool relabel;
  };
  // Into the store itself or into a rewrite of it.
  template <class Target>
  void Write(Target& target) const {
    std::size_t at = 0;
    for (const Span& span : m_spans) {
      for (std::size_t i = span.first; i <= span.last && at + 4 <= m_perceived.size(); ++i, at += 4) {
        target.SetPerceived(i, m_perceived[at], m_perceived[at + 1], m_perceived[at + 2],
                            m_perceived[at + 3]);
        if (span.relabel) Relabel(target, i);
      }
    }
  }
  static void Relabel(CSampleColumns& samples, std::size_t i) {
    samples.SetTime(i, samples.Time(i), samples.Hundredths(i));
  }
  static void Relabel(CSampleColumns::Rewrite& rewrite, std::size_t i) { rewrite.DropLabel(i); }

  std::vector<Span> m_spans;
  std::vector<float> m_perceived;  // N, PNL, C, PNLT of each sample of each span
  CSampleColumns::Rewrite m_rewrite;
  bool m_prepared = false;
  tarvex::sync::ProgressSink* m_sink = nullptr;
  int m_percent = -1;
};
