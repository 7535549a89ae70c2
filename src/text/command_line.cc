#include "text/command_line.h"

#include "platform/utf8.h"

namespace carvelin {
namespace {

// Long enough for any name of a system or a file, short enough for a line.
constexpr std::size_t kLongestEcho = 60;

class Reader {
 public:
  Reader(const CommandLineSyntax& syntax, const std::vector<std::string>& arguments)
      : syntax_(syntax), arguments_(arguments) {}

  CommandLineReading Read() {
    bool options_ended = false;
    while (next_ < arguments_.size()) {
      const std::string& argument = arguments_[next_++];
      if (!options_ended && argument == "--") {
        options_ended = true;
      } else if (options_ended || argument.size() < 2 || argument.front() != '-') {
        Operand(argument);
      } else if (argument.starts_with("--")) {
        LongOption(argument);
      } else {
        ShortOptions(argument);
      }
    }
    CommandLineReading reading;
    if (fault_) {
      reading.answer = UsageFault(syntax_, *fault_);
    } else if (help_) {
      reading.answer = CommandLineAnswer{0, std::string(syntax_.help), ""};
    } else if (version_) {
      reading.answer = CommandLineAnswer{0, std::string(syntax_.program) + " " CARVELIN_VERSION "\n", ""};
    }
    reading.operands = std::move(operands_);
    return reading;
  }

 private:
  void Fail(const std::string& problem) {
    if (!fault_) fault_ = problem;
  }

  void Operand(const std::string& argument) {
    if (operands_.size() == syntax_.most_operands) return Fail("unexpected argument " + Abridged(argument));
    operands_.push_back(argument);
  }

  const OptionSpec* Find(const std::function<bool(const OptionSpec&)>& named) const {
    for (const OptionSpec& option : syntax_.options) {
      if (named(option)) return &option;
    }
    return nullptr;
  }

  // --help and --version, -h and -V, which every program takes: whether
  // the option named `name` or `letter` was one of them.
  bool Standard(std::string_view name, char letter) {
    if (name == "help" || letter == 'h') return help_ = true;
    if (name == "version" || letter == 'V') return version_ = true;
    return false;
  }

  // `--name` or `--name=value`.
  void LongOption(const std::string& argument) {
    const std::size_t equals = argument.find('=');
    const std::string written = argument.substr(0, equals);
    const std::string_view name = std::string_view(written).substr(2);
    const OptionSpec* option =
        name.empty() ? nullptr : Find([name](const OptionSpec& o) { return o.name == name; });
    const bool joined = equals != std::string::npos;
    const bool takes_value = option && !option->value.empty();
    if (joined && !takes_value && (option || name == "help" || name == "version")) {
      return Fail(Abridged(written) + " takes no value");
    }
    if (!option) {
      if (!Standard(name, '\0')) Fail("unknown option " + Abridged(written));
      return;
    }
    if (!takes_value) return Take(*option, written, "");
    if (joined) return Take(*option, written, argument.substr(equals + 1));
    TakeNext(*option, written);
  }

  // `-abc`, where a letter that takes a value takes the rest of the
  // argument, or the next argument when it is the last.
  void ShortOptions(const std::string& argument) {
    for (std::size_t i = 1; i < argument.size(); ++i) {
      const char letter = argument[i];
      const std::string written = std::string("-") + letter;
      const OptionSpec* option = Find([letter](const OptionSpec& o) { return o.letter == letter; });
      if (!option) {
        if (!Standard("", letter)) Fail("unknown option " + Abridged(written));
      } else if (option->value.empty()) {
        Take(*option, written, "");
      } else if (i + 1 < argument.size()) {
        return Take(*option, written, argument.substr(i + 1));
      } else {
        return TakeNext(*option, written);
      }
    }
  }

  void TakeNext(const OptionSpec& option, const std::string& written) {
    if (next_ == arguments_.size()) return Fail(written + " needs " + std::string(option.value));
    Take(option, written, arguments_[next_++]);
  }

  void Take(const OptionSpec& option, const std::string& written, const std::string& value) {
    if (!option.value.empty() && value.empty()) return Fail(written + " needs " + std::string(option.value));
    // After a fault nothing more is taken: the line is read on only to
    // find where its arguments end.
    if (fault_) return;
    const std::string refusal = option.take(value);
    if (!refusal.empty()) {
      Fail(option.value.empty() ? written + ": " + refusal : written + " " + Abridged(value) + ": " + refusal);
    }
  }

  const CommandLineSyntax& syntax_;
  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
  std::vector<std::string> operands_;
  std::optional<std::string> fault_;
  bool help_ = false;
  bool version_ = false;
};

}  // namespace

CommandLineReading ReadCommandLine(const CommandLineSyntax& syntax,
                                   const std::vector<std::string>& arguments) {
  return Reader(syntax, arguments).Read();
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

int Give(const CommandLineAnswer& answer, std::ostream& out, std::ostream& err) {
  out << answer.out;
  err << answer.err;
  return answer.status;
}

CommandLineAnswer UsageFault(const CommandLineSyntax& syntax, const std::string& problem) {
  return {2, "", std::string(syntax.program) + ": " + problem + "\n" + std::string(syntax.help)};
}

}  // namespace carvelin
