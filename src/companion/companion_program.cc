#include "companion/companion_program.h"

#include <optional>
#include <stdexcept>

#include "readers/read_error.h"

namespace carvelin {
namespace {

struct Request {
  std::string input;
  std::string output;
};

// What the command line asks for: a request, or the text to print and the
// exit status.
struct Parsed {
  std::optional<Request> request;
  std::string message;
  int status = 0;
};

Parsed Usage(const CompanionProgram& program, const std::string& problem) {
  return {std::nullopt, std::string(program.name) + ": " + problem + "\n" + std::string(program.usage), 2};
}

const CompanionOption* FindOption(const CompanionProgram& program, const std::string& argument) {
  for (const CompanionOption& option : program.options) {
    if (option.name == argument) return &option;
  }
  return nullptr;
}

Parsed Parse(const CompanionProgram& program, const std::vector<std::string>& arguments) {
  std::optional<std::string> input;
  std::optional<std::string> output;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-h" || argument == "--help") return {std::nullopt, std::string(program.usage), 0};
    if (argument == "--version") {
      return {std::nullopt, std::string(program.name) + " " CARVELIN_VERSION "\n", 0};
    }
    if (argument == "-o") {
      if (i + 1 == arguments.size()) return Usage(program, "-o needs the output file's name");
      if (output) return Usage(program, "only one output file (-o) is allowed");
      output = arguments[++i];
    } else if (const CompanionOption* option = FindOption(program, argument)) {
      if (i + 1 == arguments.size()) return Usage(program, argument + " needs a value");
      const std::string refusal = option->take(arguments[++i]);
      if (!refusal.empty()) return Usage(program, argument + " " + arguments[i] + ": " + refusal);
    } else if (argument.size() > 1 && argument[0] == '-') {
      return Usage(program, "unknown option " + argument);
    } else if (input) {
      return Usage(program, "only one input file is allowed");
    } else {
      input = argument;
    }
  }
  if (!input) return Usage(program, "no input file");
  if (!output) return Usage(program, "no output file (-o OUT)");
  return {Request{*input, *output}, "", 0};
}

}  // namespace

int RunCompanion(const CompanionProgram& program, const std::vector<std::string>& arguments,
                 WholeFiles& files, std::ostream& out, std::ostream& err) {
  const Parsed parsed = Parse(program, arguments);
  if (!parsed.request) {
    (parsed.status == 0 ? out : err) << parsed.message;
    return parsed.status;
  }
  const Request& request = *parsed.request;
  const std::string refusal = program.refuse_output(request.output);
  if (!refusal.empty()) {
    err << program.name << ": " << request.output << ": " << refusal << "\n";
    return 2;
  }
  JobSource job([&](const JobSource::Pieces& piece) { files.ReadPieces(request.input, piece); });
  try {
    program.write(job, request.output, files, out);
  } catch (const ReadError& error) {
    err << program.name << ": " << request.input << ": " << error.what() << "\n";
    return 1;
  } catch (const std::runtime_error& error) {
    err << program.name << ": " << error.what() << "\n";
    return 1;
  }
  const std::string warning = job.EndWarning();
  if (!warning.empty()) err << program.name << ": " << request.input << ": warning: " << warning << "\n";
  return 0;
}

}  // namespace carvelin
