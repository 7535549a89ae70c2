// carvelin-plot: draws a job's output file as SVG, PNG or PDF.
#include <iostream>
#include <string>
#include <vector>

#include "companion/commands.h"
#include "platform/interrupt.h"
#include "platform/posix_whole_files.h"

int main(int argc, char** argv) {
  // A signal that would end the program ends its work instead, which
  // removes what it had begun to write.
  const carvelin::StopSignals stop_signals;
  carvelin::PosixWholeFiles files;
  return carvelin::RunPlot(std::vector<std::string>(argv + 1, argv + argc), files, std::cout,
                            std::cerr);
}
