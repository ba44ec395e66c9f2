// qavpack on Linux: its arguments arrive in UTF-8 as they are.
#include <string>
#include <vector>

#include "qavpack.h"

int main(int argc, char** argv) {
  return qavpack::run(std::vector<std::string>(argv, argv + argc));
}
