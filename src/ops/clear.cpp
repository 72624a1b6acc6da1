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
  std::string end(edit::line_end(model.cst()));
  // The title and blank lines the deck then lacks come in with the removal, all or nothing.
  model.remove_many(c.removed, [&] {
    const Cst& cst = model.cst();
    if (cst.count(CardKind::Title) == 0) model.insert(0, Card("cleared" + end, CardKind::Title));
    // A blank card after a last card without its line break would only end that line.
    if (c.blanks < 2) edit::end_with_break(model, cst.slot_at(cst.size() - 1));
    for (size_t blanks = c.blanks; blanks < 2; ++blanks)
      model.insert(cst.size(), Card(end, CardKind::Blank));
  });
}

}  // namespace quarvel::ops
