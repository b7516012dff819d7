// The airport-noise forms in the running program (gui, under Xvfb, with the test host's steps
// of host/AirportSteps.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "OwnXServer.h"
#include "TarvexProcess.h"

TEST(AirportForms, SingleFormsNameTheirFrameWhenActivated) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  TarvexProcess p(TestInstance("forms-caption"), "cmd 65001;formdump a;cmd 32864;formdump m;exit", {},
                  {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("a.caption"), "机场维护");
  EXPECT_EQ(p.Value("m.caption"), "点位管理");
}
