#include "view/live_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/test_drawing.h"

namespace carvelin {
namespace {

constexpr std::size_t kAll = 1 << 20;

class LiveDrawingTest : public testing::Test {
 protected:
  JobGeometry geometry_;
  LiveDrawing drawing;
};

// A page that opens sees the whole drawing, with the status after it; from
// then on it is sent only what is new, and nothing twice.
TEST_F(LiveDrawingTest, EachPageIsSentWhatItHasNotSeen) {
  drawing.Publish(Lines(geometry_, {1, 2}, "{\"n\":2}"));
  LiveDrawing::Cursor early;
  EXPECT_EQ(drawing.NextEvents(early, kAll),
            "event: restart\ndata: {}\n\n"
            "event: items\ndata: "
            "[{\"kind\":\"line\",\"shapes\":[{\"points\":[1,0,1,1]}]},{\"kind\":\"line\",\"shapes\":[{\"points\":[2,0,"
            "2,1]}]}]\n\n"
            "event: status\ndata: {\"n\":2}\n\n");
  drawing.Publish(Lines(geometry_, {3}, "{\"n\":3}"));
  LiveDrawing::Cursor late;
  EXPECT_EQ(drawing.NextEvents(early, kAll),
            "event: items\ndata: [{\"kind\":\"line\",\"shapes\":[{\"points\":[3,0,3,1]}]}]\n\nevent: status\ndata: "
            "{\"n\":3}\n\n");
  EXPECT_EQ(drawing.NextEvents(late, kAll),
            "event: restart\ndata: {}\n\n"
            "event: items\ndata: "
            "[{\"kind\":\"line\",\"shapes\":[{\"points\":[1,0,1,1]}]},{\"kind\":\"line\",\"shapes\":[{\"points\":[2,0,"
            "2,1]}]},{\"kind\":\"line\",\"shapes\":[{\"points\":[3,0,3,1]}]}]\n\n"
            "event: status\ndata: {\"n\":3}\n\n");
  // The same status again is no news.
  drawing.Publish(StatusChange("{\"n\":3}"));
  EXPECT_EQ(drawing.NextEvents(early, kAll), "");
  drawing.Publish(StatusChange("{\"n\":3,\"gone\":true}"));
  EXPECT_EQ(drawing.NextEvents(early, kAll), "event: status\ndata: {\"n\":3,\"gone\":true}\n\n");
}

// The findings are found apart from the status, and go to the pages in it:
// a page that has the status is sent it again with the new findings.
TEST_F(LiveDrawingTest, TheFindingsGoInTheStatus) {
  drawing.Publish(StatusChange("{\"n\":1}"));
  LiveDrawing::Cursor page;
  EXPECT_EQ(drawing.NextEvents(page, kAll), "event: restart\ndata: {}\n\nevent: status\ndata: {\"n\":1}\n\n");
  drawing.PublishFindings("null");
  EXPECT_EQ(drawing.NextEvents(page, kAll), "event: status\ndata: {\"n\":1,\"findings\":null}\n\n");
  drawing.PublishFindings("null");
  EXPECT_EQ(drawing.NextEvents(page, kAll), "");
  drawing.PublishFindings("{\"clean\":true}");
  drawing.Publish(StatusChange("{}"));
  EXPECT_EQ(drawing.NextEvents(page, kAll), "event: status\ndata: {\"findings\":{\"clean\":true}}\n\n");
}

// A large drawing goes in pieces of whole items; its status comes with the
// last piece, so that what the page counts is what it has drawn.
TEST_F(LiveDrawingTest, ALargeDrawingGoesInPiecesOfWholeItems) {
  drawing.Publish(Lines(geometry_, {1, 22, 3}, "{}"));
  LiveDrawing::Cursor page;
  EXPECT_EQ(drawing.NextEvents(page, 50),
            "event: restart\ndata: {}\n\nevent: items\ndata: "
            "[{\"kind\":\"line\",\"shapes\":[{\"points\":[1,0,1,1]}]},{\"kind\":\"line\",\"shapes\":[{\"points\":[22,0,"
            "22,1]}]}]\n\n");
  EXPECT_EQ(
      drawing.NextEvents(page, 1),
      "event: items\ndata: [{\"kind\":\"line\",\"shapes\":[{\"points\":[3,0,3,1]}]}]\n\nevent: status\ndata: {}\n\n");
}

// A stamp goes just before the first feature that draws through it, to a
// page that reads the drawing piece by piece as to one that has it whole.
TEST_F(LiveDrawingTest, EachStampGoesJustBeforeItsFirstFeature) {
  geometry_.Add(LineRecord{{1, 0}, {1, 1}});
  geometry_.Add(PointMarkerRecord{"7", "1", {2, 3}});
  geometry_.Add(PointMarkerRecord{"7", "1", {4, 5}});
  geometry_.Add(PointMarkerRecord{"9", "4", {6, 7}});
  drawing.Publish({false, geometry_.Now(), {"{\"stamp\":1}", "{\"stamp\":2}"}, "{}", std::nullopt});
  const std::string whole =
      "event: restart\ndata: {}\n\n"
      "event: items\ndata: [{\"kind\":\"line\",\"shapes\":[{\"points\":[1,0,1,1]}]},"
      "{\"stamp\":1},{\"kind\":\"point marker\",\"stamp\":1,\"at\":[2,3]},"
      "{\"kind\":\"point marker\",\"stamp\":1,\"at\":[4,5]},"
      "{\"stamp\":2},{\"kind\":\"point marker\",\"stamp\":2,\"at\":[6,7]}]\n\n"
      "event: status\ndata: {}\n\n";
  LiveDrawing::Cursor at_once;
  EXPECT_EQ(drawing.NextEvents(at_once, kAll), whole);
  LiveDrawing::Cursor piece_by_piece;
  std::string pieces;
  for (std::string piece; !(piece = drawing.NextEvents(piece_by_piece, 1)).empty();) pieces += piece;
  EXPECT_EQ(pieces,
            "event: restart\ndata: {}\n\n"
            "event: items\ndata: [{\"kind\":\"line\",\"shapes\":[{\"points\":[1,0,1,1]}]}]\n\n"
            "event: items\ndata: [{\"stamp\":1},{\"kind\":\"point marker\",\"stamp\":1,\"at\":[2,3]}]\n\n"
            "event: items\ndata: [{\"kind\":\"point marker\",\"stamp\":1,\"at\":[4,5]}]\n\n"
            "event: items\ndata: [{\"stamp\":2},{\"kind\":\"point marker\",\"stamp\":2,\"at\":[6,7]}]\n\n"
            "event: status\ndata: {}\n\n");
}

TEST_F(LiveDrawingTest, ADrawingThatStartsOverSendsTheNewOneWhole) {
  drawing.Publish(Lines(geometry_, {1}, "{\"n\":1}"));
  LiveDrawing::Cursor page;
  drawing.NextEvents(page, kAll);
  geometry_.StartOver();
  LiveDrawing::Change again = Lines(geometry_, {9}, "{\"n\":1}");
  again.start_over = true;
  drawing.Publish(again);
  EXPECT_EQ(drawing.NextEvents(page, kAll),
            "event: restart\ndata: {}\n\nevent: items\ndata: "
            "[{\"kind\":\"line\",\"shapes\":[{\"points\":[9,0,9,1]}]}]\n\nevent: status\ndata: {\"n\":1}\n\n");
  drawing.Publish(StatusChange("{\"n\":0}", true));
  EXPECT_EQ(drawing.NextEvents(page, kAll),
            "event: restart\ndata: {}\n\nevent: status\ndata: {\"n\":0}\n\n");
}

// A page is told what the drawing covers before its first piece, so that
// it can draw each piece in its place as it comes.
TEST_F(LiveDrawingTest, ThePageIsToldTheDrawingsExtentFirst) {
  LiveDrawing::Change change = Lines(geometry_, {1, 2}, "{}");
  change.extent = Extent{{-1.5f, 2}, {3, 4.25f}};
  drawing.Publish(change);
  LiveDrawing::Cursor page;
  EXPECT_EQ(drawing.NextEvents(page, 1),
            "event: restart\ndata: {\"extent\":[-1.5,2,3,4.25]}\n\nevent: items\ndata: "
            "[{\"kind\":\"line\",\"shapes\":[{\"points\":[1,0,1,1]}]}]\n\n");
  // A drawing that starts over covers nothing until a change says so.
  drawing.Publish(StatusChange("{}", true));
  EXPECT_EQ(drawing.NextEvents(page, kAll), "event: restart\ndata: {}\n\nevent: status\ndata: {}\n\n");
}

// Whoever serves the pages hears of every change, and of nothing else.
TEST_F(LiveDrawingTest, EveryChangeIsHeardOf) {
  int heard = 0;
  drawing.Listen([&] { ++heard; });
  LiveDrawing::Cursor page;
  EXPECT_EQ(drawing.NextEvents(page, kAll), "event: restart\ndata: {}\n\n");
  EXPECT_EQ(heard, 0);
  drawing.Publish(Lines(geometry_, {1}, "{}"));
  EXPECT_EQ(heard, 1);
  drawing.Publish(StatusChange("{}", true));
  EXPECT_EQ(heard, 2);
  drawing.Listen(nullptr);
  drawing.Publish(StatusChange("{\"n\":1}"));
  EXPECT_EQ(heard, 2);
}

}  // namespace
}  // namespace carvelin

namespace carvelin {
namespace {

// A page new to the attributes, or one that has missed a whole
// publication, is sent them whole; one that has followed, each change.
TEST_F(LiveDrawingTest, AttributesGoWholeToANewPageAndAsChangesToOneThatFollows) {
  drawing.Publish(Lines(geometry_, {1}, "{}"));
  drawing.PublishAttributes(1, "{\"whole\":1}", "");
  LiveDrawing::Cursor early;
  EXPECT_EQ(drawing.NextEvents(early, kAll),
            "event: restart\ndata: {}\n\nevent: items\ndata: "
            "[{\"kind\":\"line\",\"shapes\":[{\"points\":[1,0,1,1]}]}]\n\nevent: status\ndata: {}\n\n"
            "event: attributes\ndata: {\"whole\":1}\n\n");
  drawing.PublishAttributes(2, "{\"whole\":2}", "{\"change\":2}");
  drawing.PublishAttributes(3, "{\"whole\":3}", "{\"change\":3}");
  EXPECT_EQ(drawing.NextEvents(early, kAll),
            "event: attributes\ndata: {\"change\":2}\n\nevent: attributes\ndata: {\"change\":3}\n\n");
  LiveDrawing::Cursor late;
  EXPECT_EQ(drawing.NextEvents(late, kAll),
            "event: restart\ndata: {}\n\nevent: items\ndata: "
            "[{\"kind\":\"line\",\"shapes\":[{\"points\":[1,0,1,1]}]}]\n\nevent: status\ndata: {}\n\n"
            "event: attributes\ndata: {\"whole\":3}\n\n");
  drawing.PublishAttributes(4, "{\"whole\":4}", "");
  drawing.PublishAttributes(5, "{\"whole\":5}", "{\"change\":5}");
  EXPECT_EQ(drawing.NextEvents(early, kAll), "event: attributes\ndata: {\"whole\":5}\n\n");
  EXPECT_EQ(drawing.NextEvents(early, kAll), "");
}

}  // namespace
}  // namespace carvelin
