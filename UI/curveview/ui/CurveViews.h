#pragma once
// The curve view as the shell knows it: its document template, the openers of the program's
// messages that open a file in it, and its answers to the frames and the start check, added
// to the shell's view registry.

// The curve view's document template.
constexpr int kCurveTemplate = 1;

void RegisterCurveViews();
