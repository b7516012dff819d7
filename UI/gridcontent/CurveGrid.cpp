/*
 * Turns the state of a curve view into grid items and writes an edited item back into that state.
 * BuildCurveContent picks the level-log or the waveform builder, and the two share the helpers for
 * interval, channel, band lists and sensitivities. ApplyCurveEdit recognises an item by its
 * caption alone, so both directions must load the same string-table ids. Edited settings go into a
 * copy that is handed back once at the end, while recording, sensitivity and gain edits call the
 * state directly.
 */
#include "gridcontent/CurveGrid.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "SpectraCore.h"
#include "foundation/StringTable.h"
#include "foundation/StringUtil.h"

using StringUtil::Format;

namespace {

// The colour and transparency captions' words.
std::string ColourWord() { return LoadStr(4019); }
std::string AlphaWord() { return LoadStr(4020); }

// Slots 3 and 7 (the equivalent levels) have names without a trailing blank.
std::string SlotCaption(const NoiseData& slot, int s, const std::string& word) {
  // CurveSlotOfCaption compares an edit's caption with this same text, so the rule for the blank
  // has to hold for both.
  return slot.m_columnName + ((s == 3 || s == 7) ? "" : " ") + word;
}

// Decides which slots are listed and so how the weighting choices are numbered. The builder and
// ApplyCurveEdit must both count with it, or a chosen number would land on another slot.
bool HoldsSamples(const NoiseData& slot) { return slot.m_sampleCount > 0; }

std::string IntervalCaption() { return LoadStr(4101) + "(ms)"; }
std::string SensitivityCategory() { return LoadStr(4183) + "(mV/Pa)"; }

// Position i here belongs to kBandFractions[i] and m_octBand[i], so the tables must keep the same
// order and length.
constexpr unsigned kBandCaptions[6] = {4103, 4139, 4140, 4141, 4142, 4143};
constexpr unsigned kBandDescriptions[6] = {4104, 4144, 4145, 4146, 4147, 4148};

// The settings keep the position of the threshold text, not its value: "80" is stored as 2. The
// exchange rate below is stored as the number itself.
const char* const kThresholdTexts[3] = {"N/A", "70", "80"};
const char* const kExchangeTexts[3] = {"3", "4", "5"};
constexpr int kStatIntervals[4] = {10, 20, 30, 60};

void AddIntervalItem(const std::string& parent, const CurveViewState& v, GridContent& c) {
  GridItem& item = c.AddItem(parent, GridKind::Number, IntervalCaption());
  item.number = v.Settings().m_octIntervalMs;
  item.description = LoadStr(4102);
}

void AddChannelChoice(const std::string& parent, const CurveViewState& v, GridContent& c) {
  GridItem& item = c.AddItem(parent, GridKind::Choice, LoadStr(4156));
  item.text = LoadStr(v.Settings().m_octChannel == 0 ? 4157 : 4158);
  item.choices = {{LoadStr(4157), 0}, {LoadStr(4158), 1}};
  item.description = LoadStr(4159);
}

void AddBandLists(const std::string& parent, const CurveViewState& v, GridContent& c) {
  const float fs = float(v.GetFirstChannelRate());
  for (size_t i = 0; i < kBandFractions.size(); ++i) {
    // The reference points into the cache of BandNames, so nothing is copied here.
    const std::vector<std::string>& names = BandNames(fs, kBandFractions[i]);
    const int size = int(names.size());
    // Bands too low for the analysis interval are left off the end of the list, so a longer
    // interval offers more of them.
    const int offered = std::min(size, CountOfferedBands(v.Settings().m_octIntervalMs, names));
    GridItem& item = c.AddItem(parent, GridKind::Choice, LoadStr(kBandCaptions[i]));
    item.description = LoadStr(kBandDescriptions[i]);
    // The list runs from the highest band down, and k counts from that end. With 30 names, choice
    // 0 is names[29] and choice 2 is names[27]. Counting from the top keeps a stored position on
    // the same band when the interval changes the list's length.
    for (int k = 0; k < offered; ++k) item.choices.push_back({names[size - 1 - k], k});
    // A stored band outside the rate's bands shows no value rather than failing.
    const int sel = v.Settings().m_octBand[i];
    // The test is against size, not offered: a stored band below the interval's limit still shows
    // its name although the list does not hold it.
    if (sel >= 0 && sel < size) item.text = names[size - 1 - sel];
  }
}

void AddSensitivities(const std::string& parent, const CurveViewState& v, bool wavMode,
                      GridContent& c) {
  if (v.HasRecordings()) {
    GridItem& left = c.AddItem(parent, GridKind::Number, LoadStr(4180));
    const int stored = v.Recordings().front().left.samples.WavSensitivity();
    // With wavMode, -129 shows as 1 and -128 shows as it is. The log content passes false and
    // shows the stored value.
    left.number = (wavMode && stored < -128) ? 1 : stored;
  }
  if (v.HasSecondChannels()) {
    GridItem& right = c.AddItem(parent, GridKind::Number, LoadStr(4181));
    right.number = v.Recordings().front().right->samples.WavSensitivity();
  }
  if (v.HasRecordings()) {
    GridItem& gain = c.AddItem(parent, GridKind::Number, LoadStr(32866));
    gain.number = v.Recordings().front().left.samples.WaveMagnification();
  }
}

void BuildLogContent(const CurveViewState& v, GridContent& c) {
  c.variableHeights = true;
  // The caption is copied because AddCategory returns a reference into the items vector, and the
  // next append may move the items. For the same reason each item below is filled in before
  // another one is added.
  const std::string mode = c.AddCategory(LoadStr(4021), true).caption;
  GridItem& display = c.AddItem(mode, GridKind::Option, LoadStr(4022));
  display.number = v.Settings().m_displayMode;
  display.choices = {{LoadStr(4023), 1}, {LoadStr(4024), 2}};
  GridItem& kind = c.AddItem(mode, GridKind::Option, LoadStr(4076));
  kind.number = v.Settings().m_curveKind;
  kind.choices = {{LoadStr(4077), 1}, {LoadStr(4078), 2}};

  const std::string curves = c.AddCategory(LoadStr(4018), true).caption;
  for (int s = 0; s < 8; ++s) {
    const NoiseData& slot = v.LogChannels()[s];
    if (!HoldsSamples(slot)) continue;
    GridItem& colour = c.AddItem(curves, GridKind::Colour, SlotCaption(slot, s, ColourWord()));
    colour.colour = ArgbToColorRef(v.Settings().m_curveColour[s]);
    GridItem& alpha = c.AddItem(curves, GridKind::Number, SlotCaption(slot, s, AlphaWord()));
    // The top byte is the alpha, shown as a whole percentage rounded down: 255 gives 100 and 128
    // gives 50.
    alpha.number = int(v.Settings().m_curveColour[s] >> 24) * 100 / 255;
    alpha.description = LoadStr(4025);
    alpha.limited = true;
    alpha.min = 0;
    alpha.max = 100;
    alpha.spin = true;
  }

  if (v.HasRecordings()) {
    const std::string wav = c.AddCategory(LoadStr(4127), true).caption;
    const std::string word = LoadStr(4129);
    GridItem& which = c.AddItem(wav, GridKind::Choice, word);
    which.expanded = true;
    // Recordings count from 0 in the state and from 1 in the texts; the choice's data keeps the
    // count from 0.
    which.text = word + Format("%d", v.CurrentRecording() + 1);
    for (size_t i = 0; i < v.Recordings().size(); ++i)
      which.choices.push_back({word + Format("%d", int(i) + 1), int(i)});
    {
      // The parent is the recording choice above and not the category, which makes the offset its
      // sub-item.
      GridItem& offset = c.AddItem(word, GridKind::Number, LoadStr(4128));
      offset.number = v.ChosenRecordingOffsetMs();
      offset.limited = true;
      offset.min = -1000;
      offset.max = 1000;
    }
  }

  const std::string events = c.AddCategory(LoadStr(4059), true).caption;
  c.AddItem(events, GridKind::Number, LoadStr(4060)).number = v.Settings().m_eventMinLevel;
  c.AddItem(events, GridKind::Number, LoadStr(4061)).number = v.Settings().m_eventMinDuration;
  GridItem& weighting = c.AddItem(events, GridKind::Option, LoadStr(4062));
  // Only slots with samples get a number, counted from 1, while m_statChannel is the slot index
  // plus 1. If slots 0 and 3 hold samples, they become 1 and 2, and an m_statChannel of 4 selects
  // 2. When its slot is empty, number stays 0 and matches no choice.
  int ordinal = 0;
  for (int s = 0; s < 8; ++s) {
    if (!HoldsSamples(v.LogChannels()[s])) continue;
    ++ordinal;
    weighting.choices.push_back({v.LogChannels()[s].m_columnName, ordinal});
    if (s + 1 == v.Settings().m_statChannel) weighting.number = ordinal;
  }

  const std::string analysis = c.AddCategory(LoadStr(4163), true).caption;
  c.AddItem(analysis, GridKind::Number, LoadStr(4091)).number = v.Settings().m_criterionLevel;
  GridItem& threshold = c.AddItem(analysis, GridKind::Choice, LoadStr(4092));
  const int chosen = v.Settings().m_thresholdChoice;
  // A stored position outside the table leaves the text empty instead of reading past the array.
  if (chosen >= 0 && chosen < 3) threshold.text = kThresholdTexts[chosen];
  for (int i = 0; i < 3; ++i) threshold.choices.push_back({kThresholdTexts[i], i});
  GridItem& exchange = c.AddItem(analysis, GridKind::Choice, LoadStr(4093));
  exchange.text = Format("%d", v.Settings().m_exchangeRate);
  for (int i = 0; i < 3; ++i) exchange.choices.push_back({kExchangeTexts[i], i});
  GridItem& interval = c.AddItem(analysis, GridKind::Choice, LoadStr(4169));
  interval.text = Format("%d", v.Settings().m_statInterval);
  for (int i = 0; i < 4; ++i) interval.choices.push_back({Format("%d", kStatIntervals[i]), i});

  // The octave and sensitivity categories need a recording to work on. They start collapsed here,
  // whereas the waveform content opens them.
  if (v.HasRecordings()) {
    GridItem& octave = c.AddCategory(LoadStr(4164), false);
    octave.description = LoadStr(4153);
    const std::string oct = octave.caption;
    AddIntervalItem(oct, v, c);
    if (v.HasSecondChannels()) AddChannelChoice(oct, v, c);
    AddBandLists(oct, v, c);
    const std::string sens = c.AddCategory(SensitivityCategory(), false).caption;
    AddSensitivities(sens, v, false, c);
  }
}

// Offers the same items as the recording part of the log content, spread over more categories. The
// item captions are identical, so ApplyCurveEdit does not need to know which content was shown.
void BuildWavContent(const CurveViewState& v, GridContent& c) {
  GridItem& rate = c.AddCategory(LoadStr(4150), true);
  rate.description = LoadStr(4153);
  const std::string rateCaption = rate.caption;
  AddIntervalItem(rateCaption, v, c);
  if (v.HasSecondChannels()) {
    GridItem& channel = c.AddCategory(LoadStr(4154), true);
    channel.description = LoadStr(4155);
    const std::string channelCaption = channel.caption;
    AddChannelChoice(channelCaption, v, c);
  }
  GridItem& bands = c.AddCategory(LoadStr(4160), true);
  bands.description = LoadStr(4161);
  const std::string bandsCaption = bands.caption;
  AddBandLists(bandsCaption, v, c);
  const std::string sens = c.AddCategory(SensitivityCategory(), true).caption;
  AddSensitivities(sens, v, true, c);
}

// The names by which a caption names each slot, as the slots are laid out by the loaders.
const char* const kSlotNames[8][3] = {
    {"LAFi-1 ", "LCFi-1 ", "LZFi-1 "}, {"LASi-1 ", "LCSi-1 ", "LZSi-1 "},
    {"LAIi-1 ", "LCIi-1 ", "LZIi-1 "}, {"LAeqt-1", "LCeqt-1", "LZeqt-1"},
    {"LAFi-2 ", "LCFi-2 ", "LZFi-2 "}, {"LASi-2 ", "LCSi-2 ", "LZSi-2 "},
    {"LAIi-2 ", "LCIi-2 ", "LZIi-2 "}, {"LAeqt-2", "LCeqt-2", "LZeqt-2"}};

// Channel 0 is the left one and 1 the right one, matching the two sensitivity items.
void SetSensitivity(CurveViewState& v, int channel, int n, GridEditResult& r) {
  v.SetSensitivity(channel, n);
  r.rebuild = n <= 0;  // so that the grid shows the 1 that was stored
}

}  // namespace

const std::vector<std::string>& BandNames(float fs, int fraction) {
  static std::mutex lock;
  // Entries are never removed or changed once filled, so a returned reference stays valid after
  // the lock is released, also while other keys are added.
  static std::map<std::pair<float, int>, std::unique_ptr<std::vector<std::string>>> cache;
  std::lock_guard<std::mutex> hold(lock);
  // A new key starts with a null pointer, which marks it as not asked for yet. A rate that gives
  // no bands keeps an empty list and is not analysed again.
  auto& slot = cache[{fs, fraction}];
  if (!slot) {
    slot = std::make_unique<std::vector<std::string>>();
    if (fs > 0.0f) {
      OCT_X_Analyze analyser;
      if (analyser.init_1_XOct(fs, fraction) == 1) {
        // The names are copied because the analyser they come from is local to this block.
        if (std::vector<std::string>* names = analyser.GetCenterFreName()) *slot = *names;
      }
    }
  }
  return *slot;
}

int CountOfferedBands(int intervalMs, const std::vector<std::string>& names) {
  if (intervalMs == 0) return 0;  // an infinite limit: no band passes
  // Two periods at f Hz last 2000 / f ms. An interval of 100 ms gives a limit of 20, so of the
  // names 16, 20 and 25 the last two count and the result is 2.
  const float limit = 2000.0f / float(intervalMs);
  int count = 0;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    // Stopping at the first band below the limit relies on the names being in ascending order.
    if (float(std::atof(it->c_str())) < limit) break;
    ++count;
  }
  return count;
}

void BuildCurveContent(const CurveViewState& view, GridContent& content) {
  // Levels are tested first, so a view with both flags set gets the log content.
  if (view.Kind().levels) BuildLogContent(view, content);
  else if (view.Kind().waveforms) BuildWavContent(view, content);
}

int CurveSlotOfCaption(const std::string& caption, std::span<const CurveLogSlot, 8> slots,
                       bool& isColour) {
  // The fixed table is searched first, whether or not the slot holds samples; after it come the
  // names of the filled slots. isColour is written only on a match.
  const std::string colour = ColourWord(), alpha = AlphaWord();
  for (int s = 0; s < 8; ++s)
    for (const char* name : kSlotNames[s]) {
      // The row of the table is the slot: "LAeqt-1" followed by the colour word gives slot 3 with
      // isColour true.
      if (caption == name + colour || caption == name + alpha) {
        isColour = caption == name + colour;
        return s;
      }
    }
  // Names the loaders give outside that table: the captions the content was built with.
  for (int s = 0; s < 8; ++s) {
    const NoiseData& channel = slots[std::size_t(s)].channel;
    if (!HoldsSamples(channel)) continue;
    const bool c = caption == SlotCaption(channel, s, colour);
    if (c || caption == SlotCaption(channel, s, alpha)) {
      isColour = c;
      return s;
    }
  }
  return -1;
}

GridEditResult ApplyCurveEdit(CurveViewState& v, const GridEdit& e, const BandRect& drawRect) {
  GridEditResult r;
  // The rules below change this copy, and the view receives it in one call at the end.
  CurveSettings set = v.Settings();
  r.matched = true;
  const std::string& c = e.caption;
  bool isColour = false;
  int slot = -1;
  if (c == LoadStr(4022)) {
    set.m_displayMode = e.number;
  } else if (c == LoadStr(4076)) {
    set.m_curveKind = e.number;
  } else if ((slot = CurveSlotOfCaption(c, v.LogSlots(), isColour)) >= 0) {
    std::uint32_t& argb = set.m_curveColour[slot];
    if (isColour) {
      // The old value goes in as well, because the grid's colour has no alpha and the curve's
      // transparency must survive.
      argb = ColorRefToArgb(e.colour, argb);
    } else {
      // Clamping first keeps the scaled value within one byte: 100 gives 255, and 50 gives 127.
      const int percent = std::clamp(e.number, 0, 100);
      argb = (std::uint32_t(percent * 255 / 100) & 0xFFu) << 24 | (argb & 0x00FFFFFFu);
    }
  } else if (c == LoadStr(4062)) {
    // Reverses the numbering of BuildLogContent: the ordinal rises only on slots with samples. A
    // number that matches none leaves the channel as it was.
    int ordinal = 0;
    for (int s = 0; s < 8; ++s)
      if (HoldsSamples(v.LogChannels()[s]) && ++ordinal == e.number) {
        set.m_statChannel = s + 1;
        break;
      }
  } else if (c == LoadStr(4060)) {
    set.m_eventMinLevel = e.number;
  } else if (c == LoadStr(4061)) {
    // The duration is read from the edit's text, not its number; a text that does not start with a
    // number gives 0.
    set.m_eventMinDuration = std::atoi(e.text.c_str());
  } else if (c == LoadStr(4091)) {
    set.m_criterionLevel = e.number;
  } else if (c == LoadStr(4092)) {
    if (e.index >= 0 && e.index < 3) set.m_thresholdChoice = e.index;
  } else if (c == LoadStr(4093)) {
    set.m_exchangeRate = std::atoi(e.text.c_str());
  } else if (c == LoadStr(4169)) {
    // The position is turned into the interval itself, so index 2 stores 30.
    if (e.index >= 0 && e.index < 4) set.m_statInterval = kStatIntervals[e.index];
  } else if (c == LoadStr(4129)) {
    v.ChooseRecording(e.index);
    // The offset item shows the chosen recording's value, so the grid has to be built again.
    r.rebuild = true;
  } else if (c == LoadStr(4128)) {
    v.ShiftChosenRecording(e.number);
  } else if (c == IntervalCaption()) {
    set.m_octIntervalMs = std::clamp(e.number, kMinAnalysisIntervalMs, kMaxAnalysisIntervalMs);
    // The band lists depend on the interval, and clamping may have changed the typed value.
    r.rebuild = true;
  } else if (c == LoadStr(4156)) {
    if (e.index == 0 || e.index == 1) set.m_octChannel = e.index;
  } else if (c == LoadStr(4180)) {
    SetSensitivity(v, 0, e.number, r);
  } else if (c == LoadStr(4181)) {
    SetSensitivity(v, 1, e.number, r);
  } else if (c == LoadStr(32866)) {
    v.SetWaveGain(e.number, drawRect);
  } else {
    // The band captions are tried last; matched becomes true again only if one of them fits.
    r.matched = false;
    for (size_t i = 0; i < kBandFractions.size(); ++i)
      if (c == LoadStr(kBandCaptions[i])) {
        r.matched = true;
        // The list position is stored as it is, since m_octBand also counts from the highest band.
        // An index of -1, no choice, changes nothing.
        if (e.index >= 0) set.m_octBand[i] = e.index;
        break;
      }
  }
  // This also runs for an unmatched caption, which hands back the settings unchanged.
  v.ChangeSettings(set);
  return r;
}
