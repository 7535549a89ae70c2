// carvelin-plot: draws a job's output file as SVG, PNG or PDF.
#include <iostream>
#include <string>
#include <vector>

#include "companion/commands.h"
#include "platform/posix_whole_files.h"

int main(int argc, char** argv) {
  carvelin::PosixWholeFiles files;
  return carvelin::RunPlot(std::vector<std::string>(argv + 1, argv + argc), files, std::cout,
                            std::cerr);
}
