#pragma once

#include <string>
#include <string_view>

namespace quarvel::edit {

// New card text with the deck's line ending: one trailing LF (and a CR before it) dropped,
// then CR LF when `crlf` is set, else LF.
std::string terminate(bool crlf, std::string_view text);

}  // namespace quarvel::edit
