#pragma once
// The result views as the shell knows them: their document templates, the openers of the
// messages, the command and the document's requests that open or feed them, and their answers
// to the frames, added to the shell's view registry.

// The result views' document templates.
constexpr int kStatisticsTemplate = 3;
constexpr int kSpectrumTemplate = 4;
constexpr int kEventsTemplate = 6;
constexpr int kEventDetailTemplate = 7;
constexpr int kOctTemplate = 8;
constexpr int kLeqTemplate = 9;
constexpr int kDb31470Template = 10;

void RegisterResultViews();
