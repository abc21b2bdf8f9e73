#include "result_line.h"

#include <charconv>
#include <cmath>

namespace korvanis {
namespace {
constexpr std::size_t label_width = 16;
constexpr std::size_t figure_width = 12;
}  // namespace

double printed_value(double mb_per_second)
{
    return std::round(mb_per_second * 100.0) / 100.0;
}

std::string shortest_text(double value)
{
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string result_line(std::string_view label, double mb_per_second)
{
    char figure[64];
    const auto written = std::to_chars(figure, figure + sizeof figure, printed_value(mb_per_second),
                                       std::chars_format::fixed, 2);
    const std::string_view number(figure, static_cast<std::size_t>(written.ptr - figure));

    std::string line(label);
    line += ':';
    if (line.size() < label_width)
        line.append(label_width - line.size(), ' ');
    line.append(number.size() < figure_width ? figure_width - number.size() : 1, ' ');
    line += number;
    line += " Mb/s";
    return line;
}

}  // namespace korvanis
