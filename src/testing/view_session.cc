#include "testing/view_session.h"

#include <stdexcept>

namespace carvelin {
namespace {

std::vector<std::string> CommandOf(const std::string& binary, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), binary);
  arguments.insert(arguments.end(), {"--listen", "127.0.0.1:0"});
  return arguments;
}

}  // namespace

ViewProcess::ViewProcess(const std::string& binary, const std::vector<std::string>& arguments,
                         const std::string& directory)
    : process_(CommandOf(binary, arguments), directory) {
  const std::optional<std::string> address = process_.ReadLine();
  if (!address || !address->starts_with("http://127.0.0.1:")) {
    throw std::runtime_error(binary + " named no address (" + address.value_or("no output") + ")");
  }
  address_ = *address;
}

std::string ViewProcess::token() const { return address_.substr(address_.find("?token=") + 7); }

int ViewProcess::port() const {
  return std::stoi(address_.substr(address_.rfind(':') + 1));
}

}  // namespace carvelin
