#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quarvel {

// Why an edit was refused. Three kinds have a fixed text; Invalid carries the message the
// refusing edit composed.
class EditError {
 public:
  enum class Kind : uint8_t { NotFound, NoField, NoBlock, Invalid };

  static EditError not_found() { return EditError(Kind::NotFound, {}); }
  static EditError no_field() { return EditError(Kind::NoField, {}); }
  static EditError no_block() { return EditError(Kind::NoBlock, {}); }
  static EditError invalid(std::string message) {
    return EditError(Kind::Invalid, std::move(message));
  }

  Kind kind() const { return kind_; }
  // The text shown for the error: the kind's fixed text, or the carried message as it is.
  std::string_view text() const;

  friend bool operator==(const EditError&, const EditError&) = default;

 private:
  EditError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

}  // namespace quarvel
