// The curve view's grid content (level logs, one recording) and the rules that write an edit
// back into what the view shows.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "CurveTestSupport.h"
#include "gridcontent/CurveGrid.h"

namespace {

// What the window draws again on the state's signals.
enum class Drawn { Nothing, Levels, Recording };

// What a curve view shows, with the test's ways of filling it.
struct FakeCurveView : CurveViewState {
  // The fake starts in log mode and notes each picture change until Filled() clears the note. The
  // listener holds this object's address, so the fake has to stay where it was built.
  FakeCurveView() {
    SetShows(CurveContent::kLogs);
    OnChange([this](CurveChange change) { m_pictureAsked = m_pictureAsked || change == CurveChange::kPicture; });
  }
  // The drawing the window runs on the state's signals since the fake was filled: the
  // levels' picture or the recordings' (the kind shown tells which), or none.
  Drawn Redrawn() const {
    if (!m_pictureAsked) return Drawn::Nothing;
    return Kind().levels ? Drawn::Levels : Kind().waveforms ? Drawn::Recording : Drawn::Nothing;
  }
  // Call it after the setup and before the edit under test, or the changes made while filling
  // would count as the edit's redraw.
  void Filled() { m_pictureAsked = false; }

  // Slot s holds 120 rows of the channel name, beside the slots filled before.
  void Slot(int s, const std::string& name) {
    // The names are remembered because TakeLogChannels gets all eight slots at once: Slot(0, ..)
    // and then Slot(3, ..) hands over slot 0 again with slot 3, where slot 3 alone would arrive
    // beside an empty slot 0.
    m_slotNames[std::size_t(s)] = name;
    std::array<NoiseData, 8> channels;
    for (std::size_t i = 0; i < channels.size(); ++i) {
      if (m_slotNames[i].empty()) continue;
      channels[i].m_columnName = m_slotNames[i];
      channels[i].m_sampleCount = 120;
    }
    ASSERT_TRUE(TakeLogChannels(std::move(channels)));
  }
  // count recordings at rate, with right channels when stereo, in place of those open; each
  // as `made` leaves it (given its index) before the view takes them.
  void OpenRecordings(int count, int rate, bool stereo, int sensitivity = 40, int gain = 50000,
                      const std::function<void(int, CurveRecording&)>& made = nullptr) {
    std::vector<CurveRecording> opened(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      CurveRecording& r = opened[size_t(i)];
      r.file = "/data/r" + std::to_string(i + 1) + ".wav";
      r.left.samples.m_sampleRate = rate;
      r.left.samples.WavSensitivity() = sensitivity;
      r.left.samples.WaveMagnification() = gain;
      // The right channel gets a sensitivity one above the left, 41 beside 40 or -999 beside
      // -1000, so a test can see which channel a value came from. Its sample rate and
      // magnification keep their defaults.
      if (stereo) r.right.emplace().samples.WavSensitivity() = sensitivity + 1;
      if (made) made(i, r);
    }
    TakeRecordings(std::move(opened));
  }
  template <class F>
  void Change(F change) {
    // Works on a copy and hands it back whole, so a test's values enter through ChangeSettings and
    // not behind the state's back.
    CurveSettings s = Settings();
    change(s);
    ChangeSettings(s);
  }
  GridContent Content() {
    GridContent c;
    BuildCurveContent(*this, c);
    return c;
  }
  // Each edit is followed by a check of the state's invariants, so a rule that leaves the state
  // inconsistent fails in whatever test uses it. The rectangle is the view's area, which matters
  // to the columns an edit rebuilds.
  GridEditResult Edit(const GridEdit& e, BandRect rect = {0, 0, 800, 600}) {
    GridEditResult r = ApplyCurveEdit(*this, e, rect);
    EXPECT_EQ(CheckInvariants(), "") << e.caption;
    return r;
  }

 private:
  bool m_pictureAsked = false;
  std::array<std::string, 8> m_slotNames;
};

// Gives the item as one line of kind|parent|caption|value|range or choices. A caption that is
// absent yields a text, so the comparison fails with a readable message instead of following a
// null pointer.
std::string Value(const GridContent& c, const std::string& caption) {
  const GridItem* item = c.Find(caption);
  return item ? DescribeItem(*item) : "<missing>";
}

}  // namespace

TEST(CurveGridContent, LogModeListsEachSlotWithSamples) {
  struct Case {
    std::string name;
    std::function<void(FakeCurveView&)> setup;
    std::vector<std::string> expected;
  };
  // These four lines open the log content whatever the slots hold; a case supplies just the colour
  // and transparency lines after them and the weighting line further down.
  const std::vector<std::string> head = {
      "category||log曲线显示模式|expanded|",
      "option|log曲线显示模式|显示模式|2|分割=1,聚合=2",
      "option|log曲线显示模式|曲线类型|1|折线=1,拟合曲线=2",
      "category||log曲线设置|expanded|",
  };
  auto tail = [](const std::string& weighting) {
    return std::vector<std::string>{
        "category||事件识别设置|expanded|",
        "number|事件识别设置|最小阈值|60|",
        "number|事件识别设置|持续时间|1|",
        weighting,
        "category||分析设置|expanded|",
        "number|分析设置|限制声级(dB)|85|",
        "choice|分析设置|门限声级(dB)|N/A|N/A,70,80",
        "choice|分析设置|交换率|3|3,4,5",
        "choice|分析设置|等间隔时间(m)|60|10,20,30,60",
    };
  };
  auto join = [&](std::vector<std::string> middle, const std::string& weighting) {
    std::vector<std::string> all = head;
    all.insert(all.end(), middle.begin(), middle.end());
    for (const auto& l : tail(weighting)) all.push_back(l);
    return all;
  };
  const Case cases[] = {
      {"first channel, equivalent level without the blank",
       [](FakeCurveView& v) {
         // With slot 2 empty, slot 3 becomes the third choice: the weighting list numbers the
         // slots that have samples, not the slot positions. The default alpha of slot 1 is 0x78,
         // so 120 * 100 / 255 = 47.06 is shown as 47.
         v.Slot(0, "LAFi-1");
         v.Slot(1, "LASi-1");
         v.Slot(3, "LAeqt-1");
       },
       join({"colour|log曲线设置|LAFi-1 颜色|A7F34B|", "number|log曲线设置|LAFi-1 透明度|100|[0..100]",
             "colour|log曲线设置|LASi-1 颜色|E1341E|", "number|log曲线设置|LASi-1 透明度|47|[0..100]",
             "colour|log曲线设置|LAeqt-1颜色|FF66CC|", "number|log曲线设置|LAeqt-1透明度|15|[0..100]"},
            "option|事件识别设置|时间计权选择|1|LAFi-1=1,LASi-1=2,LAeqt-1=3")},
      {"no slot with samples",
       [](FakeCurveView&) {}, join({}, "option|事件识别设置|时间计权选择|0|")},
      {"second channel only: its first slot is choice 1; alpha 128 shows 50, alpha 1 shows 0",
       [](FakeCurveView& v) {
         v.Slot(4, "LCFi-2");
         v.Slot(6, "LCIi-2");
         v.Change([](CurveSettings& s) {
           // The setting counts slots from 1, so 5 means slot 4. That is the first slot with
           // samples here, and the grid shows choice 1.
           s.m_statChannel = 5;
           // The top byte is the alpha. 0x80 is 128, and 128 * 100 / 255 = 50.2 shows as 50; the
           // alpha of 1 for slot 6 gives 0.39 and shows as 0, as the fraction is cut off.
           s.m_curveColour[4] = 0x80000000u;
           s.m_curveColour[6] = 0x01FFFFFFu;
         });
       },
       join({"colour|log曲线设置|LCFi-2 颜色|000000|", "number|log曲线设置|LCFi-2 透明度|50|[0..100]",
             "colour|log曲线设置|LCIi-2 颜色|FFFFFF|", "number|log曲线设置|LCIi-2 透明度|0|[0..100]"},
            "option|事件识别设置|时间计权选择|1|LCFi-2=1,LCIi-2=2")},
  };
  for (const Case& c : cases) {
    FakeCurveView v;
    c.setup(v);
    GridContent content = v.Content();
    EXPECT_EQ(DescribeContent(content), c.expected) << c.name;
    EXPECT_TRUE(content.variableHeights);
  }
}

TEST(CurveGridContent, LogModeWithRecordingsAddsTheirSettings) {
  FakeCurveView v;
  v.Slot(0, "LAFi-1");
  v.OpenRecordings(3, 8000, true, -1000);
  ASSERT_TRUE(v.ChooseRecording(1));
  // The offset goes to the recording chosen just before, so the choice has to come first.
  ASSERT_TRUE(v.ShiftChosenRecording(-250));
  // An index into N/A, 70, 80, not a level: 2 is shown as 80.
  v.Change([](CurveSettings& s) { s.m_thresholdChoice = 2; });
  GridContent c = v.Content();
  EXPECT_EQ(Value(c, "wav曲线设置"), "category||wav曲线设置|expanded|");
  EXPECT_EQ(Value(c, "wav曲线"), "choice|wav曲线设置|wav曲线|wav曲线2|wav曲线1,wav曲线2,wav曲线3");
  // The offset is a child of this item, not of the category, which is why the item itself has to
  // be open.
  EXPECT_TRUE(c.Find("wav曲线")->expanded);
  EXPECT_EQ(Value(c, "wav偏移(ms)"), "number|wav曲线|wav偏移(ms)|-250|[-1000..1000]");
  EXPECT_EQ(Value(c, "门限声级(dB)"), "choice|分析设置|门限声级(dB)|80|N/A,70,80");
  EXPECT_EQ(Value(c, "WAV曲线分析设置"), "category||WAV曲线分析设置||");
  EXPECT_EQ(c.Find("WAV曲线分析设置")->description,
            "当采用频谱，时域或者瀑布图分析时，采样间隔用于标识一组数据的分析总时间。");
  EXPECT_EQ(Value(c, "采样间隔(ms)"), "number|WAV曲线分析设置|采样间隔(ms)|100|");
  EXPECT_EQ(Value(c, "分析通道选择"), "choice|WAV曲线分析设置|分析通道选择|左通道|左通道,右通道");
  EXPECT_EQ(Value(c, "Wav灵敏度设置(mV/Pa)"), "category||Wav灵敏度设置(mV/Pa)||");
  // The log content shows the stored sensitivity as it is.
  EXPECT_EQ(Value(c, "左通道灵敏度"), "number|Wav灵敏度设置(mV/Pa)|左通道灵敏度|-1000|");
  EXPECT_EQ(Value(c, "右通道灵敏度"), "number|Wav灵敏度设置(mV/Pa)|右通道灵敏度|-999|");
  EXPECT_EQ(Value(c, "波形放大倍数"), "number|Wav灵敏度设置(mV/Pa)|波形放大倍数|50000|");
  // The recording settings come last.
  EXPECT_EQ(c.items.back().caption, "波形放大倍数");
}

TEST(CurveGridContent, RecordingModeByChannelCount) {
  struct Case {
    bool stereo;
    int sensitivity;
    std::vector<std::string> categories;
    std::string left;
  };
  // The recording content shows a sensitivity below -128 as 1, so -1000 reads 1 while -128, right
  // on the limit, is shown as stored. A second channel adds the channel category between the
  // interval and the bands.
  const Case cases[] = {
      {false, -1000, {"采样间隔设置", "中心频率点设置", "Wav灵敏度设置(mV/Pa)"}, "1"},
      {true, -128, {"采样间隔设置", "通道设置", "中心频率点设置", "Wav灵敏度设置(mV/Pa)"}, "-128"},
  };
  for (const Case& c : cases) {
    FakeCurveView v;
    v.SetShows(CurveContent::kRecording);
    v.OpenRecordings(1, 8000, c.stereo, c.sensitivity);
    GridContent content = v.Content();
    std::vector<std::string> categories;
    for (const GridItem& item : content.items)
      if (item.kind == GridKind::Category) {
        categories.push_back(item.caption);
        EXPECT_TRUE(item.expanded) << item.caption;
      }
    EXPECT_EQ(categories, c.categories);
    EXPECT_EQ(content.Find("左通道灵敏度")->number, std::stoi(c.left)) << "below -128 shows 1";
    EXPECT_EQ(content.Find("分析通道选择") != nullptr, c.stereo);
    EXPECT_EQ(content.Find("右通道灵敏度") != nullptr, c.stereo);
    EXPECT_EQ(content.Find("采样间隔(ms)")->description, "采样间隔时间设置范围为1ms~10s");
    EXPECT_EQ(content.Find("OCT选取")->parent, "中心频率点设置");
    EXPECT_EQ(content.Find("1/48OCT选取")->description, "1/48OCT时域图分析-中心频率选取");
  }
}

TEST(CurveGridContent, BandListsOfferBandsWithTwoPeriodsPerIntervalHighestFirst) {
  // Names run from the lowest band to the highest. At 8000 Hz the limit is 0.45 * 8000 = 3600 Hz,
  // so the 4000 Hz octave is out and 2000 Hz comes last.
  const std::vector<std::string>& names = BandNames(8000.0f, 1);
  ASSERT_GT(names.size(), 4u);
  EXPECT_EQ(names.back(), "2000");  // the highest octave below 0.45 fs
  struct Case {
    int intervalMs;
    int rate;
    int sel;
  };
  // A band of f Hz fits an interval of t ms when f * t reaches 2000. So 100 ms offers bands from
  // 20 Hz up, 10000 ms from 0.2 Hz, 1 ms from 2000 Hz, and 0 ms offers none.
  const Case cases[] = {{100, 8000, 0}, {10000, 8000, 2}, {1, 8000, 0}, {0, 8000, 0},
                        // A rate too low for any band: no choices and no value, no failure.
                        {100, 100, 3},
                        // A stored band outside the rate's bands: no value, no failure.
                        {100, 8000, 999}};
  for (const Case& c : cases) {
    FakeCurveView v;
    v.SetShows(CurveContent::kRecording);
    v.OpenRecordings(1, c.rate, false);
    v.Change([&c](CurveSettings& s) {
      s.m_octIntervalMs = c.intervalMs;
      s.m_octBand.fill(c.sel);
    });
    GridContent content = v.Content();
    // The index i ties three orders together: the fractions, the captions below and, in the
    // settings, m_octBand. Changing one without the others pairs a list with the wrong caption.
    for (size_t i = 0; i < kBandFractions.size(); ++i) {
      const std::vector<std::string>& n = BandNames(float(c.rate), kBandFractions[i]);
      const int s = int(n.size());
      const int offered = std::min(s, CountOfferedBands(c.intervalMs, n));
      const char* const captions[6] = {"OCT选取", "1/3OCT选取", "1/6OCT选取",
                                       "1/12OCT选取", "1/24OCT选取", "1/48OCT选取"};
      ASSERT_NE(content.Find(captions[i]), nullptr);
      const GridItem& item = *content.Find(captions[i]);
      ASSERT_EQ(item.kind, GridKind::Choice);
      ASSERT_EQ(int(item.choices.size()), offered) << item.caption << " " << c.intervalMs;
      for (int k = 0; k < offered; ++k) {
        // The grid lists bands from the top, the names from the bottom. With names 500, 1000,
        // 2000, s is 3, and k = 0, 1, 2 gives 2000, 1000, 500.
        EXPECT_EQ(item.choices[k].caption, n[s - 1 - k]);
        // The limit: at least two periods of the band in one interval.
        EXPECT_GE(std::atof(item.choices[k].caption.c_str()) * c.intervalMs, 2000.0 - 1e-6);
      }
      // The stored selection counts down from the highest band and is looked up among all s names,
      // not just the offered ones. With sel 2 it is the third name from the end; 999, or 3 when
      // the rate has no bands, gives an empty text.
      EXPECT_EQ(item.text, c.sel < s ? n[s - 1 - c.sel] : "") << item.caption;
    }
    if (c.intervalMs == 0 || c.rate == 100) {
      EXPECT_TRUE(content.Find("OCT选取")->choices.empty());
    }
  }
  EXPECT_TRUE(BandNames(100.0f, 3).empty());
  // Ten seconds keep bands down to 0.2 Hz; 100 ms stop at 20 Hz.
  EXPECT_GT(CountOfferedBands(10000, names), CountOfferedBands(100, names));
}

TEST(CurveGridContent, OtherModesHaveNoContent) {
  for (CurveContent mode : {CurveContent::kNothing, CurveContent::kDocData, CurveContent::kDocDataAlt}) {
    FakeCurveView v;
    // Slots and a recording are filled as well, so an empty grid is due to the mode and not to a
    // lack of data.
    v.SetShows(mode);
    v.Slot(0, "LAFi-1");
    v.OpenRecordings(1, 8000, false);
    EXPECT_TRUE(v.Content().items.empty()) << int(mode);
  }
}

TEST(CurveGridEdit, EachRuleWritesItsMember) {
  struct Case {
    std::string name;
    CurveContent mode;
    GridEdit edit;
    std::function<void(FakeCurveView&)> check;
    Drawn redraw;
    bool rebuild;
  };
  // A grid colour has red in its low byte, while the stored one has alpha, red, green, blue from
  // the top. So 0x123456 is stored as 0x563412 below the alpha the slot had, 0x28 for slot 7:
  // 0x28563412.
  auto colour = [](const std::string& caption, GridColour c) {
    GridEdit e;
    e.caption = caption;
    e.kind = GridKind::Colour;
    e.colour = c;
    return e;
  };
  // Fills both the number and its text, so a rule may read either. For a transparency n the alpha
  // is n * 255 / 100 without the fraction: 50 gives 127.5 and so 0x7F, 100 gives 0xFF, and 300 is
  // first cut to 100.
  auto number = [](const std::string& caption, int n) {
    GridEdit e;
    e.caption = caption;
    e.kind = GridKind::Number;
    e.number = n;
    e.text = std::to_string(n);
    return e;
  };
  // Some choice rules take the index, others the text: the threshold stores index 1, the exchange
  // rate stores the 5 written in the text, not its index 2.
  auto choice = [](const std::string& caption, int index, const std::string& text = "") {
    GridEdit e;
    e.caption = caption;
    e.kind = GridKind::Choice;
    e.index = index;
    e.text = text;
    return e;
  };
  using V = FakeCurveView;
  const Case cases[] = {
      {"display mode", CurveContent::kLogs, number("显示模式", 1), [](V& v) { EXPECT_EQ(v.Settings().m_displayMode, 1); }, Drawn::Levels, false},
      {"curve kind", CurveContent::kRecording, number("曲线类型", 2), [](V& v) { EXPECT_EQ(v.Settings().m_curveKind, 2); }, Drawn::Recording, false},
      {"colour of slot 2 keeps alpha", CurveContent::kLogs, colour("LAIi-1 颜色", 0x0000FF),
       [](V& v) { EXPECT_EQ(v.Settings().m_curveColour[2], 0x50FF0000u); }, Drawn::Levels, false},
      {"colour of slot 7 without the blank", CurveContent::kLogs, colour("LZeqt-2颜色", 0x123456),
       [](V& v) { EXPECT_EQ(v.Settings().m_curveColour[7], 0x28563412u); }, Drawn::Levels, false},
      {"colour by a name the slot holds outside the table", CurveContent::kLogs, colour("LAFmax 颜色", 0x00FF00),
       [](V& v) { EXPECT_EQ(v.Settings().m_curveColour[1], 0x7800FF00u); }, Drawn::Levels, false},
      {"transparency 100", CurveContent::kLogs, number("LASi-1 透明度", 100),
       [](V& v) { EXPECT_EQ(v.Settings().m_curveColour[1], 0xFF1E34E1u); }, Drawn::Levels, false},
      {"transparency 50", CurveContent::kLogs, number("LAeqt-1透明度", 50),
       [](V& v) { EXPECT_EQ(v.Settings().m_curveColour[3], 0x7FCC66FFu); }, Drawn::Levels, false},
      {"transparency 0", CurveContent::kLogs, number("LAFi-2 透明度", 0),
       [](V& v) { EXPECT_EQ(v.Settings().m_curveColour[4], 0x004BF3A7u); }, Drawn::Levels, false},
      // The colour the slot already had: nothing to draw again.
      {"transparency above 100 is clamped", CurveContent::kLogs, number("LAFi-1 透明度", 300),
       [](V& v) { EXPECT_EQ(v.Settings().m_curveColour[0], 0xFF4BF3A7u); }, Drawn::Nothing, false},
      {"transparency below 0 is clamped", CurveContent::kLogs, number("LAFi-1 透明度", -20),
       [](V& v) { EXPECT_EQ(v.Settings().m_curveColour[0], 0x004BF3A7u); }, Drawn::Levels, false},
      {"weighting choice 2 is the second slot with samples", CurveContent::kLogs, number("时间计权选择", 2),
       [](V& v) { EXPECT_EQ(v.Settings().m_statChannel, 2); }, Drawn::Nothing, false},
      {"weighting choice without such a slot", CurveContent::kLogs, number("时间计权选择", 9),
       [](V& v) { EXPECT_EQ(v.Settings().m_statChannel, 1); }, Drawn::Nothing, false},
      {"minimum level of the view only", CurveContent::kLogs, number("最小阈值", 72),
       [](V& v) { EXPECT_EQ(v.Settings().m_eventMinLevel, 72); }, Drawn::Nothing, false},
      {"duration from the text", CurveContent::kLogs, number("持续时间", 4), [](V& v) { EXPECT_EQ(v.Settings().m_eventMinDuration, 4); },
       Drawn::Nothing, false},
      {"criterion level", CurveContent::kLogs, number("限制声级(dB)", 90), [](V& v) { EXPECT_EQ(v.Settings().m_criterionLevel, 90); },
       Drawn::Nothing, false},
      {"threshold by index", CurveContent::kLogs, choice("门限声级(dB)", 1, "70"),
       [](V& v) { EXPECT_EQ(v.Settings().m_thresholdChoice, 1); }, Drawn::Nothing, false},
      {"exchange rate from the text", CurveContent::kLogs, choice("交换率", 2, "5"), [](V& v) { EXPECT_EQ(v.Settings().m_exchangeRate, 5); },
       Drawn::Nothing, false},
      {"statistics interval 60", CurveContent::kLogs, choice("等间隔时间(m)", 3, "60"),
       [](V& v) { EXPECT_EQ(v.Settings().m_statInterval, 60); }, Drawn::Nothing, false},
      {"statistics interval 20", CurveContent::kLogs, choice("等间隔时间(m)", 1, "20"),
       [](V& v) { EXPECT_EQ(v.Settings().m_statInterval, 20); }, Drawn::Nothing, false},
      {"statistics interval of another index", CurveContent::kLogs, choice("等间隔时间(m)", 4),
       [](V& v) { EXPECT_EQ(v.Settings().m_statInterval, 60); }, Drawn::Nothing, false},
      {"current recording, then a rebuild", CurveContent::kLogs, choice("wav曲线", 1, "wav曲线2"),
       [](V& v) { EXPECT_EQ(v.CurrentRecording(), 1); }, Drawn::Nothing, true},
      {"band of 1/12 octave", CurveContent::kRecording, choice("1/12OCT选取", 4), [](V& v) { EXPECT_EQ(v.Settings().m_octBand[3], 4); },
       Drawn::Nothing, false},
      {"band of one octave", CurveContent::kRecording, choice("OCT选取", 2), [](V& v) { EXPECT_EQ(v.Settings().m_octBand[0], 2); },
       Drawn::Nothing, false},
      {"interval capped at 10 s and rebuilt", CurveContent::kRecording, number("采样间隔(ms)", 20000),
       [](V& v) { EXPECT_EQ(v.Settings().m_octIntervalMs, 10000); }, Drawn::Nothing, true},
      {"interval of 0 becomes the 1 ms its description states", CurveContent::kRecording, number("采样间隔(ms)", 0),
       [](V& v) { EXPECT_EQ(v.Settings().m_octIntervalMs, 1); }, Drawn::Nothing, true},
      {"negative interval becomes 1 ms", CurveContent::kRecording, number("采样间隔(ms)", -40),
       [](V& v) { EXPECT_EQ(v.Settings().m_octIntervalMs, 1); }, Drawn::Nothing, true},
      {"analysis channel", CurveContent::kRecording, choice("分析通道选择", 1, "右通道"), [](V& v) { EXPECT_EQ(v.Settings().m_octChannel, 1); },
       Drawn::Nothing, false},
      {"left sensitivity in every left record", CurveContent::kRecording, number("左通道灵敏度", 55),
       [](V& v) {
         // Recording mode opens one recording, so the loop runs once; the right channel keeps the
         // 41 it got from OpenRecordings, as the two channels are edited apart.
         for (auto& w : v.Recordings()) EXPECT_EQ(w.left.samples.WavSensitivity(), 55);
         EXPECT_EQ(v.Recordings()[0].right->samples.WavSensitivity(), 41);
       },
       Drawn::Nothing, false},
      {"left sensitivity 0 stored as 1 and shown again", CurveContent::kRecording, number("左通道灵敏度", 0),
       [](V& v) { for (auto& w : v.Recordings()) EXPECT_EQ(w.left.samples.WavSensitivity(), 1); }, Drawn::Nothing, true},
      {"right sensitivity -5 stored as 1", CurveContent::kRecording, number("右通道灵敏度", -5),
       [](V& v) {
         for (auto& w : v.Recordings()) EXPECT_EQ(w.right->samples.WavSensitivity(), 1);
         EXPECT_EQ(v.Recordings()[0].left.samples.WavSensitivity(), 40);
       },
       Drawn::Nothing, true},
      {"magnification 0 stored as 100", CurveContent::kRecording, number("波形放大倍数", 0),
       [](V& v) {
         // The magnification lives in the samples and again in the copy's data, and one edit has
         // to reach both.
         for (auto& w : v.Recordings()) EXPECT_EQ(w.left.samples.WaveMagnification(), 100);
         for (auto& w : v.Recordings()) EXPECT_EQ(w.left.copy.Data().WaveMagnification(), 100);
       },
       Drawn::Recording, false},
      {"magnification in log mode redraws the log view", CurveContent::kLogs, number("波形放大倍数", 7),
       [](V& v) { EXPECT_EQ(v.Recordings()[1].left.samples.WaveMagnification(), 7); }, Drawn::Levels, false},
      {"a caption without a rule", CurveContent::kLogs, choice("开始日期", 0),
       [](V& v) {
         EXPECT_EQ(v.Settings().m_displayMode, 2);
         EXPECT_EQ(v.Settings().m_curveColour, kDefaultCurveColours);
       },
       Drawn::Nothing, false},
  };
  for (const Case& c : cases) {
    FakeCurveView v;
    v.SetShows(c.mode);
    // A log's view holds its levels and the recordings beside them; a recording's view its
    // one recording.
    if (KindOf(c.mode).levels) {
      // Slot 1 bears a name outside the fixed table, so the cases reach it in two ways: by LASi-1,
      // the table's name for it, and by LAFmax, the name it holds. Slots 2, 4 and 7 are written by
      // their table names though they hold no samples.
      v.Slot(0, "LAFi-1");
      v.Slot(1, "LAFmax");
      v.Slot(3, "LAeqt-1");
    }
    v.OpenRecordings(KindOf(c.mode).waveforms ? 1 : 2, 8000, true);
    v.Filled();
    GridEditResult r = v.Edit(c.edit);
    c.check(v);
    EXPECT_EQ(v.Redrawn(), c.redraw) << c.name;
    EXPECT_EQ(r.rebuild, c.rebuild) << c.name;
    EXPECT_EQ(r.matched, c.name != "a caption without a rule") << c.name;
  }
}

TEST(CurveGridEdit, RecordingOffsetIsClampedAndMovesTheTimeShift) {
  struct Case {
    CurveContent mode;
    int from, to, stored;
    float shift;  // s, added to the time shift
    Drawn redraw;
  };
  // The shift is the stored offset less the old one, in seconds: from 200 to -300 ms is -0.5 s. A
  // value outside -1000..1000 is clamped first, so 5000 moves the curve by 1.0 s and not 5.
  const Case cases[] = {
      {CurveContent::kLogs, 200, -300, -300, -0.5f, Drawn::Levels},
      {CurveContent::kLogs, 0, 5000, 1000, 1.0f, Drawn::Levels},
      {CurveContent::kRecording, 0, -5000, -1000, -1.0f, Drawn::Nothing},
  };
  for (const Case& c : cases) {
    FakeCurveView v;
    v.SetShows(c.mode);
    // A log's view with two recordings, the second chosen; a recording's view with its one.
    const int n = KindOf(c.mode).waveforms ? 1 : 2;
    const std::size_t chosen = std::size_t(n - 1);
    v.OpenRecordings(n, 8000, true, 40, 50000, [&](int i, CurveRecording& r) {
      // The other recording keeps an offset of 0, which shows below that the edit stays with the
      // chosen one.
      if (std::size_t(i) != chosen) return;
      r.left.copy.SetWaveOffsetMs(c.from);
      // A start away from 0 shows that the shift is added to the time shift, not put in its place.
      // Only the left copy gets it, yet the right one has to end at the same value.
      r.left.copy.SetOffset(3.0f);
    });
    ASSERT_TRUE(v.ChooseRecording(int(chosen)));
    GridEdit e;
    e.caption = "wav偏移(ms)";
    e.kind = GridKind::Number;
    e.number = c.to;
    v.Filled();
    v.Edit(e);
    EXPECT_EQ(v.Recordings()[chosen].left.copy.WaveOffsetMs(), c.stored);
    EXPECT_FLOAT_EQ(v.Recordings()[chosen].left.copy.Data().m_offset, 3.0f + c.shift);
    EXPECT_FLOAT_EQ(v.Recordings()[chosen].right->copy.Data().m_offset, 3.0f + c.shift);
    if (chosen > 0) { EXPECT_FLOAT_EQ(v.Recordings()[0].left.copy.Data().m_offset, 0.0f); }
    EXPECT_EQ(v.Redrawn(), c.redraw);
  }
}

TEST(CurveGridEdit, MagnificationRebuildsColumnsForTheViewsOwnRectangle) {
  FakeCurveView v;
  v.SetShows(CurveContent::kRecording);
  NoiseData samples;
  curvetest::MakeLog(samples, std::vector<float>(400, 50.0f));
  // The levels go into the copy before the view takes the recording; without samples there would
  // be nothing to build columns from.
  v.OpenRecordings(1, 8000, false, 40, 50000, [&samples](int, CurveRecording& r) { ASSERT_TRUE(r.left.copy.SetData(samples)); });
  GridEdit e;
  e.caption = "波形放大倍数";
  e.kind = GridKind::Number;
  e.number = 3;
  // The magnification is 3 both times, so the second pass shows that the columns are built again
  // for the new rectangle even when the value stays the same. A width remembered from the first
  // pass would fail here.
  for (BandRect rect : {BandRect{0, 0, 254, 300}, BandRect{10, 0, 164, 300}}) {
    v.Edit(e, rect);
    EXPECT_EQ(v.Recordings()[0].left.copy.IntColumns().count, PlotWidthOf(rect));
  }
}

TEST(CurveGridContent, TheNextLogStartsFromItsFirstRecording) {
  // The third recording of three chosen, then a log with two: the grid lists the two with the
  // first chosen and its offset, and a choice of a recording that is not there changes nothing.
  FakeCurveView v;
  v.Slot(0, "LAFi-1");
  v.OpenRecordings(3, 8000, false);
  GridEdit choose;
  choose.caption = "wav曲线";
  choose.kind = GridKind::Choice;
  choose.index = 2;
  EXPECT_TRUE(v.Edit(choose).rebuild);
  EXPECT_EQ(v.CurrentRecording(), 2);
  // Freeing the recordings must also give up the choice of the third, or index 2 would point past
  // the two opened next.
  v.FreeWaveData();
  EXPECT_EQ(v.CheckInvariants(), "");
  v.OpenRecordings(2, 8000, false);
  GridContent c = v.Content();
  EXPECT_EQ(Value(c, "wav曲线"), "choice|wav曲线设置|wav曲线|wav曲线1|wav曲线1,wav曲线2");
  ASSERT_NE(c.Find("wav偏移(ms)"), nullptr);
  // The refused choice still asks for a rebuild, which puts the grid's text back to the recording
  // really chosen.
  EXPECT_TRUE(v.Edit(choose).rebuild);  // no third recording
  EXPECT_EQ(v.CurrentRecording(), 0);
  GridEdit shift;
  shift.caption = "wav偏移(ms)";
  shift.kind = GridKind::Number;
  shift.number = 300;
  // The offset lands on the first recording, so the refused choice has not moved the target
  // either.
  v.Edit(shift);
  EXPECT_EQ(v.Recordings()[0].left.copy.WaveOffsetMs(), 300);
  EXPECT_EQ(v.Recordings()[1].left.copy.WaveOffsetMs(), 0);
}
