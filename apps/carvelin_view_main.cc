// carvelin-view: a live web page of a job's file while the digitizer writes it.
#include <iostream>
#include <string>
#include <vector>

#include "view/view_command.h"

int main(int argc, char** argv) {
  return carvelin::RunView(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
