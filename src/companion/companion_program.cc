#include "companion/companion_program.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>

#include "companion/job_content.h"
#include "platform/interrupt.h"
#include "readers/read_error.h"

namespace carvelin {
namespace {

// The reason of a failure in the operator's words.
std::string Reason(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "out of memory";
  return error.what();
}

// The output's name as messages show it.
std::string Shown(const CompanionProgram& program, const std::string& output) {
  return program.shown_output ? program.shown_output(output) : output;
}

// What the command line asks of a companion program besides its options.
struct Request {
  std::optional<std::string> output;
  bool info = false;
  bool inspect = false;
  std::vector<std::string_view> other_options;
};

bool Among(std::string_view option, const std::vector<std::string_view>& options) {
  return std::find(options.begin(), options.end(), option) != options.end();
}

// Why the command line's options do not go with the inspection, or with
// the writing of an output when it asks for none; empty when they do.
std::string InspectionFault(const Inspection& inspection, const Request& request) {
  const std::string option = "--" + std::string(inspection.option);
  std::string alone = option + " takes the input file alone";
  for (std::size_t i = 0; i < inspection.with.size(); ++i) {
    alone += (i == 0 ? ", with --" : i + 1 == inspection.with.size() ? " or --" : ", --") +
             std::string(inspection.with[i]);
  }
  for (const std::string_view given : request.other_options) {
    if (request.inspect && !Among(given, inspection.with)) {
      return alone;
    }
    if (!request.inspect && Among(given, inspection.alone_with)) {
      return "--" + std::string(given) + " goes with " + option;
    }
  }
  if (request.inspect && (request.output || request.info)) {
    return alone;
  }
  return "";
}

std::vector<OptionSpec> AllOptions(const CompanionProgram& program, Request& request) {
  std::vector<OptionSpec> options;
  for (const OptionSpec& option : program.options) {
    options.push_back(option);
    options.back().take = [&request, name = option.name, take = option.take](const std::string& value) {
      request.other_options.push_back(name);
      return take(value);
    };
  }
  options.push_back({"output", 'o', "the output file's name", [&request](const std::string& name) {
                       if (request.output) return std::string("only one output file is allowed");
                       request.output = name;
                       return std::string();
                     }});
  if (program.inspection) {
    options.push_back({program.inspection->option, '\0', "", [&request](const std::string&) {
                         request.inspect = true;
                         return std::string();
                       }});
  }
  if (program.offers_info) {
    options.push_back({"info", '\0', "", [&request](const std::string&) {
                         request.info = true;
                         return std::string();
                       }});
  }
  return options;
}

int Run(const CompanionProgram& program, const std::vector<std::string>& arguments, WholeFiles& files,
        std::ostream& out, std::ostream& err) {
  Request request;
  const CommandLineSyntax syntax{program.name, program.usage, AllOptions(program, request), 1};
  const CommandLineReading reading = ReadCommandLine(syntax, arguments);
  if (reading.answer) return Give(*reading.answer, out, err);
  if (reading.operands.empty()) return Give(UsageFault(syntax, "no input file"), out, err);
  if (program.inspection) {
    const std::string fault = InspectionFault(*program.inspection, request);
    if (!fault.empty()) return Give(UsageFault(syntax, fault), out, err);
  }
  if (request.info && (request.output || !request.other_options.empty())) {
    return Give(UsageFault(syntax, "--info takes the input file alone"), out, err);
  }
  if (!request.info && !request.inspect && !request.output) {
    return Give(UsageFault(syntax, "no output file (-o OUT)"), out, err);
  }
  const std::string& input = reading.operands.front();
  if (request.inspect) {
    const std::unique_ptr<InputFile> source = files.Reread(input);
    JobSource job([&](const JobSource::Pieces& piece) { source->ReadPieces(piece); });
    return program.inspection->run(job, input, files, out, err);
  }
  if (!request.info && program.hand_over) {
    if (const std::optional<int> status = program.hand_over(*request.output)) return *status;
  }
  if (!request.info && program.read_beside) {
    const std::string refusal = program.read_beside(input, *request.output);
    if (!refusal.empty()) {
      err << program.name << ": " << refusal << "\n";
      return 2;
    }
  }
  if (!request.info) {
    const std::string refusal = program.refuse_output(*request.output);
    if (!refusal.empty()) {
      err << program.name << ": " << Shown(program, *request.output) << ": " << refusal << "\n";
      return 2;
    }
  }
  // A picture reads the job twice, some GIS formats once for each layer.
  const std::unique_ptr<InputFile> source = files.Reread(input);
  JobSource job([&](const JobSource::Pieces& piece) { source->ReadPieces(piece); });
  try {
    if (request.info) {
      out << ContentReport(job);
      return 0;
    }
    const OutputSummary summary = program.write(job, input, *request.output, files, out);
    for (const std::string& remark : summary.remarks) err << program.name << ": " << remark << "\n";
    err << program.name << ": " << SummaryLine(Shown(program, *request.output), summary) << "\n";
  } catch (const ReadError& error) {
    err << program.name << ": " << input << ": " << error.what() << "\n";
    return 1;
  } catch (const RequestError& error) {
    err << program.name << ": " << Shown(program, *request.output) << ": " << error.what() << "\n";
    return 2;
  }
  const std::string warning = job.EndWarning();
  if (!warning.empty()) err << program.name << ": " << input << ": warning: " << warning << "\n";
  return 0;
}

}  // namespace

int RunCompanion(const CompanionProgram& program, const std::vector<std::string>& arguments,
                 WholeFiles& files, std::ostream& out, std::ostream& err) {
  try {
    return Run(program, arguments, files, out, err);
  } catch (const Interrupted& interrupted) {
    // What was begun is gone with the objects that made it.
    return 128 + interrupted.signal_number();
  } catch (const std::exception& error) {
    err << program.name << ": " << Reason(error) << "\n";
    return 1;
  }
}

}  // namespace carvelin
