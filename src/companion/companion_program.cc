#include "companion/companion_program.h"

#include <new>
#include <optional>
#include <stdexcept>

#include "readers/read_error.h"

namespace carvelin {
namespace {

// Long enough for any name of a system or a file, short enough for a line.
constexpr std::size_t kLongestEcho = 60;

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The reason of a failure in the operator's words.
std::string Reason(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "out of memory";
  return error.what();
}

std::string Shown(const CompanionProgram& program, const std::string& output) {
  return program.shown_output ? program.shown_output(output) : output;
}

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
      if (option->is_switch) {
        const std::string refusal = option->take("");
        if (!refusal.empty()) return Usage(program, argument + ": " + refusal);
        continue;
      }
      if (i + 1 == arguments.size()) return Usage(program, argument + " needs a value");
      const std::string refusal = option->take(arguments[++i]);
      if (!refusal.empty()) return Usage(program, argument + " " + Abridged(arguments[i]) + ": " + refusal);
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

int Run(const CompanionProgram& program, const std::vector<std::string>& arguments,
        WholeFiles& files, std::ostream& out, std::ostream& err) {
  const Parsed parsed = Parse(program, arguments);
  if (!parsed.request) {
    (parsed.status == 0 ? out : err) << parsed.message;
    return parsed.status;
  }
  const Request& request = *parsed.request;
  const std::string refusal = program.refuse_output(request.output);
  if (!refusal.empty()) {
    err << program.name << ": " << Shown(program, request.output) << ": " << refusal << "\n";
    return 2;
  }
  JobSource job([&](const JobSource::Pieces& piece) { files.ReadPieces(request.input, piece); });
  try {
    program.write(job, request.input, request.output, files, out);
  } catch (const ReadError& error) {
    err << program.name << ": " << request.input << ": " << error.what() << "\n";
    return 1;
  } catch (const RequestError& error) {
    err << program.name << ": " << Shown(program, request.output) << ": " << error.what() << "\n";
    return 2;
  }
  const std::string warning = job.EndWarning();
  if (!warning.empty()) err << program.name << ": " << request.input << ": warning: " << warning << "\n";
  return 0;
}

}  // namespace

int RunCompanion(const CompanionProgram& program, const std::vector<std::string>& arguments,
                 WholeFiles& files, std::ostream& out, std::ostream& err) {
  try {
    return Run(program, arguments, files, out, err);
  } catch (const std::exception& error) {
    err << program.name << ": " << Reason(error) << "\n";
    return 1;
  }
}

std::string Abridged(std::string_view text) {
  std::size_t length = text.size();
  if (length > kLongestEcho) {
    length = kLongestEcho;
    while (length > 0 && IsUtf8Continuation(text[length])) --length;
  }
  std::string shown(text.substr(0, length));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return length < text.size() ? shown + "..." : shown;
}

}  // namespace carvelin
