#pragma once

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/whole_files.h"
#include "readers/job_source.h"

namespace carvelin {

// What the command line asks cannot be done with this file (control points
// that place its features beyond finite numbers): a bad command line, found
// only once the file is read.
class RequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value of the command line as a message shows it: cut to a readable
// length, control characters shown as "?".
std::string Abridged(std::string_view text);

// An option of one program that takes a value: "--crs EPSG:32614".
struct CompanionOption {
  std::string_view name;
  // Takes the option's value; says why the value will not do, or nothing.
  std::function<std::string(const std::string& value)> take;
  // A switch ("--append") has no value: `take` is called with an empty one.
  bool is_switch = false;
};

// What carvelin-plot and carvelin-convert share: the command line
// "FILE -o OUT" with --help and --version, reading any of the digitizer's
// files as often as the output needs, one message for every failure, and
// a warning for a job whose file did not end.
struct CompanionProgram {
  std::string_view name;
  std::string_view usage;  // the text of --help, ending with a line end
  // Why the output's name, or the options with it, will not do; empty
  // when they will.
  std::function<std::string(const std::string& output)> refuse_output;
  // Writes the output as it reads the job from the file `input`; what it
  // has to tell the operator goes to `out`.
  std::function<void(JobSource& job, const std::string& input, const std::string& output,
                     WholeFiles& files, std::ostream& out)>
      write;
  std::vector<CompanionOption> options = {};
  // The output's name as messages show it, when that is not the name as
  // given (a connection string's password masked); none: as given.
  std::function<std::string(const std::string& output)> shown_output = {};
};

// Runs `program` on the arguments after its name. Exit status 0 when the
// output is written; 1 when the input cannot be read or the output not
// made or written, memory running out included; 2 for a bad command line.
// Every failure is one line on `err`.
int RunCompanion(const CompanionProgram& program, const std::vector<std::string>& arguments,
                 WholeFiles& files, std::ostream& out, std::ostream& err);

}  // namespace carvelin
