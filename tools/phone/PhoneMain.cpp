// voltaro-phone: the companion's side of the sealed link, for tests and demos.
#include <iostream>
#include <string>
#include <vector>

#include "base/Time.h"
#include "tools/phone/PhoneTool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return voltaro::phone::runPhone(args, std::cin, std::cout, std::cerr, voltaro::wallClockNow());
}
