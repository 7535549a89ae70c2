// carvelin-plot: draws a job's output file as SVG, PNG or PDF.
#include <iostream>
#include <string>
#include <vector>

#include "companion/commands.h"
#include "posix_companion_files.h"

int main(int argc, char** argv) {
  carvelin::PosixCompanionFiles files;
  return carvelin::RunPlot(std::vector<std::string>(argv + 1, argv + argc), files, std::cout,
                            std::cerr);
}
