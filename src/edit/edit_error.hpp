#pragma once

#include <utility>

#include "core/model/error_code.hpp"

namespace quarvel {

// Why an edit was refused: its code and the words its text takes.
struct EditError : Fault {
  EditError(ErrorCode code, ErrorArgs args = {}) : Fault{code, std::move(args)} {}
  explicit EditError(Fault fault) : Fault(std::move(fault)) {}

  static EditError not_found() { return EditError(ErrorCode::NotFound); }
  static EditError no_field() { return EditError(ErrorCode::NoField); }
  static EditError no_block() { return EditError(ErrorCode::NoBlock); }

  friend bool operator==(const EditError&, const EditError&) = default;
};

}  // namespace quarvel
