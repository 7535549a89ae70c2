#include "modes/symbol_digitizing.h"

#include <string>

#include "catalogue/symbol_catalogue.h"
#include "geometry/alignment.h"
#include "output/feature_writer.h"
#include "platform/keyboard.h"
#include "text/screen_lines.h"

namespace carvelin {
namespace {

enum class MenuChoice { kShowAgain, kChangeSize, kDigitize, kQuit };

class SymbolDigitizing {
 public:
  SymbolDigitizing(const DigitizingTools& tools, Keyboard& keyboard, SymbolSelection& selection,
                   bool ascii_graphics_job)
      : tools_(tools),
        display_(tools.display),
        keyboard_(keyboard),
        selection_(selection),
        ascii_graphics_job_(ascii_graphics_job) {}

  void Run() {
    ShowWholeScreen();
    ChooseSize();
    for (;;) {
      switch (SymbolMenu()) {
        case MenuChoice::kShowAgain:
          break;
        case MenuChoice::kChangeSize:
          ChooseSize();
          break;
        case MenuChoice::kDigitize:
          PlaceSymbols();
          ShowWholeScreen();
          break;
        case MenuChoice::kQuit:
          return;
      }
    }
  }

 private:
  void ShowWholeScreen() {
    display_.SetTextWindow(1, Display::kRows);
    display_.Clear();
  }

  // Only the listed answers are taken: "2.5" or a word would leave the
  // symbols without a size their records can name.
  void ChooseSize() {
    for (;;) {
      PrintLines(display_, {"", "", "", "         Select size of symbol or pointmarker", "", ""});
      for (const SizeRow& size : SymbolCatalogue::Sizes()) PrintLine(display_, size.menu_line);
      const std::string answer = keyboard_.ReadAnswerLine();
      display_.Clear();
      if (const SizeRow* size = SymbolCatalogue::FindSize(answer)) {
        selection_.size = answer;
        selection_.marker_size = size->marker_size;
        return;
      }
      PrintLines(display_, {"Enter 1 to 4", ""});
    }
  }

  std::string_view SizeLabel() const { return SymbolCatalogue::FindSize(selection_.size)->label; }

  // Like the size menu, it takes only its listed answers ("07", "5.5" or a
  // word are refused), so every symbol written has a kind of its own.
  MenuChoice SymbolMenu() {
    display_.Print(" Size selected is ");
    display_.Print(SizeLabel());
    PrintLine(display_, " inches");
    PrintLines(display_, {"", "", "             Select Symbol ", "", "        0- Change Symbol Size"});
    for (const KindRow& kind : SymbolCatalogue::Kinds()) PrintLine(display_, kind.menu_line);
    PrintLine(display_, "       12- Quit to Main Menu");
    const std::string answer = keyboard_.ReadAnswerLine();
    display_.Clear();
    if (answer.empty()) return MenuChoice::kShowAgain;
    if (answer == "0") return MenuChoice::kChangeSize;
    if (answer == "12") return MenuChoice::kQuit;
    if (const KindRow* kind = SymbolCatalogue::FindKind(answer)) {
      Choose(*kind);
      return MenuChoice::kDigitize;
    }
    PrintLines(display_, {"", "", "", "ENTER 0 TO 12", ""});
    return MenuChoice::kShowAgain;
  }

  void Choose(const KindRow& kind) {
    kind_ = &kind;
    selection_.kind = kind.code;
    if (IsWellSymbol()) {
      selection_.definition_name = *SymbolCatalogue::DefinitionName(kind.code, selection_.size);
      // The definition block must stand in the file before any record
      // that names it, even if no symbol is placed.
      tools_.writer.WellSymbolChosen(selection_);
    } else {
      selection_.marker_code = *SymbolCatalogue::MarkerCode(kind.code);
    }
  }

  bool IsWellSymbol() const { return kind_->symbol_class == SymbolClass::kWellSymbol; }

  // What the first column of a placed symbol's row shows: the name its
  // ASCII record uses, or the kind's name where the file names none. The
  // column is one zone: a name that would fill it ("Dispos./Inj. Well") is
  // cut short there, so that the values keep their zones on one row.
  std::string_view RowName() const {
    if (ascii_graphics_job_ && IsWellSymbol()) return selection_.definition_name;
    return std::string_view(kind_->name).substr(0, LineWriter::kZoneWidth - 1);
  }

  void PlaceSymbols() {
    ShowDigitizingHeader(display_);
    display_.Print("NOW DIGITIZING ");
    display_.Print(kind_->name);
    display_.Print(" - ");
    display_.Print(SizeLabel());
    PrintLine(display_, " inches");
    while (const auto click = ReadClick(display_, tools_.tablet)) {
      ScreenLines lines(display_);
      lines->Text("name").Zone().Text(" X2").Zone().Text(" Y2").Zone().Text(" Xcor").Zone();
      lines->Text(" Ycor").End();
      const MapPoint at = MapTransform(tools_.alignment, click->raw_x, click->raw_y);
      lines->Text(RowName()).Zone().Number(click->raw_x).Zone().Number(click->raw_y).Zone();
      lines->Number(at.x).Zone().Number(at.y).End();
      if (IsWellSymbol()) {
        tools_.writer.WellSymbol(selection_, at);
      } else {
        tools_.writer.PointMarker(selection_, at);
      }
    }
  }

  const DigitizingTools& tools_;
  Display& display_;
  Keyboard& keyboard_;
  SymbolSelection& selection_;
  const bool ascii_graphics_job_;
  const KindRow* kind_ = nullptr;
};

}  // namespace

void DigitizeSymbols(const DigitizingTools& tools, Keyboard& keyboard, SymbolSelection& selection,
                     bool ascii_graphics_job) {
  SymbolDigitizing(tools, keyboard, selection, ascii_graphics_job).Run();
}

}  // namespace carvelin
