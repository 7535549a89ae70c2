#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fake_platform.h"

namespace carvelin {
namespace {

// The screen's 25 rows from the given ones, the rest empty.
std::string Screen(std::initializer_list<std::string> rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\n";
  for (std::size_t i = rows.size(); i < Display::kRows; ++i) text += "\n";
  return text;
}

// An answer line typed after a prompt, in a UTF-8 terminal.
class AnswerLineTest : public ::testing::Test {
 protected:
  std::string Answer(const std::string& prompt, const std::string& typed) {
    display_.Print(prompt);
    keys_.Type(typed);
    return keyboard_.ReadAnswerLine();
  }

  const Utf8CharacterLocale utf8_;
  FakeDisplay display_;
  ScriptedKeys keys_;
  LineKeyboard keyboard_{keys_, display_};
};

TEST_F(AnswerLineTest, WhatTheScreenShowsIsTheAnswer) {
  const std::string prompt = "Name:";
  struct Case {
    const char* what;
    std::string typed;
    std::string answer;
  };
  const Case cases[] = {
      {"cursor and function keys", "ab\033[A\033OP\033[15~\033[[A\033[1;5Dcd\r", "abcd"},
      {"Escape and Alt", "a\033\033xb\r", "ab"},
      {"control keys", "a\tb\001\r", "ab"},
      {"a character erased whole", "x\xC3\xA9\x7f\xC3\xA8\r", "x\xC3\xA8"},
      {"bytes that are not UTF-8", "a\xFF\xC3" "b\xE2\x82z\xED\xA0\x80\xC0\xAF\r", "abz"},
      {"a combining mark alone", "a\xCC\x81\r", "a"},
      {"wide characters", "\xE6\xBC\xA2\xE5\xAD\x97\b!\r", "\xE6\xBC\xA2!"},
      {"erasing past the start", "ab\b\b\b\bc\r", "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    display_.Clear();
    EXPECT_EQ(Answer(prompt, c.typed), c.answer);
    EXPECT_EQ(display_.Text(), Screen({prompt + c.answer}));
    EXPECT_EQ(display_.CursorRow(), 2);
  }
}

TEST_F(AnswerLineTest, ErasingGoesBackAcrossTheRowWrap) {
  const std::string prompt(75, '-');
  // Ten characters wrap after five; six erased leave four on the first row,
  // and what is typed then wraps again after one.
  EXPECT_EQ(Answer(prompt, "abcdefghij\b\b\b\b\b\bxy\r"), "abcdxy");
  EXPECT_EQ(display_.Text(), Screen({prompt + "abcdx", "y"}));
  display_.Clear();
  // A wide character that does not fit in the last column starts the next
  // row; erasing it goes back to that last column.
  EXPECT_EQ(Answer(std::string(79, '-'), "\xE6\xBC\xA2\b\xE6\xBC\xA2z\b\b\bq\r"), "q");
  EXPECT_EQ(display_.Text(), Screen({std::string(79, '-') + "q"}));
}

TEST_F(AnswerLineTest, ALongAnswerStaysWhatTheRowsShow) {
  const std::string prompt = "Enter New Filename.Ext";
  display_.NewLine();
  const std::string typed = std::string(100, 'n') + "\xC3\xA9\b\b" + "\b" + ".plt\r";
  EXPECT_EQ(Answer("", typed), std::string(98, 'n') + ".plt");
  EXPECT_EQ(display_.Text(), Screen({"", std::string(80, 'n'), std::string(18, 'n') + ".plt"}));
}

TEST_F(AnswerLineTest, ACharacterTheLocaleDoesNotKnowIsRefused) {
  display_.Clear();
  std::setlocale(LC_CTYPE, "C");
  EXPECT_EQ(Answer(">", "a\xC3\xA9" "b\r"), "ab");
  EXPECT_EQ(display_.Text(), Screen({">ab"}));
}

TEST(KeyWaitTest, TakesAWholeKeyPress) {
  FakeDisplay display;
  ScriptedKeys keys;
  LineKeyboard keyboard(keys, display);
  for (const std::string key : {"\033[A", "\033OP", "\033[15~", "\033[[B", "\xC3\xA9", "x"}) {
    SCOPED_TRACE(::testing::PrintToString(key));
    keys.Type(key + "ok\r");
    keyboard.WaitForKey();
    EXPECT_EQ(keyboard.ReadAnswerLine(), "ok");
    EXPECT_TRUE(keys.finished());
  }
  EXPECT_EQ(display.Text(), Screen({"ok", "ok", "ok", "ok", "ok", "ok"}));
}

}  // namespace
}  // namespace carvelin
