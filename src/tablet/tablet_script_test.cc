#include "tablet/tablet_script.h"

#include <gtest/gtest.h>

#include <string>

namespace carvelin {
namespace {

struct GoodCase {
  const char* name;
  const char* text;
  TabletScript script;
};

TEST(TabletScriptTest, ReadsGoodScripts) {
  const GoodCase cases[] = {
      {"empty", "", {}},
      {"comments and blank lines only", "# a map\n\n   \n\t# indented comment\n", {}},
      {"clicks in order",
       "click 2000 2000 1\nclick 12000 2500 0\n",
       {{{2000, 2000, 1}, {12000, 2500, 0}}, {}}},
      {"the range ends", "click 0 0 0\nclick 16383 16383 7", {{{0, 0, 0}, {16383, 16383, 7}}, {}}},
      {"tabs, CR LF and trailing comments",
       "\tclick\t5 6  2 # left\r\nclick 7 8 3#right\r\n",
       {{{5, 6, 2}, {7, 8, 3}}, {}}},
      {"a stroke",
       "stroke\n  100 200 1\n  101 202 1\n  101 202 0\nend\n",
       {{}, {{{100, 200, 1}, {101, 202, 1}, {101, 202, 0}}}}},
      {"clicks and strokes keep their own order",
       "click 1 2 1\nstroke # first\n10 20 1\nend\nclick 3 4 2\nstroke\n30 40 2\nend\n",
       {{{1, 2, 1}, {3, 4, 2}}, {{{10, 20, 1}}, {{30, 40, 2}}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseTabletScript(c.text), c.script) << c.name;
  }
}

struct BadCase {
  const char* text;
  const char* message;
};

TEST(TabletScriptTest, NamesTheLineAndTheReasonOfAnError) {
  const BadCase cases[] = {
      {"click 1 2\n", "line 1: click needs X Y BUTTON"},
      {"click 1 2 3 4\n", "line 1: click needs X Y BUTTON"},
      {"# map\n\nclick 1 2 3\nclick 1 2 8\n", "line 4: button must be 0 to 7"},
      {"click 1 2 b\n", "line 1: button must be 0 to 7"},
      {"click 16384 0 0\n", "line 1: X must be 0 to 16383"},
      {"click 1.5 0 0\n", "line 1: X must be 0 to 16383"},
      {"click +5 0 0\n", "line 1: X must be 0 to 16383"},
      {"click 0x10 0 0\n", "line 1: X must be 0 to 16383"},
      {"click 0 -1 0\n", "line 1: Y must be 0 to 16383"},
      {"tap 1 2 3\n", "line 1: expected 'click X Y BUTTON' or 'stroke'"},
      {"1 2 3\n", "line 1: expected 'click X Y BUTTON' or 'stroke'"},
      {"Click 1 2 3\n", "line 1: expected 'click X Y BUTTON' or 'stroke'"},
      {"end\n", "line 1: 'end' without 'stroke'"},
      {"stroke now\n", "line 1: nothing may follow 'stroke'"},
      {"stroke\n1 2 1\nend 3\n", "line 3: nothing may follow 'end'"},
      {"stroke\n# nothing yet\nend\n", "line 3: stroke has no points"},
      {"stroke\n1 2\nend\n", "line 2: a stroke point needs X Y BUTTON"},
      {"stroke\n1 2 9\nend\n", "line 2: button must be 0 to 7"},
      {"stroke\n1 2 1\nclick 1 2 1\nend\n", "line 3: 'click' inside a stroke: close it with 'end' first"},
      {"stroke\n1 2 1\nstroke\n", "line 3: 'stroke' inside a stroke: close it with 'end' first"},
      {"click 1 2 3\nstroke\n1 2 1\n", "line 2: stroke has no 'end'"},
  };
  for (const auto& c : cases) {
    try {
      ParseTabletScript(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScriptError& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.text;
    }
  }
}

}  // namespace
}  // namespace carvelin
