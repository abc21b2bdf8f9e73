/*
 * Formats figures as text for the report. Numbers go through std::to_chars, which ignores the
 * locale, and spaces pad each column to its unit's width.
 */
#include "result_line.h"

#include <charconv>
#include <cmath>

namespace korvanis {
namespace {
constexpr std::size_t label_width = 16;
}  // namespace

double printed_value(double figure) { return std::round(figure * 100.0) / 100.0; }

std::string shortest_text(double value)
{
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string two_decimals(double figure)
{
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof digits, printed_value(figure), std::chars_format::fixed, 2);
    return std::string(digits, written.ptr);
}

std::string figure_column(double figure, const figure_unit& unit)
{
    const std::string number = two_decimals(figure);
    // A number as wide as its column, or wider, still gets one space before it: in the 5 wide ns
    // column 7.25 gets one, and so does 123.45, which pushes its unit to the right.
    std::string column(number.size() < unit.figure_width ? unit.figure_width - number.size() : 1, ' ');
    column += number;
    column += ' ';
    column += unit.name;
    return column;
}

std::string result_line(std::string_view label, double figure, const figure_unit& unit)
{
    std::string line(label);
    line += ':';
    if (line.size() < label_width)
        line.append(label_width - line.size(), ' ');
    return line + figure_column(figure, unit);
}

}  // namespace korvanis
