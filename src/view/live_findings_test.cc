#include "view/live_findings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

  void Read(const std::vector<JobFeature>& features) {
    for (const JobFeature& feature : features) findings_of_job_.Add(feature);
    findings_of_job_.Changed();
  }

  LiveDrawing drawing_;
  LiveDrawing::Cursor page_;
  std::string findings_;
  LiveFindings findings_of_job_{drawing_, "job.asc.attributes.csv"};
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

// However many features and changes come between two checks, they make
// one check; the job started over is null until its language is known,
// and then checked anew.
TEST_F(LiveFindingsTest, ChecksOnceForWhatCameSinceTheLastCheck) {
  findings_of_job_.Add(kJob[0]);
  findings_of_job_.Changed();
  Read({kJob[1]});
  Read({kJob[2]});
  ASSERT_TRUE(findings_of_job_.CheckOnce());
  EXPECT_FALSE(findings_of_job_.CheckOnce());
  EXPECT_EQ(Findings(), kBothWithout);
  findings_of_job_.StartOver();
  EXPECT_EQ(Findings(), "null");
  EXPECT_FALSE(findings_of_job_.CheckOnce());
  Read({kJob[0], kJob[1]});
  ASSERT_TRUE(findings_of_job_.CheckOnce());
  EXPECT_EQ(Findings(), "{\"lines\":[\"contour 2 has no elevation\",\"1 contour checked, without an attributes "
                        "file: 1 contour without an elevation\"],\"crossings\":[],\"clean\":false}");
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
