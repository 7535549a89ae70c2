/*
 * Runs a PostGIS output name through libpq's parser and rebuilds it twice, once with secret values
 * masked for messages and once in full for opening. The constructor does all the work; the two
 * free functions below build a temporary connection from a name and turn a GisError into text to
 * show or return.
 */
#include "gis/postgis_connection.h"

#include <libpq-fe.h>

#include <memory>

#include "gis/gis_error.h"

namespace carvelin {
namespace {

constexpr std::string_view kPrefix = "PG:";
constexpr std::string_view kMask = "***";

struct OptionsFree {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// A value as a connection string writes it: quoted when it is empty or
// holds a blank, a quote or a backslash.
std::string Quoted(std::string_view value) {
  if (!value.empty() && value.find_first_of(" \t\n\r\f\v'\\") == std::string_view::npos) {
    return std::string(value);
  }
  std::string quoted = "'";
  for (const char c : value) {
    // For example, it's becomes 'it\'s', which libpq reads back as the same value.
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

}  // namespace

// The first three characters are dropped unread, so a caller must have made sure of the prefix;
// "pg:" comes out as "PG:".
PostGisConnection::PostGisConnection(std::string_view output) {
  const std::string text(output.substr(kPrefix.size()));
  char* error = nullptr;
  const std::unique_ptr<PQconninfoOption, OptionsFree> options(PQconninfoParse(text.c_str(), &error));
  // libpq's reason quotes the string, which may hold a password.
  PQfreemem(error);
  if (!options) {
    throw GisError(
        "libpq cannot read the connection string: it is keyword=value pairs (a value with blanks "
        "in single quotes) or a postgresql:// address");
  }
  shown_ = opened_ = std::string(kPrefix);
  const char* separator = "";
  // libpq returns its whole option table in its own order, ended by a null keyword; an option with
  // no value there is null and left out.
  for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
    if (!option->val) continue;
    const bool secret = option->dispchar && option->dispchar[0] == '*';
    // An empty password is masked but not recorded, so password= alone is not refused.
    if (secret && secret_.empty() && *option->val) secret_ = option->keyword;
    const std::string start = separator + std::string(option->keyword) + "=";
    shown_ += start + (secret ? std::string(kMask) : Quoted(option->val));
    opened_ += start + Quoted(option->val);
    separator = " ";
  }
}

std::string ShownOutput(const std::string& output) {
  if (!NamesPostGis(output)) return output;
  try {
    return PostGisConnection(output).shown();
  } catch (const GisError&) {
    return std::string(kPrefix) + "(connection string not shown)";
  }
}

std::string RefusePostGisName(const std::string& output) {
  try {
    const PostGisConnection connection(output);
    if (connection.secret().empty()) return "";
    return "a " + connection.secret() +
           " on the command line is seen by every user of the machine: give it in PGPASSWORD or "
           "~/.pgpass";
  } catch (const GisError& error) {
    return error.what();
  }
}

}  // namespace carvelin
