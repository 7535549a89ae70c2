// carvelin-view: a live web page of a job's file while the digitizer writes it.
#include <malloc.h>

#include <iostream>
#include <string>
#include <vector>

#include "view/view_command.h"

int main(int argc, char** argv) {
  // A page's pieces and a check's trees are large and short-lived: they
  // are to be taken from the system and given back whole, not kept in the
  // heap's free lists (glibc raises the size it takes from the system for
  // as large blocks are freed, and keeps a heap for each of many threads),
  // so that what the server holds follows what it keeps, and not what it
  // once held for a page or a check.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  mallopt(M_ARENA_MAX, 2);
  return carvelin::RunView(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
