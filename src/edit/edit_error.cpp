/*
 * Gives an edit error's text: a fixed sentence for a missing card, field or block, else the
 * message it carries.
 */
#include "edit/edit_error.hpp"

namespace quarvel {

std::string_view EditError::text() const {
  switch (kind_) {
    case Kind::NotFound:
      return "card is missing or is not the right kind for this edit";
    case Kind::NoField:
      return "the addressed field does not exist on this card";
    case Kind::NoBlock:
      return "the model has no block of this kind to add the card into";
    case Kind::Invalid:
      break;
  }
  return message_;
}

}  // namespace quarvel
