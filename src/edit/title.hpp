#pragma once

#include <string_view>

#include "core/model.hpp"

namespace quarvel::edit {

// Replaces the title card's text, or inserts a title card after a leading message block. A
// message block that ends the deck gets the line break and the blank line that close it, so
// that the deck reads back with this title.
void set_title(Model& model, std::string_view text);

}  // namespace quarvel::edit
