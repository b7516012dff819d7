#pragma once
// The curve view's document template, added to the shell's view registry.
void RegisterCurveViews();
