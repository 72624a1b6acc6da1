#include "syntax/rewrites.hpp"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace quarvel {

void Rewrites::add(const Card& card, std::span<const TokenEdit> edits) {
  if (edits.empty()) return;
  if (edits_.size() + edits.size() > std::numeric_limits<uint32_t>::max())
    throw std::length_error("too many token rewrites in one list");
  size_t first = edits_.size();
  for (const TokenEdit& e : edits)
    check_length(e.text.size());
  for (const TokenEdit& e : edits)
    edits_.push_back({e.token, static_cast<uint32_t>(e.text.size()), nullptr});
  std::span<TokenText> added(edits_.data() + first, edits.size());
  size_t len = 0;
  try {
    len = card.edited_length(added);
  } catch (...) {
    edits_.resize(first);
    throw;
  }
  for (size_t k = 0; k < edits.size(); ++k)
    added[k].text = keep(edits[k].view());
  cards_.push_back({card.slot(), static_cast<uint32_t>(first), static_cast<uint32_t>(len)});
  auto [bytes, tokens] = card.fill_needed(len, card.rewrites_in_place(added));
  fill_bytes_ += bytes;
  fill_tokens_ += tokens;
}

void Rewrites::add_text(const Card& card, std::string_view text) {
  check_length(text.size());
  texts_.push_back({card.slot(), {keep(text), text.size()}});
  // The tokens are counted when the text is lexed: the card's own count is near, and a fill
  // asked for too little takes another block.
  auto [bytes, tokens] = card.fill_needed(text.size(), false);
  fill_bytes_ += bytes;
  fill_tokens_ += tokens;
}

std::span<const TokenText> Rewrites::edits(size_t i) const {
  size_t first = cards_[i].first;
  size_t end = i + 1 < cards_.size() ? cards_[i + 1].first : edits_.size();
  return {edits_.data() + first, end - first};
}

const char* Rewrites::keep(std::string_view text) {
  if (text.size() > left_) {
    size_t size = std::max(kChunk, text.size());
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    next_ = chunks_.back().get();
    left_ = size;
  }
  char* at = next_;
  // An empty view may carry no pointer at all, which memcpy must not be given.
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  next_ += text.size();
  left_ -= text.size();
  return at;
}

}  // namespace quarvel
