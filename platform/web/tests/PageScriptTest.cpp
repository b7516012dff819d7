// The text side of the web bridge: page URLs, script calls and page callbacks.
#include <gtest/gtest.h>

#include "platform/os/Paths.h"
#include "platform/web/PageScript.h"

using namespace tarvex::web;

TEST(PageUrl, FolderNamesOfEveryKindGiveAProperFileUrl) {
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"/opt/tarvex/map.html", "file:///opt/tarvex/map.html"},
      {"/home/u/Program Files/map.html", "file:///home/u/Program%20Files/map.html"},
      {"/tmp/a#b/50%/map.html", "file:///tmp/a%23b/50%25/map.html"},
      {"/数据/map.html", "file:///%E6%95%B0%E6%8D%AE/map.html"},
      {"/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/aa/bb/cc/dd/ee/ff/gg/hh/ii/jj/kk/ll/"
       "mm/nn/oo/pp/qq/rr/ss/tt/uu/vv/ww/xx/yy/zz/aaa/bbb/ccc/ddd/eee/fff/ggg/hhh/iii/jjj/kkk/lll/"
       "mmm/nnn/ooo/ppp/qqq/rrr/sss/ttt/uuu/map.html",
       nullptr},
  };
  for (const Case& c : cases) {
    std::string url = FileUrl(c.path);
    if (c.url) EXPECT_EQ(url, c.url);
    else EXPECT_EQ(url, std::string("file://") + c.path);  // deep paths are never cut
  }
  tarvex::os::SetProgramFolder("/srv/my app#1");
  EXPECT_EQ(GetMapPageUrl(), "file:///srv/my%20app%231/map.html");
  // The program folder outlives this test, so the value set above is not left for others.
  tarvex::os::SetProgramFolder({});
}

TEST(ScriptCall, ArgumentsAreJsonStringsAndOnlyPlainNamesAreCalled) {
  EXPECT_EQ(BuildScriptCall("AddMark", {"116.3972", "39.9075"}), R"(AddMark("116.3972","39.9075"))");
  EXPECT_EQ(BuildScriptCall("IsWebLoag", {}), "IsWebLoag()");
  // The quotes in the argument come out escaped, so the alert stays text inside the literal
  // instead of ending it and running.
  EXPECT_EQ(BuildScriptCall("GetSearchCoordinate", {"x\");alert(1);(\"\\\n\t"}),
            R"(GetSearchCoordinate("x\");alert(1);(\"\\\n\t"))");
  // Only the bytes E2 80 A8 become an escape; the three-byte characters around them pass through
  // as they are.
  EXPECT_EQ(BuildScriptCall("GetSearchCoordinate", {"首都\xE2\x80\xA8机场\x01"}),
            "GetSearchCoordinate(\"首都\\u2028机场\\u0001\")");
  for (const char* bad : {"", "a b", "f()", "1abc", "x;y", "a.b"}) EXPECT_EQ(BuildScriptCall(bad, {}), "") << bad;
}

TEST(PageCallbacks, MethodAndArgumentsAreSplitAndBadNamesRefused) {
  // The literals are split because a hex escape takes every hex digit that follows: "\x1f" joined
  // to "116.39" would be read as one longer escape.
  auto cb = ParsePageCallback("SetMoinitorPointLoc\x1f" "116.39\x1f" "39.9");
  ASSERT_TRUE(cb);
  EXPECT_EQ(cb->method, "SetMoinitorPointLoc");
  EXPECT_EQ(cb->args, (std::vector<std::string>{"116.39", "39.9"}));
  // One argument is enough for the parser; the minimum of two is checked in Invoke.
  auto one = ParsePageCallback("AddMoinitorPoint\x1f" "1");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->args.size(), 1u);
  EXPECT_FALSE(ParsePageCallback("bad name\x1f" "1\x1f" "2"));
  // With no separator the whole message is the method name.
  EXPECT_EQ(ParsePageCallback("CppCall")->args.size(), 0u);
}

#include "platform/web/WebPage.h"

TEST(PageCallbacks, ClientKeepsTwoArgumentsOfItsTwoMethodsOnly) {
  // No owner is set, so Invoke stores the texts and returns true without posting a message.
  WebPageClientCall client;
  std::string lon, lat;
  EXPECT_TRUE(client.Invoke("SetMoinitorPointLoc\x1f" "116.39\x1f" "39.9"));
  client.GetLocation(lon, lat);
  EXPECT_EQ(lon + "," + lat, "116.39,39.9");
  // Too few arguments, other names and other spellings change nothing.
  for (const char* m : {"AddMoinitorPoint\x1f" "1", "setmoinitorpointloc\x1f" "1\x1f" "2",
                        "CppCall\x1f" "1\x1f" "2", "AddMoinitorPoint"})
    EXPECT_FALSE(client.Invoke(m)) << m;
  // Invoke returns before storing anything when it refuses a message, so the first pair is still
  // there.
  client.GetLocation(lon, lat);
  EXPECT_EQ(lon + "," + lat, "116.39,39.9");
  // Arguments past the second are accepted and ignored, and the new pair replaces the old one
  // whichever of the two methods sent it.
  EXPECT_TRUE(client.Invoke("AddMoinitorPoint\x1f" "-122.4194\x1f" "-33.8688\x1f" "extra"));
  client.GetLocation(lon, lat);
  EXPECT_EQ(lon + "," + lat, "-122.4194,-33.8688");
}
