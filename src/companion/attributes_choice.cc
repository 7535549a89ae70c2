#include "companion/attributes_choice.h"

#include <algorithm>

#include "readers/read_error.h"

namespace carvelin {
namespace {

// How many of the rows that match no feature the warning names.
constexpr std::size_t kNamedUnmatched = 5;

std::string UnmatchedFeatures(const std::vector<std::size_t>& features) {
  std::string text = features.size() == 1 ? "feature " : "features ";
  const std::size_t named = std::min(features.size(), kNamedUnmatched);
  for (std::size_t i = 0; i < named; ++i) text += (i == 0 ? "" : ", ") + std::to_string(features[i]);
  if (features.size() > named) text += " and " + std::to_string(features.size() - named) + " more";
  return text;
}

}  // namespace

std::string TakeAttributesOption(std::string_view name, const std::string& value, AttributesChoice& choice) {
  if (name == "attributes") {
    if (!choice.file.empty()) return "only one attributes file is allowed";
    choice.file = value;
  } else {
    choice.ignored = true;
  }
  if (choice.ignored && !choice.file.empty()) return "--attributes names a file that --no-attributes ignores";
  return "";
}

std::string AttributesFileOf(const AttributesChoice& choice, const std::string& input) {
  if (choice.ignored) return "";
  return choice.file.empty() ? AttributesFileName(input) : choice.file;
}

std::optional<std::vector<AttributeRow>> ReadAttributeRows(const AttributesChoice& choice, const std::string& input,
                                                           WholeFiles& files) {
  const std::string file = AttributesFileOf(choice, input);
  if (file.empty()) return std::nullopt;
  std::string text;
  const auto keep = [&text](std::string_view piece) { text += piece; };
  if (!choice.file.empty()) {
    files.ReadPieces(file, keep);
  } else if (!files.ReadFileIfThere(file, keep)) {
    return std::nullopt;
  }
  try {
    return ParseAttributes(text);
  } catch (const ReadError& error) {
    throw FileError(file + ": " + error.what());
  }
}

std::vector<std::string> AttributesRemarks(const std::string& file, const JobAttributes& applied) {
  std::vector<std::string> remarks = {"attributes from " + file + ": " + applied.AppliedText()};
  const std::vector<std::size_t> unmatched = applied.Unmatched();
  if (unmatched.empty()) return remarks;
  const std::string rows = unmatched.size() == 1 ? "1 row matches" : std::to_string(unmatched.size()) + " rows match";
  remarks.push_back(file + ": warning: " + rows +
                    " no feature of the job (its number, kind and first point) and " +
                    (unmatched.size() == 1 ? "is" : "are") +
                    " not applied, as when the job was replaced or started over: " + UnmatchedFeatures(unmatched));
  return remarks;
}

std::optional<std::string> AttributesLeftOut(const AttributesChoice& choice, const std::string& input,
                                             const std::string& output, WholeFiles& files) {
  const std::string file = AttributesFileOf(choice, input);
  if (file.empty()) return std::nullopt;
  bool there = true;
  try {
    there = files.ReadFileIfThere(file, [](std::string_view) {});
  } catch (const FileError&) {
    // Something of the name is there, whatever it holds.
  }
  if (!there) return std::nullopt;
  return "note: the digitizer's languages hold no attributes: those of " + file + " are not in " + output;
}

}  // namespace carvelin
