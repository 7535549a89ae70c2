#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/plotter_test_cases.h"
#include "readers/job_reader.h"
#include "readers/job_test_support.h"
#include "readers/read_error.h"

namespace carvelin {
namespace {

using job_test::Describe;
using job_test::WriteJob;

PlotterJob Read(const std::string& bytes) { return std::get<PlotterJob>(ReadJob(bytes)); }

std::string ReadMessage(const std::string& bytes) {
  try {
    Read(bytes);
  } catch (const ReadError& error) {
    return error.what();
  }
  return "(read without complaint)";
}

std::string PathText(const std::vector<MapPoint>& points) {
  return "path" + job_test::Text(points) + "\n";
}

class PlotterReaderTest : public testing::TestWithParam<Language> {
 protected:
  PlotterLanguage plotter_language() const {
    return GetParam() == Language::kHpgl ? PlotterLanguage::kHpgl : PlotterLanguage::kDmpl;
  }
};

INSTANTIATE_TEST_SUITE_P(BothLanguages, PlotterReaderTest,
                         testing::Values(Language::kHpgl, Language::kDmpl),
                         [](const auto& info) {
                           return info.param == Language::kHpgl ? "Hpgl" : "Dmpl";
                         });

TEST_P(PlotterReaderTest, ReadsLinesAndContoursAsTheirPenPaths) {
  const std::string file = WriteJob(GetParam(), [](FeatureWriter& w) {
    w.LineSegment({1000, 2000}, {1500, 2500});
    w.Contour(std::vector<MapPoint>{{100, 200}, {0, 5}, {110.5f, 210}, {120, 215.25f}});
    w.LineSegment({-3.5f, 4.25f}, {16512, 0.5f});
    // One usable point: a move with nothing drawn.
    w.Contour(std::vector<MapPoint>{{50, 60}, {-1, 70}});
    w.Contour(std::vector<MapPoint>{{300, 400}, {310, 410}});
  });
  const PlotterJob job = Read(file);
  EXPECT_EQ(job.language, GetParam());
  EXPECT_EQ(Describe(job),
            "path 1000,2000 1500,2500\n"
            "path 100,200 110.5,210 120,215.25\n"
            "path -3.5,4.25 16512,.5\n"
            "path 300,400 310,410\n")
      << file;
}

TEST_P(PlotterReaderTest, ReadsEverySymbolAsItsStrokes) {
  for (const plotter_test::SymbolCase& c : plotter_test::EverySymbolCase()) {
    SCOPED_TRACE(plotter_test::CaseName(c));
    // Each symbol between two lines, so that its first move and its end
    // are read where they meet other records.
    const std::string file = WriteJob(GetParam(), [&](FeatureWriter& w) {
      w.LineSegment({1, 2}, {3, 4});
      plotter_test::PlaceSymbol(w, c);
      plotter_test::PlaceSymbol(w, c);
      w.LineSegment({5, 6}, {7, 8});
    });
    std::string expected = "path 1,2 3,4\n";
    for (int twice = 0; twice < 2; ++twice) {
      for (const auto& stroke : plotter_test::ExpectedStrokes(c, plotter_language())) {
        expected += PathText(stroke);
      }
    }
    expected += "path 5,6 7,8\n";
    EXPECT_EQ(Describe(Read(file)), expected) << file;
  }
}

TEST_P(PlotterReaderTest, ReadsAJobWithoutFeaturesAsNoPaths) {
  EXPECT_EQ(Describe(Read(WriteJob(GetParam(), [](FeatureWriter&) {}))), "");
}

TEST_P(PlotterReaderTest, EverySpoiltByteGetsAMessage) {
  const std::string file = WriteJob(GetParam(), job_test::SampleMap);
  for (std::size_t i = 0; i < file.size(); ++i) {
    for (const char spoilt : {'\0', '-', '9', ',', ';', 'U', ' ', '\n', '\xe9'}) {
      std::string bytes = file;
      bytes[i] = spoilt;
      const auto read = [&] {
        try {
          Read(bytes);
        } catch (const ReadError&) {
        }
      };
      EXPECT_NO_THROW(read()) << i;
    }
  }
}

struct Malformed {
  std::string bytes;
  std::string message;
};

TEST(HpglReaderTest, NamesTheByteAndTheReasonOfEveryFault) {
  const std::vector<Malformed> cases = {
      {"DF;PU;SP2;VS;LT;;SP;\r\n",
       "byte 9: expected the HPGL header \"DF;PU;SP1;VS;LT;\", found \"2;VS;LT;;SP;\\x0D\\x0A\""},
      {"DF;PU;SP1;VS;LT;\r\n;SP;\r\n",
       "byte 17: a line end inside the file: the HPGL file is one line, whose only line end is its "
       "last two bytes"},
      {"DF;PU;SP1;VS;LT;PU1,2;PD3,4;\r\n", "byte 29: expected the HPGL trailer \";SP;\" before the line end"},
      {"DF;PU;SP1;VS;LT;SP;\r\n", "byte 17: expected PU or PD, found \"SP;\\x0D\\x0A\""},
      {"DF;PU;SP1;VS;LT;;SP;\r\n;SP;\r\n", "byte 23: nothing may follow the HPGL trailer and its line end"},
      {"DF;PU;SP1;VS;LT;PA1,2;;SP;\r\n", "byte 17: expected PU or PD, found \"PA1,2;;SP;\\x0D\\x0A\""},
      {"DF;PU;SP1;VS;LT;PU1,2;PD;;SP;\r\n", "byte 25: a pen-down without a point"},
      {"DF;PU;SP1;VS;LT;PU1;;SP;\r\n",
       "byte 20: expected the comma between a point's x and y, found \";;SP;\\x0D\\x0A\""},
      {"DF;PU;SP1;VS;LT;PU1,;;SP;\r\n", "byte 21: expected a number, found \";;SP;\\x0D\\x0A\""},
      {"DF;PU;SP1;VS;LT;PU1,2PD3,4;;SP;\r\n",
       "byte 22: expected \";\" after the point, found \"PD3,4;;SP;\\x0D\\x0A\""},
      {"DF;PU;SP1;VS;LT;PU1,2,3,4;;SP;\r\n",
       "byte 22: expected \";\" after the point, found \",3,4;;SP;\\x0D\\x0A\""},
      {"DF;PU;SP1;VS;LT;PU1,2E+99;;SP;\r\n", "byte 21: the number lies beyond single precision"},
      {"DF;PU;SP1;VS;LT;PU-,2;;SP;\r\n", "byte 19: expected a number, found \"-,2;;SP;\\x0D\\x0A\""},
      {"DF;PU;SP1;VS;LT;PU1,2 ;;SP;\r\n", "byte 22: expected \";\" after the point, found \" ;;SP;\\x0D\\x0A\""},
      {"DF;PU;SP1;VS;LT;PU1,2;PD3,4;PD5,6;PD7,8;PD9,10;PD11,12;PX",
       "byte 56: expected PU or PD, found \"PX\""},
  };
  for (const Malformed& c : cases) EXPECT_EQ(ReadMessage(c.bytes), c.message) << c.bytes;
}

TEST(DmplReaderTest, NamesTheByteAndTheReasonOfEveryFault) {
  const std::vector<Malformed> cases = {
      {";: ETO3 U H A EC1 P1 LOU P0\r\n",
       "byte 24: expected the DMPL header \";: ETO3 U H A EC1 P1 LO \", found \"U P0\\x0D\\x0A\""},
      {";: ETO3 U H A EC1 P1 LO U P0\n", "byte 27: expected U, D or a point, found \"P0\\x0A\""},
      {";: ETO3 U H A EC1 P1 LO U 1,2 D 3,4 \r\n", "byte 37: expected the DMPL trailer \"U P0\" before the line end"},
      {";: ETO3 U H A EC1 P1 LO U 1,2 X 3,4 U P0\r\n",
       "byte 31: expected U, D or a point, found \"X 3,4 U P0\\x0D\\x0A\""},
      {";: ETO3 U H A EC1 P1 LO U1,2 U P0\r\n", "byte 26: expected a blank after U, found \"1,2 U P0\\x0D\\x0A\""},
      {";: ETO3 U H A EC1 P1 LO D 1,2,3 U P0\r\n",
       "byte 30: expected a blank, U or D after the point, found \",3 U P0\\x0D\\x0A\""},
      {";: ETO3 U H A EC1 P1 LO D 1 2 U P0\r\n",
       "byte 28: expected the comma between a point's x and y, found \" 2 U P0\\x0D\\x0A\""},
      {";: ETO3 U H A EC1 P1 LO \r\nU P0\r\n",
       "byte 25: a line end inside the file: the DMPL file is one line, whose only line end is its "
       "last two bytes"},
      {";: ETO3 U H A EC1 P1 LO U P0\r\n ", "byte 31: nothing may follow the DMPL trailer and its line end"},
  };
  for (const Malformed& c : cases) EXPECT_EQ(ReadMessage(c.bytes), c.message) << c.bytes;
}

// The pen stays down from one D item's points to the next: a contour's
// draws, each with its own D, make one path.
TEST(DmplReaderTest, DrawsFromWherePenWentDown) {
  EXPECT_EQ(Describe(Read(";: ETO3 U H A EC1 P1 LO D 1,2 3,4 D 5,6U 7,8 D 9,10 U P0\r\n")),
            "path 0,0 1,2 3,4 5,6\npath 7,8 9,10\n");
}

}  // namespace
}  // namespace carvelin
