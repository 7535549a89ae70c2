#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace carvelin {

// One option of a program, the GNU way: a long name ("--log"), a letter
// ("-o"), or both.
struct OptionSpec {
  std::string_view name;  // the long name without its dashes; empty for a letter alone
  char letter = '\0';     // '\0' for a long name alone
  // What the value is, for the message when it is missing ("a device");
  // empty for an option that takes none.
  std::string_view value;
  // Takes the value (empty for an option without one); says why the value
  // will not do, or nothing.
  std::function<std::string(const std::string& value)> take;
};

// The command line of one program: its options besides -h/--help and
// -V/--version, which every program has, and how many operands it takes.
struct CommandLineSyntax {
  std::string_view program;  // "carvelin-plot", the start of every message
  std::string_view help;     // the text of --help, ending with a line end
  std::vector<OptionSpec> options;
  std::size_t most_operands = 0;
};

// How a program answers its command line when it is not to run: what it
// prints on standard output and standard error, and its exit status.
struct CommandLineAnswer {
  int status = 0;
  std::string out;
  std::string err;
};

// A value of the command line as a message shows it: cut to a readable
// length, control characters shown as "?".
std::string Abridged(std::string_view text);

// Prints `answer` and gives its status.
int Give(const CommandLineAnswer& answer, std::ostream& out, std::ostream& err);

// A command line read whole: its operands, or the program's answer.
struct CommandLineReading {
  std::optional<CommandLineAnswer> answer;
  std::vector<std::string> operands;
};

// Reads the arguments after the program's name: long options with their
// value after '=' or as the next argument, short ones bundled ("-hV") and
// with their value joined ("-oout.svg") or apart, "--" ending the options.
// Each option's value goes to its `take` in the order given. The whole line
// is read before anything is decided, so that the order of the options
// does not change the outcome: a fault wins wherever it stands (the first
// one is told, with the help text, status 2), then --help (status 0), then
// --version (status 0). What a message echoes of the line is Abridged.
CommandLineReading ReadCommandLine(const CommandLineSyntax& syntax,
                                   const std::vector<std::string>& arguments);

// The answer to a command line that was read well but will not do: the
// problem, then the help text, on standard error with status 2.
CommandLineAnswer UsageFault(const CommandLineSyntax& syntax, const std::string& problem);

}  // namespace carvelin
