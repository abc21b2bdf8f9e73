// For the end-to-end tests: checks that a report file is exactly what report/ writes for the
// fields and averages it holds, and prints its six averages truncated as the results table holds
// them, one a line. Exit status 1, and the reason on standard error, for anything else.
#include "result_file.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::cerr << "usage: report_check FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) {
    std::cerr << "report_check: cannot read " << argv[1] << "\n";
    return 1;
  }
  try {
    const report::document document = report::parse_report(bytes.str());
    if (report::write_report(document) != bytes.str()) {
      std::cerr << "report_check: " << argv[1] << " is not byte for byte as report/ writes it\n";
      return 1;
    }
    for (long double average : document.averages)
      std::cout << static_cast<std::int32_t>(average) << "\n";
  } catch (const report::report_error &error) {
    std::cerr << "report_check: " << argv[1] << ", " << error.what() << "\n";
    return 1;
  }
  return 0;
}
