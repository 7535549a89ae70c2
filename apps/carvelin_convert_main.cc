// carvelin-convert: writes a job's output file in another of the digitizer's languages,
// or for GIS and CAD programs.
#include <iostream>
#include <string>
#include <vector>

#include "gis/convert_command.h"
#include "platform/posix_whole_files.h"

int main(int argc, char** argv) {
  carvelin::PosixWholeFiles files;
  return carvelin::RunConvert(std::vector<std::string>(argv + 1, argv + argc), files, std::cout,
                            std::cerr);
}
