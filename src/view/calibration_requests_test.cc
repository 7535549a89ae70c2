#include "view/calibration_requests.h"

#include <gtest/gtest.h>

#include <string>

namespace carvelin {
namespace {

CalibrationRequest Read(const std::string& body) {
  auto read = ReadCalibrationRequest(body);
  if (const std::string* fault = std::get_if<std::string>(&read)) ADD_FAILURE() << body << ": " << *fault;
  return std::holds_alternative<CalibrationRequest>(read) ? std::get<CalibrationRequest>(read) : CalibrationRequest{};
}

TEST(CalibrationRequestsTest, EachChangeIsReadWithTheVersionItSaw) {
  const CalibrationRequest add = Read(R"({"version":7,"add":{"x":1.5,"y":-2,"east":"500000","north":" 4100000"}})");
  EXPECT_EQ(add.version, 7u);
  const auto& point = std::get<AddControlPoint>(add.change);
  EXPECT_EQ(point.tablet.x, 1.5);
  EXPECT_EQ(point.tablet.y, -2);
  EXPECT_EQ(point.map, (TypedMapPoint{"500000", " 4100000", false}));
  EXPECT_EQ(std::get<AddControlPoint>(Read(R"({"version":1,"add":{"x":0,"y":0,"longitude":"97W","latitude":"30N"}})")
                                          .change)
                .map,
            (TypedMapPoint{"97W", "30N", true}));
  const auto set = std::get<SetControlPoint>(Read(R"({"version":2,"set":{"point":3,"enabled":false,"x":1,"y":2}})").change);
  EXPECT_EQ(set.point, 3u);
  EXPECT_EQ(set.enabled, false);
  EXPECT_EQ(set.tablet->y, 2);
  EXPECT_FALSE(set.map);
  EXPECT_EQ(std::get<RemoveControlPoint>(Read(R"({"version":2,"remove":4})").change).point, 4u);
  EXPECT_EQ(std::get<SetFitKind>(Read(R"({"version":2,"fit":"polynomial"})").change).kind, FitKind::kPolynomial);
  EXPECT_EQ(std::get<SetMapSystem>(Read(R"({"version":2,"system":"EPSG:32614"})").change).text, "EPSG:32614");
}

TEST(CalibrationRequestsTest, EachFaultIsOneLine) {
  const std::string one_change =
      "a calibration's write names one change: \"add\", \"set\", \"remove\", \"fit\" or \"system\"";
  const std::string map_pair =
      "a control point's map coordinates are \"east\" and \"north\", or \"longitude\" and \"latitude\"";
  const struct {
    std::string body;
    std::string fault;
  } kCases[] = {
      {"", "the body is not JSON"},
      {"[1]", "the body is not a JSON object"},
      {R"({"fit":"affine"})", "\"version\" is not a whole number"},
      {R"({"version":1})", one_change},
      {R"({"version":1,"fit":"affine","remove":1})", one_change},
      {R"({"version":1,"undo":true})", one_change},
      {R"({"version":1,"fit":"cubic"})", "the fit is similarity, affine, projective or polynomial"},
      {R"({"version":1,"system":32614})", "\"system\" is a text, as typed"},
      {R"({"version":1,"remove":0})", "a control point is named by its number, from 1"},
      {R"({"version":1,"remove":"1"})", "a control point is named by its number, from 1"},
      {R"({"version":1,"add":[1,2]})", "\"add\" is a JSON object"},
      {R"({"version":1,"add":{"x":1,"east":"1","north":"2"}})",
       "a control point's tablet position is \"x\" and \"y\", in inches"},
      {R"({"version":1,"add":{"x":1,"y":"2","east":"1","north":"2"}})", "the tablet's y is not a finite number"},
      {R"({"version":1,"add":{"x":1,"y":2}})", map_pair},
      {R"({"version":1,"add":{"x":1,"y":2,"east":"1"}})", map_pair},
      {R"({"version":1,"add":{"x":1,"y":2,"east":"1","latitude":"2"}})", map_pair},
      {R"({"version":1,"add":{"x":1,"y":2,"east":1,"north":"2"}})", "\"east\" is a text, as typed"},
      {R"({"version":1,"add":{"x":1,"y":2,"east":"1","north":"2","z":3}})", "a control point has no \"z\""},
      {R"({"version":1,"add":{"x":1,"y":2,"east":"1","north":"2","a\nb":3}})", "a control point has no \"a?b\""},
      {R"({"version":1,"set":{"enabled":true}})", "\"set\" is a JSON object that names its \"point\""},
      {R"({"version":1,"set":{"point":1,"enabled":1}})", "\"enabled\" is true or false"},
  };
  for (const auto& refused : kCases) {
    const auto read = ReadCalibrationRequest(refused.body);
    const std::string* fault = std::get_if<std::string>(&read);
    ASSERT_NE(fault, nullptr) << refused.body;
    EXPECT_EQ(*fault, refused.fault) << refused.body;
  }
}

}  // namespace
}  // namespace carvelin
