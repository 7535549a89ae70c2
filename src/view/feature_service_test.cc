/*
 * Drives the features service as a client would, through a view server on loopback and an HTTP
 * client, and compares statuses, headers and bodies, many of them to the byte. The fixture tells
 * one small job to the geometry and the service, then leaves the server answering on a thread of
 * its own. Each test then changes one of three inputs between requests, the points file, the
 * attributes or the job's features, and asks again. Expected coordinates follow from the points
 * file: longitude is -97 + x/10 and latitude 32 + y/10, for x and y in inches of the tablet.
 */
#include "view/feature_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

#include "testing/fake_watched_file.h"
#include "platform/interrupt.h"
#include "view/test_follower.h"
#include "view/view_server.h"

namespace carvelin {
namespace {

// Given both to the server and to the clients; a request that brings it neither as a header nor in
// the query is answered 401.
constexpr const char* kToken = "5ec7e7";

// Attributes as a test sets them.
class SetAttributes : public CurrentAttributes {
 public:
  // The version must move with every change of the map, as the ETag stands for the state of the
  // attributes as well as of the job.
  std::uint64_t version() const override { return version_; }
  std::map<std::size_t, FeatureAttributes> Current() const override { return set_; }
  // Replaces the whole entry of a feature, so Set(3, {}) also takes back a withdrawal. The map has
  // no lock: tests call this between requests, while the server's thread reads it only to answer
  // one.
  void Set(std::size_t feature, FeatureAttributes attributes) {
    set_[feature] = std::move(attributes);
    ++version_;
  }

 private:
  std::uint64_t version_ = 1;
  std::map<std::size_t, FeatureAttributes> set_;
};

// A sheet in longitude and latitude (EPSG:4326, which gives latitude
// first): an inch of the tablet is a tenth of a degree, the tablet's
// origin at 97 W, 32 N.
constexpr const char* kPoints =
    "#CRS: EPSG:4326\n"
    "0,0,-97,32\n"
    "10,0,-96,32\n"
    "0,10,-97,33\n";
// The name by which requests and answers give the system of kPoints. Coordinates asked for under
// it come latitude first, those in CRS84 longitude first.
constexpr const char* kWgs84 = "http://www.opengis.net/def/crs/EPSG/0/4326";

// The service of a job of a line, a well symbol and a contour, on a free
// loopback port while the object lives; the client carries the token as
// a header.
class FeatureServiceTest : public testing::Test {
 protected:
  // The server is bound here, before the client is made, because port 0 asks for a free port and
  // the client needs the number that Bind returns.
  FeatureServiceTest()
      : server_(drawing_, {}, kToken, nullptr, &service_), port_(server_.Bind("127.0.0.1", 0)),
        client_("127.0.0.1", port_) {
    // The job is told before the serving thread starts, so the first request finds all of it.
    // Numbers run through the whole job, not through each collection: the line is 1 and the
    // contour 3 in "lines", the well symbol is 2 in "points".
    points_file_.Create(kPoints);
    Tell(geometry_, service_, LineRecord{{1, 1}, {2, 3}});
    Tell(geometry_, service_, WellSymbolRecord{"1", "1", {5, 5}});
    Tell(geometry_, service_, PolyRecord{{{0, 0}, {1, 0}, {1, 1}}});
    service_.Flush();
    client_.set_bearer_token_auth(kToken);
    // Started last, when everything the server reads has been built and filled.
    serving_ = StartThreadWithoutStopSignals([this] { server_.Serve(); });
  }
  // Stop has to come before join, which waits for Serve to return. The thread must be joined here,
  // as destroying a std::thread that is still joinable ends the program.
  ~FeatureServiceTest() override {
    server_.Stop();
    serving_.join();
  }

  // Links in the answers are absolute, so the expected text needs the port, which differs from run
  // to run.
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Status, content type and body.
  std::string Got(const std::string& path) {
    // Puts the three in one string, such as "200 application/json\n{...}\n", so that a single
    // comparison covers them and substr(0, 3) is the status. A request that fails in transport
    // gives "no answer" in place of a crash on an empty result.
    const httplib::Result result = client_.Get(path.c_str());
    if (!result) return "no answer";
    return std::to_string(result->status) + " " + result->get_header_value("Content-Type") + "\n" + result->body;
  }

  // The order of these members matters, as they are constructed from the top down: the placement
  // holds the points file, the service holds the geometry, the placement and the attributes, the
  // server holds the service, and the port comes from the bound server. They are destroyed in
  // reverse, each before what it refers to.
  FakeWatchedFile points_file_;
  JobPlacement placement_{points_file_, "job.asc.points"};
  SetAttributes attributes_;
  JobGeometry geometry_;
  FeatureService service_{"job.asc", geometry_, placement_, attributes_};
  LiveDrawing drawing_;
  ViewServer server_;
  int port_;
  httplib::Client client_;
  std::thread serving_;
};

TEST_F(FeatureServiceTest, ServesEachFeatureWithItsAttributesInLongitudeAndLatitude) {
  // Only feature 1 has attributes; feature 3 shows that an elevation or a name not set is served
  // as null, not left out.
  attributes_.Set(1, {120.5f, "Fault A", false});
  // The line's (1, 1) becomes -97 + 0.1 = -96.9 and 32 + 0.1 = 32.1, its (2, 3) becomes -96.8 and
  // 32.3. The ids go from 1 to 3 because the well symbol between them belongs to the other
  // collection.
  EXPECT_EQ(Got("/features/collections/lines/items"),
            "200 application/geo+json\n"
            "{\"type\":\"FeatureCollection\",\"features\":["
            "{\"type\":\"Feature\",\"id\":1,\"geometry\":{\"coordinates\":[[-96.9,32.1],[-96.8,32.3]],"
            "\"type\":\"LineString\"},\"properties\":{\"elevation\":120.5,\"feature\":\"line\",\"name\":\"Fault A\","
            "\"number\":1}},"
            "{\"type\":\"Feature\",\"id\":3,\"geometry\":{\"coordinates\":[[-97.0,32.0],[-96.9,32.0],[-96.9,32.1]],"
            "\"type\":\"LineString\"},\"properties\":{\"elevation\":null,\"feature\":\"contour\",\"name\":null,"
            "\"number\":3}}],"
            "\"numberMatched\":2,\"numberReturned\":2,\"links\":[{\"href\":\"" +
                Address() + "/features/collections/lines/items\",\"rel\":\"self\",\"type\":\"application/geo+json\"}]}\n");
  // The path takes the feature's number in the job, 2, though it is the first of "points". A
  // feature asked for alone also links back to its collection, which the items of a list do not.
  EXPECT_EQ(Got("/features/collections/points/items/2"),
            "200 application/geo+json\n"
            "{\"type\":\"Feature\",\"id\":2,\"geometry\":{\"coordinates\":[-96.5,32.5],\"type\":\"Point\"},"
            "\"properties\":{\"elevation\":null,\"feature\":\"well symbol\",\"kind\":\"Dry Hole\",\"name\":null,"
            "\"number\":2,\"size\":0.05},\"links\":["
            "{\"href\":\"" + Address() + "/features/collections/points/items/2\",\"rel\":\"self\",\"type\":\"application/geo+json\"},"
            "{\"href\":\"" + Address() + "/features/collections/points\",\"rel\":\"collection\",\"type\":\"application/json\"}]}\n");
}

TEST_F(FeatureServiceTest, ServesTheMapsOwnSystemInItsAxisOrderWhenAsked) {
  const httplib::Result result = client_.Get(("/features/collections/points/items?crs=" + std::string(kWgs84)).c_str());
  ASSERT_TRUE(result);
  // The header names the system in angle brackets, and it is what tells a client which order the
  // coordinates are in: the symbol at (5, 5) is 32.5,-96.5 here and -96.5,32.5 in CRS84.
  EXPECT_EQ(result->get_header_value("Content-Crs"), "<" + std::string(kWgs84) + ">");
  EXPECT_NE(result->body.find("\"coordinates\":[32.5,-96.5]"), std::string::npos) << result->body;
  // Without a crs parameter the answer is in CRS84, and the header says so too.
  const httplib::Result globe = client_.Get("/features/collections/points/items");
  ASSERT_TRUE(globe);
  EXPECT_EQ(globe->get_header_value("Content-Crs"), "<http://www.opengis.net/def/crs/OGC/1.3/CRS84>");
}

TEST_F(FeatureServiceTest, LeavesOutWithdrawnFeaturesAndThoseOutsideTheBbox) {
  // The third attribute is the withdrawal.
  attributes_.Set(3, {std::nullopt, "", true});
  // Gives the ids in the order served, joined without a space: "13" is features 1 and 3. It takes
  // the one character after the five of "id": with its quotes and colon, so it can tell only
  // numbers below 10.
  const auto numbers = [&](const std::string& path) {
    const httplib::Result result = client_.Get(path.c_str());
    std::string ids;
    for (std::size_t at = result->body.find("\"id\":"); at != std::string::npos; at = result->body.find("\"id\":", at + 1)) {
      ids += result->body.substr(at + 5, 1);
    }
    return ids;
  };
  EXPECT_EQ(numbers("/features/collections/lines/items"), "1");
  // A withdrawn feature is missing when asked for by its number as well, not only from the list.
  EXPECT_EQ(Got("/features/collections/lines/items/3").substr(0, 3), "404");
  attributes_.Set(3, {});
  // The box surrounds just the contour's first vertex, at -97, 32, which is enough to match: a
  // feature need not lie wholly inside. The line starts at -96.9, east of the box.
  EXPECT_EQ(numbers("/features/collections/lines/items?bbox=-97.05,31.95,-96.95,32.05"), "3");
  EXPECT_EQ(numbers("/features/collections/lines/items?bbox=-96.85,32.25,-96.7,32.4"), "1");
  // In the map's own system, latitude first.
  EXPECT_EQ(numbers("/features/collections/lines/items?bbox=32.25,-96.85,32.4,-96.7&bbox-crs=" + std::string(kWgs84)), "1");
  // Across the antimeridian, from 170 E to the west.
  EXPECT_EQ(numbers("/features/collections/lines/items?bbox=170,31,-96,34"), "13");
  // A west edge greater than the east edge makes the box run from 170 through 180 to -96.95. The
  // contour begins at -97 and is met; the line begins at -96.9 and is not. In the next box the
  // east edge, -97.05, stops short of both.
  EXPECT_EQ(numbers("/features/collections/lines/items?bbox=170,31.95,-96.95,32.05"), "3");
  EXPECT_EQ(numbers("/features/collections/lines/items?bbox=170,31,-97.05,34"), "");
}

// 200 more lines, an eighth of an inch apart, north of the others: the
// collection's first block holds features 1, 3 and 4 to 65, its second 66
// to 129, its third 130 to 193, its fourth 194 to 203.
TEST_F(FeatureServiceTest, TellsTheFeaturesOfABlockThatTheBboxCuts) {
  // Line n gets the number n + 4 and stands at longitude -97 + n/80, from latitude 34 to 34.5. The
  // steps of 0.0125 degrees let the boxes below cut between two neighbours.
  for (int line = 0; line < 200; ++line) {
    const float x = static_cast<float>(line) / 8;
    Tell(geometry_, service_, LineRecord{{x, 20}, {x, 25}});
  }
  service_.Flush();
  // Parses the answer, as the ids now have up to three digits. The limit of 1000 keeps all 202
  // features of the collection on one page.
  const auto ids = [&](const std::string& bbox) {
    const httplib::Result result = client_.Get(("/features/collections/lines/items?limit=1000&bbox=" + bbox).c_str());
    if (!result) return std::string("no answer");
    const nlohmann::json answer = nlohmann::json::parse(result->body);
    std::string listed;
    for (const nlohmann::json& feature : answer["features"]) {
      listed += feature["id"].dump() + " ";
    }
    return listed;
  };
  const auto from_to = [](int first, int last) {
    std::string listed;
    for (int id = first; id <= last; ++id) listed += std::to_string(id) + " ";
    return listed;
  };
  EXPECT_EQ(ids("-96.38,33.9,-95.74,35"), from_to(54, 104));
  // The west edge is at 59.6 steps, so the first block gives only 64 and 65, while the later
  // blocks lie wholly inside. The box after it ends at the same longitude from the other side and
  // so gives the rest, up to 63; features 1 and 3 stay out of both, being south of 33.9.
  EXPECT_EQ(ids("-96.255,33.9,-94,35"), from_to(64, 203));
  EXPECT_EQ(ids("170,33.9,-96.255,35"), from_to(4, 63));
  EXPECT_EQ(ids("170,31,-94,35"), "1 3 " + from_to(4, 203));
  const auto extent = [&] {
    const httplib::Result result = client_.Get("/features/collections/lines");
    return result ? nlohmann::json::parse(result->body)["extent"]["spatial"]["bbox"].dump() : "no answer";
  };
  EXPECT_EQ(extent(), "[[-97.0,32.0,-94.5125,34.5]]");
  attributes_.Set(203, {std::nullopt, "", true});
  EXPECT_EQ(extent(), "[[-97.0,32.0,-94.525,34.5]]");
}

// A box's edge a tenth of a millionth of a degree from the contour's east
// end, far within a float's step there, is told by the contour's points;
// so is each bound of the collection's extent (without the line, withdrawn).
TEST_F(FeatureServiceTest, TellsTheBboxAndTheExtentToTheFeaturesOwnPoints) {
  // The line reaches to -96.8 and 32.3, so while it is served the contour sets neither the east
  // nor the north bound of the extent.
  attributes_.Set(1, {std::nullopt, "", true});
  // The count of matches is enough here, as the contour is the only feature of the collection left
  // to match.
  const auto numbers = [&](const std::string& bbox) {
    const httplib::Result result = client_.Get(("/features/collections/lines/items?bbox=" + bbox).c_str());
    return result ? nlohmann::json::parse(result->body)["numberMatched"].dump() : "no answer";
  };
  // A float near 97 has steps of about 0.0000076 degrees, some 76 times the distance tested. A box
  // held or compared in floats could not tell these two edges apart, yet one must miss the contour
  // and the other meet it.
  EXPECT_EQ(numbers("-96.8999999,31.9,-96.8,32.05"), "0");
  EXPECT_EQ(numbers("-96.9000001,31.9,-96.8,32.05"), "1");
  // The same pair in the map's own system, where the points are compared latitude first.
  EXPECT_EQ(numbers("31.9,-96.8999999,32.05,-96.8&bbox-crs=" + std::string(kWgs84)), "0");
  EXPECT_EQ(numbers("31.9,-96.9000001,32.05,-96.8&bbox-crs=" + std::string(kWgs84)), "1");
  // The bounds are exactly the contour's, from (0, 0) to (1, 1) on the tablet, without a margin
  // from rounding. The storage system is the map's own, while the extent is given in CRS84.
  EXPECT_EQ(Got("/features/collections/lines"),
            "200 application/json\n"
            "{\"crs\":[\"http://www.opengis.net/def/crs/OGC/1.3/CRS84\",\"" + std::string(kWgs84) + "\"],"
            "\"extent\":{\"spatial\":{\"bbox\":[[-97.0,32.0,-96.9,32.1]],\"crs\":\"http://www.opengis.net/def/crs/OGC/1.3/CRS84\"}},"
            "\"id\":\"lines\",\"itemType\":\"feature\",\"links\":["
            "{\"href\":\"" + Address() + "/features/collections/lines\",\"rel\":\"self\",\"type\":\"application/json\"},"
            "{\"href\":\"" + Address() + "/features/collections/lines/items\",\"rel\":\"items\",\"type\":\"application/geo+json\"}],"
            "\"storageCrs\":\"" + std::string(kWgs84) + "\",\"title\":\"Lines and contours\"}\n");
}

TEST_F(FeatureServiceTest, PagesThroughTheItemsByTheNextLinks) {
  const httplib::Result first = client_.Get("/features/collections/lines/items?limit=1");
  ASSERT_TRUE(first);
  // numberMatched counts what the request selects over all its pages, numberReturned what this
  // page holds. The next link keeps the request's own parameters and adds the offset.
  EXPECT_NE(first->body.find("\"numberMatched\":2,\"numberReturned\":1,\"links\":[{\"href\":\"" + Address() +
                             "/features/collections/lines/items?limit=1\",\"rel\":\"self\",\"type\":\"application/geo+json\"},"
                             "{\"href\":\"" + Address() +
                             "/features/collections/lines/items?limit=1&offset=1\",\"rel\":\"next\",\"type\":\"application/geo+json\"}]}"),
            std::string::npos)
      << first->body;
  // The offset counts features of the collection, not numbers: skipping one passes feature 1 and
  // gives feature 3. The last page has no next link, which is how a client knows to stop.
  const httplib::Result last = client_.Get("/features/collections/lines/items?limit=1&offset=1");
  ASSERT_TRUE(last);
  EXPECT_NE(last->body.find("\"id\":3"), std::string::npos);
  EXPECT_EQ(last->body.find("\"next\""), std::string::npos) << last->body;
}

// A client that sends the token in the query is given it in every link;
// one that sends it as a header, in none.
TEST_F(FeatureServiceTest, EveryLinkCarriesTheTokenOfTheQuery) {
  // A client of its own, since the fixture's sends the token as a header with every request.
  httplib::Client plain("127.0.0.1", port_);
  const httplib::Result result = plain.Get((std::string("/features?token=") + kToken).c_str());
  ASSERT_TRUE(result);
  const std::string carried = "?token=" + std::string(kToken);
  EXPECT_EQ(result->body,
            "{\"description\":\"The job job.asc as the digitizer writes it: its lines and contours (lines), its well "
            "symbols and point markers (points).\",\"links\":["
            "{\"href\":\"" + Address() + "/features" + carried + "\",\"rel\":\"self\",\"type\":\"application/json\"},"
            "{\"href\":\"" + Address() + "/features/api" + carried +
                "\",\"rel\":\"service-desc\",\"type\":\"application/vnd.oai.openapi+json;version=3.0\"},"
            "{\"href\":\"" + Address() + "/features/conformance" + carried + "\",\"rel\":\"conformance\",\"type\":\"application/json\"},"
            "{\"href\":\"" + Address() + "/features/collections" + carried + "\",\"rel\":\"data\",\"type\":\"application/json\"}],"
            "\"title\":\"carvelin-view: job.asc\"}\n");
  // The header client must not find the token anywhere in the body, where it would be shown in
  // addresses that are copied or logged.
  EXPECT_EQ(Got("/features").find("token"), std::string::npos);
  // Answers that differ in their links differ in their tags.
  EXPECT_NE(client_.Get("/features")->get_header_value("ETag"), result->get_header_value("ETag"));
  EXPECT_EQ(plain.Get("/features")->status, 401);
}

TEST_F(FeatureServiceTest, RefusesTheItemsOfAJobNotPlacedUntilItsPointsFileComes) {
  // Each state of the points file below has its own reason in the 409, so that the user learns
  // what to mend: no file, too few control points, a file too long.
  points_file_.Remove();
  EXPECT_EQ(Got("/features/collections/lines/items"),
            "409 text/plain; charset=utf-8\n"
            "The job is not placed on the map: there is no job.asc.points beside the job to place it on the map: "
            "calibrate it first.\n");
  points_file_.Create("#CRS: EPSG:4326\n0,0,-97,32\n");
  EXPECT_EQ(Got("/features/collections/lines/items/1"),
            "409 text/plain; charset=utf-8\n"
            "The job is not placed on the map: job.asc.points: georeferencing needs three control points or more "
            "(--gcp X,Y,E,N), 1 given.\n");
  // Longer than the limit by the length of kPoints, whose valid points come first: the size alone
  // is enough to refuse the file.
  points_file_.Create(std::string(kPoints) + std::string(JobPlacement::kLongestFile, '#'));
  EXPECT_EQ(Got("/features/collections/lines/items/1"),
            "409 text/plain; charset=utf-8\n"
            "The job is not placed on the map: job.asc.points is over 1 MiB, more than any sheet's control points "
            "take.\n");
  // A good file places the job again at the next request, without the features being told anew.
  points_file_.Create(kPoints);
  EXPECT_EQ(Got("/features/collections/lines/items/1").substr(0, 3), "200");
}

TEST_F(FeatureServiceTest, AnswersAnUnchangedJobsConditionalRequestWithoutABody) {
  const auto conditional = [&](const std::string& tag) {
    return client_.Get("/features/collections/lines/items", {{"If-None-Match", tag}});
  };
  const httplib::Result first = client_.Get("/features/collections/lines/items");
  ASSERT_TRUE(first);
  const std::string tag = first->get_header_value("ETag");
  ASSERT_FALSE(tag.empty());
  // The 304 repeats the tag, so the client can go on using the one it holds.
  const httplib::Result again = conditional(tag);
  EXPECT_EQ(again->status, 304);
  EXPECT_EQ(again->body, "");
  EXPECT_EQ(again->get_header_value("ETag"), tag);
  EXPECT_EQ(first->get_header_value("Cache-Control"), "private, no-cache");
  // Counts the header too, as a second one added on the way through the server would not show in
  // the value read above.
  EXPECT_EQ(first->get_header_value_count("Cache-Control"), 1u);
  // Another request of the same state has a tag of its own.
  EXPECT_EQ(client_.Get("/features/collections/lines/items?limit=1", {{"If-None-Match", tag}})->status, 200);
  // From here each of the three things a tag stands for changes in turn: the attributes, the job's
  // features, then the placement. Every step starts from the tag of the state just before it, so a
  // 200 can come only from the newest change.
  attributes_.Set(1, {5.0f, "", false});
  const httplib::Result renamed = conditional(tag);
  EXPECT_EQ(renamed->status, 200);
  const std::string next_tag = renamed->get_header_value("ETag");
  Tell(geometry_, service_, LineRecord{{3, 3}, {4, 4}});
  EXPECT_EQ(conditional(next_tag)->status, 200);
  // Asking with the outdated tag again gives a full answer, whose tag is that of the job with its
  // new line.
  const std::string placed_tag = conditional(next_tag)->get_header_value("ETag");
  // The fourth point lies where the first three already put it, at -97 + 1 and 32 + 1, so the
  // features stay in place; the tag must change all the same, as the file did.
  points_file_.Create(std::string(kPoints) + "10,10,-96,33\n");
  const httplib::Result replaced = conditional(placed_tag);
  EXPECT_EQ(replaced->status, 200);
  // The new state has to settle on one tag; otherwise clients would fetch the whole job at every
  // request.
  EXPECT_EQ(conditional(replaced->get_header_value("ETag"))->status, 304);
}

// The geometry starts over before the service is told so: until it is, it
// serves the job it knows.
TEST_F(FeatureServiceTest, ServesTheJobItKnowsUntilItIsToldTheJobStartedOver) {
  const std::string before = Got("/features/collections/lines/items");
  geometry_.StartOver();
  // The whole answer is compared, so neither the features nor their attributes or links may change
  // while the geometry is ahead of the service.
  EXPECT_EQ(Got("/features/collections/lines/items"), before);
  EXPECT_EQ(Got("/features/collections/points/items/2").substr(0, 3), "200");
  service_.StartOver();
  // Numbering begins again, so this line is feature 1, at -97 + 0.7 = -96.3 and 32 + 0.7 = 32.7.
  Tell(geometry_, service_, LineRecord{{7, 7}, {8, 8}});
  service_.Flush();
  const httplib::Result after = client_.Get("/features/collections/lines/items");
  ASSERT_TRUE(after);
  // Only the features are compared. nlohmann::json sorts an object's keys when it dumps them, so
  // "geometry" comes first here, though the service writes "type" first.
  EXPECT_EQ(nlohmann::json::parse(after->body)["features"].dump(),
            "[{\"geometry\":{\"coordinates\":[[-96.3,32.7],[-96.2,32.8]],\"type\":\"LineString\"},\"id\":1,"
            "\"properties\":{\"elevation\":null,\"feature\":\"line\",\"name\":null,\"number\":1},"
            "\"type\":\"Feature\"}]");
  EXPECT_EQ(Got("/features/collections/points/items/2").substr(0, 3), "404");
}

TEST_F(FeatureServiceTest, RefusesABadRequestWithTheOgcAnswer) {
  const std::string invalid = "400 application/json\n{\"code\":\"InvalidParameterValue\",\"description\":";
  const std::string not_found = "404 application/json\n{\"code\":\"NotFound\",\"description\":";
  // Some cases stand close to valid requests. A limit of 10001 is one over kMostLimit. A box from
  // latitude 33 down to 32 is refused, though one whose west edge exceeds its east edge is taken
  // as crossing the antimeridian. EPSG:4326 is refused because a system must be named by its full
  // address. Feature 1 exists, but is a line and so is not found in "points".
  const struct {
    const char* path;
    std::string answer;
  } cases[] = {
      {"/features/collections/lines/items?limit=10001",
       invalid + "\"The parameter limit is a whole number from 1 to 10000, not 10001.\"}\n"},
      {"/features/collections/lines/items?limit=0", invalid + "\"The parameter limit is a whole number from 1 to 10000, not 0.\"}\n"},
      // A byte that is not UTF-8 is not sent back as it came.
      {"/features/collections/lines/items?limit=%FF",
       invalid + "\"The parameter limit is a whole number from 1 to 10000, not \xEF\xBF\xBD.\"}\n"},
      {"/features/collections/lines/items?limit=1&limit=2", invalid + "\"The parameter limit is given more than once.\"}\n"},
      {"/features/collections/lines/items?offset=-1", invalid + "\"The parameter offset is a whole number from 0, not -1.\"}\n"},
      {"/features/collections/lines/items?bbox=1,2,3",
       invalid + "\"The parameter bbox is four numbers, the lower corner's and the upper corner's coordinates (or six, "
                 "with heights), not 1,2,3.\"}\n"},
      {"/features/collections/lines/items?bbox=-97,33,-96,32",
       invalid + "\"The parameter bbox is four numbers, the lower corner's and the upper corner's coordinates (or six, "
                 "with heights), not -97,33,-96,32.\"}\n"},
      {"/features/collections/lines/items?bbox=-97,nan,-96,32",
       invalid + "\"The parameter bbox is four numbers, the lower corner's and the upper corner's coordinates (or six, "
                 "with heights), not -97,nan,-96,32.\"}\n"},
      {"/features/collections/lines/items?crs=http://www.opengis.net/def/crs/EPSG/0/3857",
       invalid + "\"The parameter crs names http://www.opengis.net/def/crs/EPSG/0/3857, a coordinate system this "
                 "collection is not served in: it is served in http://www.opengis.net/def/crs/OGC/1.3/CRS84 and "
                 "http://www.opengis.net/def/crs/EPSG/0/4326.\"}\n"},
      {"/features/collections/lines/items?bbox-crs=EPSG:4326&bbox=1,2,3,4",
       invalid + "\"The parameter bbox-crs names EPSG:4326, a coordinate system this collection is not served in: it "
                 "is served in http://www.opengis.net/def/crs/OGC/1.3/CRS84 and "
                 "http://www.opengis.net/def/crs/EPSG/0/4326.\"}\n"},
      {"/features/collections/lines/items?filter=x", invalid + "\"There is no parameter filter here.\"}\n"},
      {"/features/collections?f=html", invalid + "\"The parameter f is json or geojson, the one format served, not html.\"}\n"},
      {"/features/collections/roads", not_found + "\"There is no collection roads: the collections are lines and points.\"}\n"},
      {"/features/collections/roads/items", not_found + "\"There is no collection roads: the collections are lines and points.\"}\n"},
      {"/features/collections/points/items/1", not_found + "\"There is no feature 1 in points.\"}\n"},
      {"/features/collections/points/items/9", not_found + "\"There is no feature 9 in points.\"}\n"},
      {"/features/collections/points/items/x", not_found + "\"There is no feature x in points.\"}\n"},
      {"/features/collections/lines/items/1/more", not_found + "\"There is nothing at /features/collections/lines/items/1/more.\"}\n"},
      {"/features/apis", not_found + "\"There is nothing at /features/apis.\"}\n"},
  };
  // The path is printed with a failure, as all cases share this one line.
  for (const auto& [path, answer] : cases) EXPECT_EQ(Got(path), answer) << path;
}

TEST_F(FeatureServiceTest, DescribesTheServiceAndItsCollections) {
  // The definition gives clients the items' limit, as QGIS takes it.
  const httplib::Result definition = client_.Get("/features/api");
  ASSERT_TRUE(definition);
  EXPECT_EQ(definition->get_header_value("Content-Type"), "application/vnd.oai.openapi+json;version=3.0");
  // The definition's paths are relative to the service's root, and the parameters are read by
  // position: the limit has to stay the second.
  const nlohmann::json parameters =
      nlohmann::json::parse(definition->body)["paths"]["/collections/{collectionId}/items"]["get"]["parameters"];
  // The default and the maximum are those of kDefaultLimit and kMostLimit; a change of either
  // constant has to be made here too.
  EXPECT_EQ(parameters[1].dump(),
            "{\"description\":\"how many features one answer holds at most\",\"explode\":false,\"in\":\"query\","
            "\"name\":\"limit\",\"required\":false,\"schema\":{\"default\":1000,\"maximum\":10000,\"minimum\":1,"
            "\"type\":\"integer\"},\"style\":\"form\"}");
  EXPECT_EQ(Got("/features/conformance"),
            "200 application/json\n"
            "{\"conformsTo\":[\"http://www.opengis.net/spec/ogcapi-features-1/1.0/conf/core\","
            "\"http://www.opengis.net/spec/ogcapi-features-1/1.0/conf/geojson\","
            "\"http://www.opengis.net/spec/ogcapi-features-2/1.0/conf/crs\"]}\n");
  // With one symbol in the collection the extent shrinks to a point: its lower and upper corners
  // are both -96.5, 32.5.
  EXPECT_EQ(Got("/features/collections/points"),
            "200 application/json\n"
            "{\"crs\":[\"http://www.opengis.net/def/crs/OGC/1.3/CRS84\",\"" + std::string(kWgs84) + "\"],"
            "\"extent\":{\"spatial\":{\"bbox\":[[-96.5,32.5,-96.5,32.5]],\"crs\":\"http://www.opengis.net/def/crs/OGC/1.3/CRS84\"}},"
            "\"id\":\"points\",\"itemType\":\"feature\",\"links\":["
            "{\"href\":\"" + Address() + "/features/collections/points\",\"rel\":\"self\",\"type\":\"application/json\"},"
            "{\"href\":\"" + Address() + "/features/collections/points/items\",\"rel\":\"items\",\"type\":\"application/geo+json\"}],"
            "\"storageCrs\":\"" + std::string(kWgs84) + "\",\"title\":\"Well symbols and point markers\"}\n");
}

}  // namespace
}  // namespace carvelin
