// An HTTP reply body read as text: decoded from the charset its content type names (UTF-8 when it
// names none or one we do not know) into UTF-8, with undecodable bytes as U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace moq_native {

// The "charset" parameter of a Content-Type value, unquoted; empty when there is none.
std::string content_type_charset(std::string_view content_type);
// A leading byte-order mark names the charset over the content type and is dropped.
std::string reply_text(std::string_view body, std::string_view content_type);

} // namespace moq_native
