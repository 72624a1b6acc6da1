#include "ops/clear.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "edit/cards.hpp"
#include "edit/line_end.hpp"

namespace quarvel::ops {

namespace {

// Which cards stay: the title, then the cells, surfaces, comments and blank lines up to the
// second blank line. A deck without a title keeps what a titled one would from where its
// body starts.
struct Clearing {
  std::vector<size_t> removed;  // positions, ascending
  size_t blanks = 0;            // kept
};

Clearing clearing(const Cst& cst) {
  size_t body = cst.count(CardKind::Title) > 0 ? cst.size() : edit::body_start(cst);
  bool open = false;
  Clearing out;
  size_t p = 0;
  for (auto [slot, kind] : cst.entries()) {
    open = open || p >= body;
    bool stays = false;
    switch (kind) {
      case CardKind::Title:
        stays = open = true;
        break;
      case CardKind::Cell:
      case CardKind::Surface:
      case CardKind::Comment:
        stays = open && out.blanks < 2;
        break;
      case CardKind::Blank:
        stays = open && out.blanks < 2;
        out.blanks += stays;
        break;
      default:
        break;
    }
    if (!stays) out.removed.push_back(p);
    ++p;
  }
  return out;
}

}  // namespace

void clear_data_cards(Model& model) {
  Clearing c = clearing(model.cst());
  model.remove_many(c.removed);
  size_t blanks = c.blanks;
  std::string end(edit::line_end(model.cst()));
  if (model.cst().count(CardKind::Title) == 0)
    model.insert(0, Card("cleared" + end, CardKind::Title));
  // A blank card after a last card without its line break would only end that line.
  if (blanks < 2) edit::end_with_break(model, model.cst().slot_at(model.cst().size() - 1));
  for (; blanks < 2; ++blanks)
    model.insert(model.cst().size(), Card(end, CardKind::Blank));
}

}  // namespace quarvel::ops
