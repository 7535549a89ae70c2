// carvelin-convert: writes a job's output file in another of the digitizer's languages;
// for GIS and CAD programs it hands the command line to carvelin-convert-gis, so that
// GDAL is loaded only where it is needed.
#include <iostream>
#include <string>
#include <vector>

#include "companion/convert_command.h"
#include "platform/interrupt.h"
#include "platform/posix_whole_files.h"
#include "platform/program_beside.h"

int main(int argc, char** argv) {
  // A signal that would end the program ends its work instead, which
  // removes what it had begun to write.
  const carvelin::StopSignals stop_signals;
  carvelin::PosixWholeFiles files;
  const auto hand_over = [](const std::vector<std::string>& arguments) {
    const std::string failure =
        carvelin::RunProgramBeside("carvelin-convert-gis", CARVELIN_HELPER_DIRECTORY, arguments);
    std::cerr << "carvelin-convert: " << failure << "\n";
    return 1;
  };
  return carvelin::RunConvert(std::vector<std::string>(argv + 1, argv + argc), files, std::cout,
                              std::cerr, hand_over);
}
