#include "view/live_findings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "readers/job_stream.h"
#include "testing/job_test_support.h"
#include "view/json_text.h"
#include "view/test_drawing.h"

namespace carvelin {
namespace {

constexpr std::size_t kAll = 1 << 20;

// A map's edge from 0,0 to 10,10 and two contours across it.
const std::vector<JobFeature> kJob = {
    LineRecord{{0, 0}, {10, 10}},
    PolyRecord{{{0, 2}, {10, 2}}},
    PolyRecord{{{0, 8}, {10, 8}}},
};

AttributeRow Elevation(std::size_t feature, const JobFeature& contour, float elevation) {
  return {feature, *KeyOf(contour), {.elevation = elevation}};
}

class LiveFindingsTest : public testing::Test {
 protected:
  LiveFindingsTest() { drawing_.Publish(StatusChange("{}")); }

  // The findings as the pages have them now.
  std::string Findings() {
    const std::string events = drawing_.NextEvents(page_, kAll);
    const std::size_t at = events.rfind("{\"findings\":");
    if (at != std::string::npos) findings_ = events.substr(at + 12, events.rfind('}') - at - 12);
    return findings_;
  }

  // As the follower reads the job: into the geometry, then the findings
  // are told.
  void Read(const std::vector<JobFeature>& features) {
    for (const JobFeature& feature : features) geometry_.Add(feature);
    findings_of_job_.Changed();
  }
  void StartOver() {
    geometry_.StartOver();
    findings_of_job_.StartOver();
  }

  LiveDrawing drawing_;
  LiveDrawing::Cursor page_;
  std::string findings_;
  JobGeometry geometry_;
  LiveFindings findings_of_job_{drawing_, geometry_, "job.asc.attributes.csv"};
};

const std::string kBothWithout =
    "{\"lines\":[\"contour 2 has no elevation\",\"contour 3 has no elevation\",\"2 contours checked, without an "
    "attributes file: 2 contours without an elevation\"],\"crossings\":[],\"clean\":false}";

TEST_F(LiveFindingsTest, TheFindingsAreOfTheRowsTheAttributesFileHolds) {
  EXPECT_EQ(Findings(), "null");
  // Until the job's language is known, nothing is checked.
  findings_of_job_.SetRows({});
  EXPECT_FALSE(findings_of_job_.CheckOnce());
  findings_of_job_.SetRows({Elevation(2, kJob[1], 100)});
  Read(kJob);
  ASSERT_TRUE(findings_of_job_.CheckOnce());
  EXPECT_EQ(Findings(), "{\"lines\":[\"contour 3 has no elevation\",\"2 contours checked, with "
                        "job.asc.attributes.csv: 1 contour without an elevation\"],\"crossings\":[],\"clean\":false}");
  // The rows change: contour 3 has its elevation, and a row of a feature
  // the job does not have is found.
  findings_of_job_.SetRows({Elevation(2, kJob[1], 100), Elevation(3, kJob[2], 110), Elevation(9, kJob[2], 120)});
  ASSERT_TRUE(findings_of_job_.CheckOnce());
  EXPECT_EQ(Findings(),
            "{\"lines\":[\"job.asc.attributes.csv: the row of feature 9, a contour at 0,8, matches no feature: the "
            "job has 3 features\",\"2 contours checked, with job.asc.attributes.csv: 1 row that matches no "
            "feature\"],\"crossings\":[],\"clean\":false}");
  // Nothing changed: no check.
  EXPECT_FALSE(findings_of_job_.CheckOnce());
}

// A page is sent the first findings of a large job and told how many
// more there are, and the crossings among them are ringed.
TEST_F(LiveFindingsTest, APageIsSentTheFirstFindingsAndHowManyMore) {
  constexpr int kAcross = LiveFindings::kListed + 2;
  std::vector<JobFeature> job = {PolyRecord{{{5, 0}, {5, kAcross + 1}}}};
  for (int y = 1; y <= kAcross; ++y)
    job.push_back(PolyRecord{{{0, static_cast<float>(y)}, {10, static_cast<float>(y)}}});
  Read(job);
  ASSERT_TRUE(findings_of_job_.CheckOnce());
  std::string lines;
  std::string rings;
  for (int y = 1; y <= static_cast<int>(LiveFindings::kListed); ++y) {
    lines += "\"contour 1 crosses contour " + std::to_string(y + 1) + " at 5," + std::to_string(y) + "\",";
    rings += (y > 1 ? ",[5," : "[5,") + std::to_string(y) + "]";
  }
  EXPECT_EQ(Findings(), "{\"lines\":[" + lines +
                            "\"and 1005 more: carvelin-convert --check lists them all\",\"1003 contours checked, "
                            "without an attributes file: 1002 crossings, 1003 contours without an elevation\"],"
                            "\"crossings\":[" +
                            rings + "],\"clean\":false}");
}

// However many features and changes come between two checks, they make
// one check; the job started over is null until its language is known,
// and then checked anew.
TEST_F(LiveFindingsTest, ChecksOnceForWhatCameSinceTheLastCheck) {
  Read({kJob[0]});
  Read({kJob[1]});
  Read({kJob[2]});
  ASSERT_TRUE(findings_of_job_.CheckOnce());
  EXPECT_FALSE(findings_of_job_.CheckOnce());
  EXPECT_EQ(Findings(), kBothWithout);
  StartOver();
  EXPECT_EQ(Findings(), "null");
  EXPECT_FALSE(findings_of_job_.CheckOnce());
  Read({kJob[0], kJob[1]});
  ASSERT_TRUE(findings_of_job_.CheckOnce());
  EXPECT_EQ(Findings(), "{\"lines\":[\"contour 2 has no elevation\",\"1 contour checked, without an attributes "
                        "file: 1 contour without an elevation\"],\"crossings\":[],\"clean\":false}");
}

// A snapshot of the job started over is checked afresh, though the
// findings are told of it only after the job is.
TEST_F(LiveFindingsTest, ASnapshotOfTheJobStartedOverIsCheckedAfresh) {
  Read(kJob);
  ASSERT_TRUE(findings_of_job_.CheckOnce());
  geometry_.StartOver();
  Read({kJob[0], kJob[1]});
  ASSERT_TRUE(findings_of_job_.CheckOnce());
  EXPECT_EQ(Findings(), "{\"lines\":[\"contour 2 has no elevation\",\"1 contour checked, without an attributes "
                        "file: 1 contour without an elevation\"],\"crossings\":[],\"clean\":false}");
}

// A job's features as its file has them, as the follower reads them.
std::vector<JobFeature> FeaturesOf(const std::string& bytes) {
  std::vector<JobFeature> features;
  const FeatureSink keep = [&](const JobFeature& feature) {
    if (KindOf(feature)) features.push_back(feature);
  };
  JobStream stream;
  stream.Feed(bytes, keep);
  stream.Finish(keep);
  return features;
}

// The findings' lines as the pages are sent them.
std::string LinesJson(std::string_view text) {
  std::string json = "{\"lines\":[";
  for (bool first = true; !text.empty(); first = false) {
    if (!first) json += ',';
    AppendJsonString(json, text.substr(0, text.find('\n')));
    text.remove_prefix(text.find('\n') + 1);
  }
  return json + "]";
}

struct CheckedJobCase {
  std::string name;
  Language language;
  job_test::Features features;
  // What the rows set, each for the feature of its number as it is; then
  // rows that match no feature.
  std::vector<std::pair<std::size_t, FeatureAttributes>> set;
  std::vector<AttributeRow> unmatched;
  std::string text;  // of carvelin-convert --check
  std::string crossings;
};

// The check reads the features where the view keeps them, and finds what
// carvelin-convert --check finds in the job's file, byte for byte, whether
// it checks them all at once or as they come; a plotter file's pen paths
// are in plotter units, their rows' keys in inches.
TEST_F(LiveFindingsTest, FindsWhatTheJobsCheckFindsInItsFile) {
  const std::vector<CheckedJobCase> cases = {
      {"crossings, dangling ends, an end that meets a contour of one vertex, a withdrawn and an unelevated contour",
       Language::kAsciiGraphics,
       [](FeatureWriter& writer) {
         // A contour's points at 0 are left out: the map is from 1,1 to 11,11.
         writer.LineSegment({1000, 1000}, {11000, 11000});
         const std::vector<std::vector<MapPoint>> contours = {
             {{1000, 3000}, {6000, 3000}},  // stops on contour 3
             {{6000, 1000}, {6000, 11000}},
             {{1000, 9000}, {5000, 9000}},
             {{5010, 9000}},
             {{1000, 11000}, {11000, 1000}},  // withdrawn: it would cross 3 and 9
             {{2000, 7000}, {3000, 7000}, {3000, 8000}, {2010, 7000}},
         };
         for (const std::vector<MapPoint>& contour : contours) writer.Contour(contour);
         job_test::Place(writer, "3", "2", {2500, 3000});
         writer.Contour(std::vector<MapPoint>{{1000, 6000}, {11000, 6000}});
       },
       {{2, {.elevation = 100}},
        {3, {.elevation = 110}},
        {4, {.elevation = 120}},
        {5, {.elevation = 120}},
        {6, {.withdrawn = true}},
        {7, {.elevation = 130}}},
       {{8, {FeatureKind::kWellSymbol, 2500, 3001}, {.name = "MW-1"}},
        {20, {FeatureKind::kPointMarker, 1000, 2000}, {.name = "x"}}},
       "contour 2 crosses contour 3 at 6,3\n"
       "contour 3 crosses contour 9 at 6,6\n"
       "contour 2 has a dangling end at 6,3: no other contour's end and no edge of the map within .02 inch\n"
       "contour 9 has no elevation\n"
       "job.asc.attributes.csv: the row of feature 8, a well symbol at 2.5,3.001, matches no feature: feature 8 is "
       "a well symbol at 2.5,3\n"
       "job.asc.attributes.csv: the row of feature 20, a point marker at 1,2, matches no feature: the job has 9 "
       "features\n"
       "6 contours checked, with job.asc.attributes.csv: 2 crossings, 1 dangling end, 1 contour without an "
       "elevation, 2 rows that match no feature\n",
       "[[6,3],[6,6]]"},
      {"pen paths",
       Language::kHpgl,
       [](FeatureWriter& writer) {
         writer.LineSegment({1000, 1000}, {11000, 11000});
         writer.Contour(std::vector<MapPoint>{{1000, 3000}, {6000, 3000}});
       },
       {{2, {.withdrawn = true}}},
       {{1, {FeatureKind::kPenPath, 1001, 1000}, {.name = "x"}}},
       "job.asc.attributes.csv: the row of feature 1, a pen path at 1.001,1, matches no feature: feature 1 is a pen "
       "path at 1,1\n"
       "no contours checked (a plotter file's pen paths are not told apart into contours), with "
       "job.asc.attributes.csv: 1 row that matches no feature\n",
       "[]"},
  };
  for (const CheckedJobCase& test : cases) {
    const std::string bytes = job_test::WriteJob(test.language, test.features);
    const std::vector<JobFeature> features = FeaturesOf(bytes);
    std::vector<AttributeRow> rows = test.unmatched;
    for (const auto& [feature, attributes] : test.set) rows.push_back({feature, *KeyOf(features[feature - 1]), attributes});
    std::sort(rows.begin(), rows.end(), [](const AttributeRow& a, const AttributeRow& b) { return a.feature < b.feature; });
    JobSource file = job_test::SourceOf(bytes);
    EXPECT_EQ(CheckJob(file, rows, "job.asc.attributes.csv", kDefaultEndTolerance).text, test.text) << test.name;

    const std::string findings = LinesJson(test.text) + ",\"crossings\":" + test.crossings + ",\"clean\":false}";
    StartOver();
    findings_of_job_.SetRows(rows);
    const auto half = features.begin() + static_cast<std::ptrdiff_t>(features.size() / 2);
    Read({features.begin(), half});
    ASSERT_TRUE(findings_of_job_.CheckOnce());
    Read({half, features.end()});
    ASSERT_TRUE(findings_of_job_.CheckOnce());
    EXPECT_EQ(Findings(), findings) << test.name << ", as it came";
    StartOver();
    Read(features);
    ASSERT_TRUE(findings_of_job_.CheckOnce());
    EXPECT_EQ(Findings(), findings) << test.name << ", all at once";
  }
}

// Served on a thread of its own, the check comes of itself after a change,
// and the serving stops when told, in its pause too.
TEST_F(LiveFindingsTest, ServedTheFindingsComeOfThemselves) {
  // The drawing tells of news while it is locked: it is read apart.
  std::mutex mutex;
  std::condition_variable told;
  int news = 0;
  drawing_.Listen([&] {
    const std::lock_guard lock(mutex);
    ++news;
    told.notify_all();
  });
  std::thread serving([this] { findings_of_job_.Serve(); });
  Read(kJob);
  for (bool found = false; !found;) {
    int seen = 0;
    {
      const std::lock_guard lock(mutex);
      seen = news;
    }
    found = drawing_.NextEvents(page_, kAll).find(kBothWithout) != std::string::npos;
    std::unique_lock lock(mutex);
    if (!found && !told.wait_for(lock, std::chrono::seconds(30), [&] { return news != seen; })) {
      ADD_FAILURE() << "no findings";
      break;
    }
  }
  findings_of_job_.Stop();
  serving.join();
}

}  // namespace
}  // namespace carvelin
