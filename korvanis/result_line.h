#pragma once

#include <string>
#include <string_view>

namespace korvanis {

// "label:   figure Mb/s": the label holds no colon, the figure has two decimals and a
// "." separator whatever the locale.
std::string result_line(std::string_view label, double mb_per_second);

// The shortest text that reads back as `value` ("4", "0.05").
std::string shortest_text(double value);

// The value the line shows, so that averages are taken over what was printed.
double printed_value(double mb_per_second);

}  // namespace korvanis
