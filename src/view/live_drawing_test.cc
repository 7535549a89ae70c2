#include "view/live_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/test_drawing.h"

namespace carvelin {
namespace {

constexpr std::size_t kAll = 1 << 20;


// A page that opens sees the whole drawing, with the status after it; from
// then on it is sent only what is new, and nothing twice.
TEST(LiveDrawingTest, EachPageIsSentWhatItHasNotSeen) {
  LiveDrawing drawing{ItemAsItIs};
  drawing.Publish(Items({"{\"a\":1}", "{\"b\":2}"}, "{\"n\":2}"));
  LiveDrawing::Cursor early;
  EXPECT_EQ(drawing.NextEvents(early, kAll),
            "event: restart\ndata: {}\n\n"
            "event: items\ndata: [{\"a\":1},{\"b\":2}]\n\n"
            "event: status\ndata: {\"n\":2}\n\n");
  drawing.Publish(Items({"{\"c\":3}"}, "{\"n\":3}"));
  LiveDrawing::Cursor late;
  EXPECT_EQ(drawing.NextEvents(early, kAll),
            "event: items\ndata: [{\"c\":3}]\n\nevent: status\ndata: {\"n\":3}\n\n");
  EXPECT_EQ(drawing.NextEvents(late, kAll),
            "event: restart\ndata: {}\n\n"
            "event: items\ndata: [{\"a\":1},{\"b\":2},{\"c\":3}]\n\n"
            "event: status\ndata: {\"n\":3}\n\n");
  // The same status again is no news.
  drawing.Publish(Items({}, "{\"n\":3}"));
  EXPECT_EQ(drawing.NextEvents(early, kAll), "");
  drawing.Publish(Items({}, "{\"n\":3,\"gone\":true}"));
  EXPECT_EQ(drawing.NextEvents(early, kAll), "event: status\ndata: {\"n\":3,\"gone\":true}\n\n");
}

// The findings are found apart from the status, and go to the pages in it:
// a page that has the status is sent it again with the new findings.
TEST(LiveDrawingTest, TheFindingsGoInTheStatus) {
  LiveDrawing drawing{ItemAsItIs};
  drawing.Publish(Items({}, "{\"n\":1}"));
  LiveDrawing::Cursor page;
  EXPECT_EQ(drawing.NextEvents(page, kAll), "event: restart\ndata: {}\n\nevent: status\ndata: {\"n\":1}\n\n");
  drawing.PublishFindings("null");
  EXPECT_EQ(drawing.NextEvents(page, kAll), "event: status\ndata: {\"n\":1,\"findings\":null}\n\n");
  drawing.PublishFindings("null");
  EXPECT_EQ(drawing.NextEvents(page, kAll), "");
  drawing.PublishFindings("{\"clean\":true}");
  drawing.Publish(Items({}, "{}"));
  EXPECT_EQ(drawing.NextEvents(page, kAll), "event: status\ndata: {\"findings\":{\"clean\":true}}\n\n");
}

// A large drawing goes in pieces of whole items; its status comes with the
// last piece, so that what the page counts is what it has drawn.
TEST(LiveDrawingTest, ALargeDrawingGoesInPiecesOfWholeItems) {
  LiveDrawing drawing{ItemAsItIs};
  drawing.Publish(Items({"{\"a\":1}", "{\"bb\":22}", "{\"c\":3}"}, "{}"));
  LiveDrawing::Cursor page;
  EXPECT_EQ(drawing.NextEvents(page, 10),
            "event: restart\ndata: {}\n\nevent: items\ndata: [{\"a\":1},{\"bb\":22}]\n\n");
  EXPECT_EQ(drawing.NextEvents(page, 1), "event: items\ndata: [{\"c\":3}]\n\nevent: status\ndata: {}\n\n");
}

TEST(LiveDrawingTest, ADrawingThatStartsOverSendsTheNewOneWhole) {
  LiveDrawing drawing{ItemAsItIs};
  drawing.Publish(Items({"{\"a\":1}"}, "{\"n\":1}"));
  LiveDrawing::Cursor page;
  drawing.NextEvents(page, kAll);
  drawing.Publish(Items({"{\"x\":1}"}, "{\"n\":1}", true));
  EXPECT_EQ(drawing.NextEvents(page, kAll),
            "event: restart\ndata: {}\n\nevent: items\ndata: [{\"x\":1}]\n\nevent: status\ndata: {\"n\":1}\n\n");
  drawing.Publish(Items({}, "{\"n\":0}", true));
  EXPECT_EQ(drawing.NextEvents(page, kAll),
            "event: restart\ndata: {}\n\nevent: status\ndata: {\"n\":0}\n\n");
}

// A page is told what the drawing covers before its first piece, so that
// it can draw each piece in its place as it comes.
TEST(LiveDrawingTest, ThePageIsToldTheDrawingsExtentFirst) {
  LiveDrawing drawing{ItemAsItIs};
  LiveDrawing::Change change = Items({"{\"a\":1}", "{\"b\":2}"}, "{}");
  change.extent = Extent{{-1.5f, 2}, {3, 4.25f}};
  drawing.Publish(change);
  LiveDrawing::Cursor page;
  EXPECT_EQ(drawing.NextEvents(page, 1),
            "event: restart\ndata: {\"extent\":[-1.5,2,3,4.25]}\n\nevent: items\ndata: [{\"a\":1}]\n\n");
  // A drawing that starts over covers nothing until a change says so.
  drawing.Publish(Items({}, "{}", true));
  EXPECT_EQ(drawing.NextEvents(page, kAll), "event: restart\ndata: {}\n\nevent: status\ndata: {}\n\n");
}

// Whoever serves the pages hears of every change, and of nothing else.
TEST(LiveDrawingTest, EveryChangeIsHeardOf) {
  LiveDrawing drawing{ItemAsItIs};
  int heard = 0;
  drawing.Listen([&] { ++heard; });
  LiveDrawing::Cursor page;
  EXPECT_EQ(drawing.NextEvents(page, kAll), "event: restart\ndata: {}\n\n");
  EXPECT_EQ(heard, 0);
  drawing.Publish(Items({"{\"a\":1}"}, "{}"));
  EXPECT_EQ(heard, 1);
  drawing.Publish(Items({}, "{}", true));
  EXPECT_EQ(heard, 2);
  drawing.Listen(nullptr);
  drawing.Publish(Items({}, "{\"n\":1}"));
  EXPECT_EQ(heard, 2);
}

}  // namespace
}  // namespace carvelin

namespace carvelin {
namespace {

// A page new to the attributes, or one that has missed a whole
// publication, is sent them whole; one that has followed, each change.
TEST(LiveDrawingTest, AttributesGoWholeToANewPageAndAsChangesToOneThatFollows) {
  LiveDrawing drawing{ItemAsItIs};
  drawing.Publish(Items({"{\"a\":1}"}, "{}"));
  drawing.PublishAttributes(1, "{\"whole\":1}", "");
  LiveDrawing::Cursor early;
  EXPECT_EQ(drawing.NextEvents(early, kAll),
            "event: restart\ndata: {}\n\nevent: items\ndata: [{\"a\":1}]\n\nevent: status\ndata: {}\n\n"
            "event: attributes\ndata: {\"whole\":1}\n\n");
  drawing.PublishAttributes(2, "{\"whole\":2}", "{\"change\":2}");
  drawing.PublishAttributes(3, "{\"whole\":3}", "{\"change\":3}");
  EXPECT_EQ(drawing.NextEvents(early, kAll),
            "event: attributes\ndata: {\"change\":2}\n\nevent: attributes\ndata: {\"change\":3}\n\n");
  LiveDrawing::Cursor late;
  EXPECT_EQ(drawing.NextEvents(late, kAll),
            "event: restart\ndata: {}\n\nevent: items\ndata: [{\"a\":1}]\n\nevent: status\ndata: {}\n\n"
            "event: attributes\ndata: {\"whole\":3}\n\n");
  drawing.PublishAttributes(4, "{\"whole\":4}", "");
  drawing.PublishAttributes(5, "{\"whole\":5}", "{\"change\":5}");
  EXPECT_EQ(drawing.NextEvents(early, kAll), "event: attributes\ndata: {\"whole\":5}\n\n");
  EXPECT_EQ(drawing.NextEvents(early, kAll), "");
}

}  // namespace
}  // namespace carvelin
