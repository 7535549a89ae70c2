// carvelin-convert-gis: carvelin-convert's outputs for GIS and CAD programs, through
// GDAL and GEOS; carvelin-convert runs it in its own place for those outputs.
#include <iostream>
#include <string>
#include <vector>

#include "gis/gis_convert_command.h"
#include "platform/interrupt.h"
#include "platform/posix_whole_files.h"

int main(int argc, char** argv) {
  // A signal that would end the program ends its work instead, which
  // removes what it had begun to write.
  const carvelin::StopSignals stop_signals;
  carvelin::PosixWholeFiles files;
  return carvelin::RunGisConvert(std::vector<std::string>(argv + 1, argv + argc), files, std::cout,
                                 std::cerr);
}
