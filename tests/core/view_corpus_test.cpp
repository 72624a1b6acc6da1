/*
 * Runs every view reader over every card of each corpus deck, checking that none throws and that
 * readers agree with each other. Each entry of the context's vertical map must name a header in
 * range, every live card must have a line, a named data card must be found again by that name in
 * any case, and a well-formed cell that does not use the LIKE form must have a geometry
 * expression. With no corpus the file list is empty and the loop has nothing to run.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/model/model.hpp"
#include "core/model/view.hpp"
#include "core/refs/context.hpp"
#include "core/text/ascii.hpp"
#include "corpus.hpp"
#include "doc_order.hpp"

namespace quarvel {
namespace {

// Every reader of every card of real decks: none throws, and what one reader promises another
// keeps.
TEST(ViewCorpus, EveryReaderOfEveryCard) {
  for (const auto& path : test::corpus_files()) {
    Model m = Model::parse(test::read_file(path));
    SCOPED_TRACE(path.string());
    Context ctx = Context::build(m.cst());
    for (const auto& [slot, where] : ctx.vertical)
      EXPECT_LT(where.header, ctx.headers.size());
    // Called for their effects on every deck; any exception fails the test.
    m.read_files();
    m.cell_parameter_cards();
    // Slots in document order; a slot that holds no card gives null and is skipped.
    for (uint32_t slot : test::order(m.cst())) {
      const Card* card = m.cst().get(slot);
      if (!card) continue;
      EXPECT_TRUE(m.line_of(slot));
      if (card->kind() == CardKind::Cell && !model::is_read_card(*card)) {
        view::Cell c{&m, slot};
        // Results are dropped: here only not throwing matters.
        for (std::string_view p : {"n", "p"})
          (void)c.importance(p);
        (void)c.param("imp:n");
        (void)c.surface_refs();
        (void)c.cell_refs();
        (void)c.density_override();
        (void)c.material_override();
        (void)c.fill();
        (void)c.trcl();
        (void)c.lattice();
        (void)c.universe();
        std::expected<Expr, ReadError> geometry = c.geometry_expr();
        // A LIKE cell takes its geometry from the cell it names and has none to read.
        if (c.well_formed() && !cell::layout(*card).like) {
          EXPECT_TRUE(geometry) << card->text() << geometry.error().text();
        }
      } else if (card->kind() == CardKind::Surface) {
        (void)view::Surface{&m, slot}.mnemonic();
      } else if (card->kind() == CardKind::Data) {
        view::DataCard d{&m, slot};
        if (std::optional<std::string_view> name = d.name()) {
          // The name a card gives must find a card whose own name matches it, ignoring case.
          std::optional<view::DataCard> found = m.data_card(*name);
          ASSERT_TRUE(found) << *name;
          EXPECT_TRUE(found->name() && ascii::iequals(*found->name(), *name));
        }
        // Each of these gives a view only when the card at the slot is of its kind.
        if (std::optional<view::Material> mat = m.material_at(slot)) {
          (void)mat->entries();
          (void)mat->keywords();
          (void)mat->well_formed();
        }
        if (std::optional<view::Transform> tr = m.transform_at(slot)) (void)tr->affine();
      }
    }
  }
}

}  // namespace
}  // namespace quarvel
