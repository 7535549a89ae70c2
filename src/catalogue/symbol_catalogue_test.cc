/*
 * Checks the catalogue against a second copy of both tables written out by hand, so that a changed
 * text, blank or row order shows up as a failure. The table tests also look each row up again by
 * its code and so cover the finders, DefinitionName and MarkerCode. The remaining tests cover
 * codes that must match nothing, texts that are easily got wrong, and the selection that ChoiceOf
 * puts together.
 */
#include "catalogue/symbol_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace carvelin {
namespace {

TEST(SymbolCatalogueTest, SizeTableInMenuOrder) {
  const std::vector<SizeRow> expected = {
      {"1", "             1- 0.05 inches", "0.05", "0.042"},
      {"2", "             2- 0.10 inches", "0.10", "0.083"},
      {"3", "             3- 0.15 inches", "0.15", "0.125"},
      {"4", "             4- 0.25 inches", "0.25", "0.22"},
  };
  const auto sizes = SymbolCatalogue::Sizes();
  // Stops the test on a different row count, as the loop below would otherwise index past the end
  // of the shorter table.
  ASSERT_EQ(sizes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].code);
    EXPECT_EQ(sizes[i].code, expected[i].code);
    EXPECT_EQ(sizes[i].menu_line, expected[i].menu_line);
    EXPECT_EQ(sizes[i].label, expected[i].label);
    EXPECT_EQ(sizes[i].marker_size, expected[i].marker_size);
    // Compares addresses, not contents: the lookup must return the table's own row, because
    // DefinitionName works out its index from that pointer. A code repeated further down would
    // fail here too.
    EXPECT_EQ(SymbolCatalogue::FindSize(expected[i].code), &sizes[i]);
  }
}

TEST(SymbolCatalogueTest, KindTableInMenuOrder) {
  // A type of its own rather than KindRow, because it must tell "no answer" from an empty text: an
  // empty list or a nullptr means that the catalogue has to return nothing.
  struct Expected {
    const char* code;
    const char* menu_line;
    const char* name;
    SymbolClass symbol_class;
    std::vector<std::string> definition_names;  // sizes "1" to "4"
    const char* marker_code;
  };
  const std::vector<Expected> expected = {
      {"1", "        1- Dry Hole symbol ", "Dry Hole  ", SymbolClass::kWellSymbol,
       {"dry5.sym", "dry10.sym", "dry15.sym", "dry25.sym"}, nullptr},
      {"2", "        2- Gas Producer symbol", "Gas Producer ", SymbolClass::kWellSymbol,
       {"gas5.sym", "gas10.sym", "gas15.sym", "gas25.sym"}, nullptr},
      {"3", "        3- Oil Producer symbol ", "Oil Producer ", SymbolClass::kWellSymbol,
       {"oil5.sym", "oil10.sym", "oil15.sym", "oil25.sym"}, nullptr},
      {"4", "        4- Plugged Gas Producer symbol", "Plugged Gas Well ", SymbolClass::kWellSymbol,
       {"pgas5.sym", "pgas10.sym", "pgas15.sym", "pgas25.sym"}, nullptr},
      {"5", "        5- Plugged Oil Producer symbol", "Plugged Oil Well ", SymbolClass::kWellSymbol,
       {"poil5.sym", "poil10.sym", "poil15.sym", "poil25.sym"}, nullptr},
      {"6", "        6- Water Injection/Disposal symbol", "Dispos./Inj. Well",
       SymbolClass::kWellSymbol, {"inject5.sym", "inject10.sym", "inject15.sym", "inject25.sym"},
       nullptr},
      {"7", "        7- Cross (+) pointmarker", "Cross (+) ", SymbolClass::kPointMarker, {}, "0"},
      {"8", "        8- Cross (X) pointmarker", "Cross (X) ", SymbolClass::kPointMarker, {}, "1"},
      {"9", "        9- Circle pointmarker", "Circle ", SymbolClass::kPointMarker, {}, "4"},
      {"10", "       10- Square box pointmarker", "Square Box ", SymbolClass::kPointMarker, {},
       "2"},
      {"11", "       11- Diamond pointmarker", "Diamond ", SymbolClass::kPointMarker, {}, "3"},
  };
  const auto kinds = SymbolCatalogue::Kinds();
  ASSERT_EQ(kinds.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Expected& want = expected[i];
    SCOPED_TRACE(want.code);
    EXPECT_EQ(kinds[i].code, want.code);
    EXPECT_EQ(kinds[i].menu_line, want.menu_line);
    EXPECT_EQ(kinds[i].name, want.name);
    EXPECT_EQ(kinds[i].symbol_class, want.symbol_class);
    EXPECT_EQ(SymbolCatalogue::FindKind(want.code), &kinds[i]);
    // Every kind is tried with every size, so a marker must refuse all four sizes and a well
    // symbol must give its names in size order.
    const auto sizes = SymbolCatalogue::Sizes();
    for (size_t s = 0; s < sizes.size(); ++s) {
      const auto name = SymbolCatalogue::DefinitionName(want.code, sizes[s].code);
      if (want.definition_names.empty()) {
        EXPECT_FALSE(name.has_value()) << "size " << sizes[s].code;
      } else {
        // An optional without a value never equals a text, so a missing name fails here without a
        // separate has_value test.
        EXPECT_EQ(name, want.definition_names[s]) << "size " << sizes[s].code;
      }
    }
    const auto marker = SymbolCatalogue::MarkerCode(want.code);
    if (want.marker_code == nullptr) {
      EXPECT_FALSE(marker.has_value());
    } else {
      // The optional holds a string_view, so this compares the characters and not the pointers.
      EXPECT_EQ(marker, want.marker_code);
    }
  }
}

TEST(SymbolCatalogueTest, CodesAreComparedAsTexts) {
  // "5" is one past the last size. "02", " 1" and "1 " would pass if codes were read as numbers or
  // trimmed, and must not.
  for (const char* code : {"", "0", "5", "12", "2.5", "02", " 1", "1 ", "one"}) {
    EXPECT_EQ(SymbolCatalogue::FindSize(code), nullptr) << "size '" << code << "'";
  }
  // "5" is missing from this list because it is a valid kind; the first number past the end is
  // "12" here.
  for (const char* code : {"", "0", "12", "07", "5.5", "1.0", " 3", "dry"}) {
    EXPECT_EQ(SymbolCatalogue::FindKind(code), nullptr) << "kind '" << code << "'";
    EXPECT_FALSE(SymbolCatalogue::MarkerCode(code).has_value()) << "kind '" << code << "'";
    // Size "1" is valid, so only the kind can be the reason for the refusal.
    EXPECT_FALSE(SymbolCatalogue::DefinitionName(code, "1").has_value()) << "kind '" << code << "'";
  }
  // The reverse case, a good kind with a bad size. "0.05" is the label of size "1", and a label is
  // not accepted as a code.
  EXPECT_FALSE(SymbolCatalogue::DefinitionName("1", "5").has_value());
  EXPECT_FALSE(SymbolCatalogue::DefinitionName("1", "0.05").has_value());
}

TEST(SymbolCatalogueTest, EdgeCasesOfTheTables) {
  EXPECT_EQ(SymbolCatalogue::MarkerCode("10"), "2");  // square box
  EXPECT_EQ(SymbolCatalogue::MarkerCode("9"), "4");   // circle
  // Five sixths of 0.25 would be about 0.208, so this guards the exception against being
  // "corrected" to the rule of the other sizes.
  EXPECT_EQ(SymbolCatalogue::FindSize("4")->marker_size, "0.22");
  // Size "4" is the last of the four names, so each well symbol must end in "25.sym"; a list in
  // the wrong order would fail.
  for (const char* kind : {"1", "2", "3", "4", "5", "6"}) {
    EXPECT_TRUE(SymbolCatalogue::DefinitionName(kind, "4")->ends_with("25.sym")) << kind;
  }
  // The name ends in two blanks and the separator begins with one, which makes three before the
  // dash. Trimming the name would change the printed line.
  const std::string shown = std::string(SymbolCatalogue::FindKind("1")->name) + " - ";
  EXPECT_EQ(shown, "Dry Hole   - ");
}

TEST(SymbolCatalogueTest, TheChoiceOfAKindAndSizeCarriesItsWritersTexts) {
  // Kind "3" with size "2" takes the second of the oil names. The marker size is filled for a well
  // symbol as well, since it depends on the size alone.
  const SymbolSelection well = SymbolCatalogue::ChoiceOf("3", "2");
  EXPECT_EQ(well.kind, "3");
  EXPECT_EQ(well.size, "2");
  EXPECT_EQ(well.definition_name, "oil10.sym");
  EXPECT_EQ(well.marker_code, "");
  EXPECT_EQ(well.marker_size, "0.083");
  // The opposite class: the definition name is now the empty text, and the marker code comes from
  // the kind whatever the size.
  const SymbolSelection marker = SymbolCatalogue::ChoiceOf("10", "4");
  EXPECT_EQ(marker.definition_name, "");
  EXPECT_EQ(marker.marker_code, "2");
  EXPECT_EQ(marker.marker_size, "0.22");
}

}  // namespace
}  // namespace carvelin
