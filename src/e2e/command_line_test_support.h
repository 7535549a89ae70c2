#pragma once

// Runs the programs' command lines as a shell would, for the tests.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/pty_session.h"

namespace carvelin {

// A command line of one of the programs, outside any terminal, and what it
// gives: exit status, standard output and standard error.
struct CommandLineCase {
  std::string arguments;
  int status;
  std::string out;
  std::string err;
};

// Runs `program` (its path) with each case's arguments, standard input
// from /dev/null, its output kept in `directory`.
inline void ExpectCommandLines(const std::string& program, const std::vector<CommandLineCase>& cases,
                               const TemporaryDirectory& directory) {
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    const int status = std::system((program + " " + c.arguments + " </dev/null >" + directory.File("out") +
                                    " 2>" + directory.File("err"))
                                       .c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status);
    EXPECT_EQ(ReadWholeFile(directory.File("out")), c.out);
    EXPECT_EQ(ReadWholeFile(directory.File("err")), c.err);
  }
}

}  // namespace carvelin
