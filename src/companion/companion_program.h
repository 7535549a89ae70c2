#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "companion/conversion.h"
#include "platform/whole_files.h"
#include "readers/job_source.h"
#include "text/command_line.h"

namespace carvelin {

// What the command line asks cannot be done with this file (control points
// that place its features beyond finite numbers): a bad command line, found
// only once the file is read.
class RequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A request of the program's own that reads the job and writes nothing,
// asked by its option (carvelin-convert --check).
struct Inspection {
  std::string_view option;  // "check"
  // The program's options that may go with it, and those among them that
  // go with it alone.
  std::vector<std::string_view> with;
  std::vector<std::string_view> alone_with;
  // Reads the job from the file `input`; its exit status.
  std::function<int(JobSource& job, const std::string& input, WholeFiles& files, std::ostream& out,
                    std::ostream& err)>
      run;
};

// What carvelin-plot and carvelin-convert share: the command line
// "FILE -o OUT" read as every Carvelin program reads its own, reading any
// of the digitizer's files as often as the output needs, one message for
// every failure, a warning for a job whose file did not end, and one line
// on standard error that tells what was written.
struct CompanionProgram {
  std::string_view name;
  std::string_view usage;  // the text of --help, ending with a line end
  // Why the output's name, or the options with it, will not do; empty
  // when they will.
  std::function<std::string(const std::string& output)> refuse_output;
  // Writes the output as it reads the job from the file `input`; what it
  // has to tell of the work on the way goes to `out`.
  std::function<OutputSummary(JobSource& job, const std::string& input, const std::string& output,
                              WholeFiles& files, std::ostream& out)>
      write;
  // The program's options besides -o/--output, -h/--help and -V/--version.
  std::vector<OptionSpec> options = {};
  // Whether "--info FILE" lists the job's content instead of writing.
  bool offers_info = false;
  // Once the command line is read and will do: runs it in another program
  // when that program writes `output`, and gives its exit status; nothing
  // when this one writes it.
  std::function<std::optional<int>(const std::string& output)> hand_over = {};
  // The output's name as messages show it, when that is not the name as
  // given (a connection string's password masked); none: as given.
  std::function<std::string(const std::string& output)> shown_output = {};
  // Reads what the program keeps beside the input for the output (a
  // job's points file), before the output is judged; says why it will not
  // do, naming the file, or nothing.
  std::function<std::string(const std::string& input, const std::string& output)> read_beside = {};
  std::optional<Inspection> inspection = {};
};

// Runs `program` on the arguments after its name. Exit status 0 when the
// output is written; 1 when the input cannot be read or the output not
// made or written, memory running out included; 2 for a bad command line;
// 128 plus the signal's number after a stop request (see StopSignals),
// which leaves no output begun. Every failure is one line on `err`.
int RunCompanion(const CompanionProgram& program, const std::vector<std::string>& arguments,
                 WholeFiles& files, std::ostream& out, std::ostream& err);

}  // namespace carvelin
