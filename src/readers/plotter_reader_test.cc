#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "testing/plotter_test_cases.h"
#include "testing/test_tool.h"
#include "testing/job_test_support.h"
#include "readers/read_error.h"

namespace carvelin {

// The language by its name, not its bytes, in the test's listing; beside
// Language, where the test's printer looks for it.
void PrintTo(Language language, std::ostream* out) { *out << LanguageName(language); }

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

// An HPGL text of pen paths, a path ("PUx,y;PDx,y;...;") a piece.
std::vector<std::string> PathsOf(const std::string& hpgl) {
  std::vector<std::string> paths;
  for (std::size_t at = 0; at < hpgl.size();) {
    const std::size_t next = hpgl.find("PU", at + 1);
    const std::size_t end = next == std::string::npos ? hpgl.size() : next;
    paths.push_back(hpgl.substr(at, end - at));
    at = end;
  }
  return paths;
}

class PlotterReaderTest : public testing::TestWithParam<Language> {
 protected:
  bool hpgl() const { return GetParam() == Language::kHpgl; }
  // A whole file of the language around `records`.
  std::string File(const std::string& records) const {
    return hpgl() ? "DF;PU;SP1;VS;LT;" + records + ";SP;\r\n" : ";: ETO3 U H A EC1 P1 LO " + records + "U P0\r\n";
  }
};

INSTANTIATE_TEST_SUITE_P(BothLanguages, PlotterReaderTest,
                         testing::Values(Language::kHpgl, Language::kDmpl),
                         [](const auto& info) {
                           return info.param == Language::kHpgl ? "Hpgl" : "Dmpl";
                         });

// Two lines, a contour of three points between them, one of a single
// point (a move that draws nothing) and one of two.
TEST_P(PlotterReaderTest, ReadsLinesAndContoursAsTheirPenPaths) {
  const std::string file =
      File(hpgl() ? "PU1000,2000;PD1500,2500;PU100,200;PD110.5,210;PD120,215.25;PU-3.5,4.25;PD16512,.5;"
                    "PU50,60;PU300,400;PD310,410;"
                  : "U 1000,2000 D 1500,2500  U 100,200 D 110.5,210 D 120,215.25U -3.5,4.25 D 16512,.5  "
                    "U 50,60 U 300,400 D 310,410");
  const PlotterJob job = Read(file);
  EXPECT_EQ(job.language, GetParam());
  EXPECT_EQ(Describe(job),
            "path 1000,2000 1500,2500\n"
            "path 100,200 110.5,210 120,215.25\n"
            "path -3.5,4.25 16512,.5\n"
            "path 300,400 310,410\n")
      << file;
}

// The file of every written-out drawing, each twice and then a line, so
// that symbols meet symbols and lines at both ends, as carvelin-convert
// reads it and writes its pen paths again in HPGL: each path a move to
// its start and draws through its points, which is the written-out HPGL
// drawing without its closing pen-up.
TEST_P(PlotterReaderTest, ReadsEveryWrittenOutDrawingAsItsStrokes) {
  // Where DMPL draws the largest plugged oil producer (at 1000,2000) apart.
  const std::vector<std::pair<std::string, std::string>> dmpl_apart = {
      {"PD1154,2161;", "PD1151,2161;"}, {"PD1003,1879;", "PD1004,1879;"}};
  std::string records;
  std::vector<std::string> expected;
  for (const plotter_test::WrittenOutSymbol& symbol : plotter_test::WrittenOutSymbols()) {
    records += hpgl() ? symbol.hpgl + symbol.hpgl + "PU1,2;PD3,4;" : symbol.dmpl + symbol.dmpl + "U 1,2 D 3,4 ";
    std::string strokes = symbol.hpgl.substr(0, symbol.hpgl.rfind(";PU")) + ";";
    if (!hpgl() && symbol.kind == "5" && symbol.size == "4") {
      for (const auto& [hpgl_vertex, dmpl_vertex] : dmpl_apart) {
        strokes.replace(strokes.find(hpgl_vertex), hpgl_vertex.size(), dmpl_vertex);
      }
    }
    const std::vector<std::string> paths = PathsOf(strokes);
    for (int twice = 0; twice < 2; ++twice) expected.insert(expected.end(), paths.begin(), paths.end());
    expected.push_back("PU1,2;PD3,4;");
  }
  const TemporaryDirectory directory;
  const std::string input = directory.File(hpgl() ? "symbols.hpgl" : "symbols.dmpl");
  std::ofstream(input, std::ios::binary) << File(records);
  const ProgramRun run = RunProgram({ProgramPath("carvelin-convert"), input, "-o", directory.File("paths.hpgl")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream converted(directory.File("paths.hpgl"), std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(converted), {}};
  ASSERT_TRUE(text.starts_with("DF;PU;SP1;VS;LT;") && text.ends_with(";SP;\r\n")) << text;
  EXPECT_EQ(PathsOf(text.substr(16, text.size() - 22)), expected);
}

TEST_P(PlotterReaderTest, ReadsAJobWithoutFeaturesAsNoPaths) {
  EXPECT_EQ(Describe(Read(File(""))), "");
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
      {";: ETO3 U H A EC1 P1 LO \nU P0\n",
       "byte 25: a line end inside the file: the DMPL file is one line, whose only line end is its "
       "last two bytes"},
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
