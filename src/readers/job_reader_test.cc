#include "readers/job_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "readers/job_test_support.h"
#include "readers/read_error.h"

namespace carvelin {
namespace {

TEST(JobReaderTest, TellsTheLanguageFromTheContent) {
  for (const Language language : {Language::kAsciiGraphics, Language::kHpgl, Language::kDmpl}) {
    for (const job_test::Features& features :
         std::vector<job_test::Features>{[](FeatureWriter&) {}, job_test::SampleMap}) {
      const std::string file = job_test::WriteJob(language, features);
      EXPECT_EQ(DetectLanguage(file), language) << file;
      const Job job = ReadJob(file);
      EXPECT_EQ(std::holds_alternative<AsciiJob>(job), language == Language::kAsciiGraphics);
    }
  }
}

TEST(JobReaderTest, RefusesWhatIsNoneOfTheLanguages) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "byte 1: the file is empty"},
      {"\x89PNG\r\n", "not a Carvelin job file: it begins with \"\\x89PNG\", where a job begins with an ASCII graphics record keyword (line, symbol, ptmark, poly, symdef or EOF), the HPGL header \"DF;\" or the DMPL header \";:\""},
      {" line\r\n", "not a Carvelin job file: it begins with \" line\", where a job begins with an ASCII graphics record keyword (line, symbol, ptmark, poly, symdef or EOF), the HPGL header \"DF;\" or the DMPL header \";:\""},
      {"IN;PA1,2;", "not a Carvelin job file: it begins with \"IN;PA1,2;\", where a job begins with an ASCII graphics record keyword (line, symbol, ptmark, poly, symdef or EOF), the HPGL header \"DF;\" or the DMPL header \";:\""},
  };
  for (const auto& [bytes, message] : cases) {
    try {
      ReadJob(bytes);
      ADD_FAILURE() << "read without complaint: " << bytes;
    } catch (const ReadError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

}  // namespace
}  // namespace carvelin
