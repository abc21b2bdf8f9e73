#pragma once
// The upload form's body (multipart/form-data), read only as far as the collector needs it.

#include <optional>
#include <string>
#include <string_view>

namespace collector {

// The content of the form's field `name`, given the request's Content-Type; nullopt when the
// body is not such a form or holds no such field.
std::optional<std::string> form_field(std::string_view content_type, std::string_view body, std::string_view name);

} // namespace collector
