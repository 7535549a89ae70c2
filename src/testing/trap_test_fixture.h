#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "testing/fake_platform.h"
#include "trap/error_trap.h"

namespace carvelin {

// A message of the trap as its row shows it: blanked to the last column.
inline std::string MessageRow(std::string_view message) {
  std::string row(message);
  row.resize(Display::kColumns, ' ');
  return row;
}

// The operator's side of a run on fakes, with the error trap over it: for
// the tests of everything that reports failures through the trap.
class TrapTest : public ::testing::Test {
 protected:
  FakeDisplay display_;
  ScriptedKeys keys_;
  LineKeyboard keyboard_{keys_, display_};
  FakeFileSystem files_;
  int probe_count_ = 1;
  ErrorTrap trap_{display_, keyboard_, files_, probe_count_};
};

}  // namespace carvelin
