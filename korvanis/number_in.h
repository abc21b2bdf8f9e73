#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace korvanis {

// The number that the whole of `text` is, as std::from_chars reads it; nothing when any of it is not.
template <class Number>
std::optional<Number> number_in(std::string_view text)
{
    Number value{};
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || stop != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace korvanis
