#pragma once
// The result views' document templates, added to the shell's view registry.
void RegisterResultViews();
