// The name a save writes for a dialog's answer.
#include <gtest/gtest.h>

#include "platform/gui/FileDialogs.h"

TEST(SavePath, TheExtensionIsAddedOnlyWhereTheNameLacksIt) {
  struct Case {
    const char* answer;
    const char* extension;
    const char* path;
  } cases[] = {
      {"/t/victim", "wav", "/t/victim.wav"},
      {"/t/victim.wav", "wav", "/t/victim.wav"},
      {"/t/victim.WAV", "wav", "/t/victim.WAV"},     // any letter case
      {"/t/data.XlSx", "xlsx", "/t/data.XlSx"},
      {"/t/data.xls", "xlsx", "/t/data.xls.xlsx"},   // another extension is part of the name
      {"/t/run.txt", "log", "/t/run.txt.log"},
      {"/t/site.A", "log", "/t/site.A.log"},
      {"/t/v.1/name", "pdf", "/t/v.1/name.pdf"},     // a dot in a folder's name
      {"/t/wav", "wav", "/t/wav.wav"},
      {"/t/.wav", "wav", "/t/.wav.wav"},             // a hidden file's whole name
      {"/t/any.thing", "", "/t/any.thing"},          // no extension to add
      {"", "wav", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tarvex::gui::WithExtension(c.answer, c.extension), c.path) << c.answer << " + " << c.extension;
}
