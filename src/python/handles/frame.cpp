/*
 * Defines the out-of-line pieces that every handle class shares: the removal error, the hash, and
 * the refused id assignment.
 */
#include "python/handles/frame.hpp"

#include <bit>

namespace quarvel::handles {

py::Raise removed() {
  return {PyExc_ValueError, "handle refers to a card that has been removed"};
}

int64_t hash(const CardHandle& handle) {
  // The address is rotated by 32 bits, so its low bits move high and the slot XORs into the low
  // half. Two handles on one model then differ in the slot's bits.
  auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle.model.get()));
  return static_cast<int64_t>(std::rotl(address, 32) ^ handle.slot);
}

py::Raise refused_id(std::string_view word) {
  std::string w(word);
  // For word "cell" this reads `cell.id cannot be assigned: model.renumber("cell", {old: new}) …`.
  return {PyExc_AttributeError, w + ".id cannot be assigned: model.renumber(\"" + w +
                                    "\", {old: new}) moves the id and every reference to it; " + w +
                                    ".set_id(new) changes this card only"};
}

}  // namespace quarvel::handles
