// Every editing member, run on a deck of every card kind with each of its allocations failing in
// turn: a call either succeeds or fails with std::bad_alloc (or a refusal), the deck then as it
// was, and its lookups are those of a fresh parse of its text. None ends the process.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "edit/cards.hpp"
#include "edit/cell_mut.hpp"
#include "edit/data_card_mut.hpp"
#include "edit/edit_cache.hpp"
#include "edit/failing_new.hpp"
#include "edit/material_mut.hpp"
#include "edit/params.hpp"
#include "edit/surface_mut.hpp"
#include "edit/title.hpp"
#include "edit/transform_mut.hpp"
#include "every_kind.hpp"

namespace quarvel {
namespace {

using Result = std::expected<void, EditError>;

template <class T>
Result done(const std::expected<T, EditError>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

uint32_t id_slot(const Model& m, IdKind kind, int64_t id) {
  return m.index(kind).at(id);
}

// The slot of the first card whose text starts with `start`.
uint32_t slot_of(const Model& m, std::string_view start) {
  for (const Card& c : m.cst().cards())
    if (c.text().starts_with(start)) return c.slot();
  throw std::logic_error("no card starts with " + std::string(start));
}

edit::CellMut cell(Model& m, int64_t id) {
  return {&m, id_slot(m, IdKind::Cell, id)};
}
edit::SurfaceMut surface(Model& m, int64_t id) {
  return {&m, id_slot(m, IdKind::Surface, id)};
}
edit::MaterialMut material(Model& m, int64_t id) {
  return {&m, id_slot(m, IdKind::Material, id)};
}
edit::TransformMut transform(Model& m, int64_t id) {
  return {&m, id_slot(m, IdKind::Transform, id)};
}
edit::DataCardMut data_card(Model& m, std::string_view start) {
  return {&m, slot_of(m, start)};
}

constexpr std::array<std::string_view, 3> kSdef = {"cel", "pos", "erg"};

struct Member {
  std::string name;
  std::function<Result(Model&)> call;
  // The deck it runs on, when not the deck of every kind.
  std::string_view deck = test::kEveryKind;
  // Edits run first, before any allocation fails: a run of edits from Python keeps one cache,
  // and the member then reads what they left in it.
  std::function<void(Model&)> before = {};
};

// A cache kept across the edits of one member's run, as a Python model keeps one.
using Cache = std::shared_ptr<edit::EditCache>;

edit::MaterialMut material(Model& m, int64_t id, const Cache& cache) {
  return {&m, id_slot(m, IdKind::Material, id), cache.get()};
}

// A removal after another removal filled the cache with the vector cards and their rows.
Member removal_after_removal(std::string name, IdKind kind, int64_t first, int64_t then) {
  auto cache = std::make_shared<edit::EditCache>();
  return {name,
          [=](Model& m) { return done(edit::remove_card(m, id_slot(m, kind, then), cache.get())); },
          test::kEveryKind,
          [=](Model& m) {
            *cache = {};
            if (!edit::remove_card(m, id_slot(m, kind, first), cache.get()))
              throw std::logic_error("the first removal was refused");
          }};
}

// A material edit after another one filled the cache with the card's entries.
Member material_edit_after(std::string name, std::function<Result(edit::MaterialMut)> edit,
                           std::function<Result(edit::MaterialMut)> first) {
  auto cache = std::make_shared<edit::EditCache>();
  return {name, [=](Model& m) { return edit(material(m, 1, cache)); }, test::kEveryKind,
          [=](Model& m) {
            *cache = {};
            if (!first(material(m, 1, cache))) throw std::logic_error("the first edit was refused");
          }};
}

// A cell whose geometry ends in a comment line, so that taking its last term hands the line on
// to the next card.
constexpr std::string_view kHandedOn =
    "t\n1 0 -1\n     -2\nc the note\n2 0 -2\n\n1 so 1\n2 so 2\n\n";
// A cell on one line of 76 columns that a longer id or comment carries past column 80.
constexpr std::string_view kLong =
    "t\n4 0 -5                                                            u=1 $ note\n\n5 so 1\n\n";

const std::vector<Member>& members() {
  static const std::vector<Member> all = {
      // Cells.
      {"set_density", [](Model& m) { return cell(m, 1).set_density(12.5); }},
      {"set_material of a void cell", [](Model& m) { return cell(m, 2).set_material(9); }},
      {"set_material 0", [](Model& m) { return cell(m, 6).set_material(0); }},
      {"set_lattice", [](Model& m) { return cell(m, 5).set_lattice(2); }},
      {"set_lattice none", [](Model& m) { return cell(m, 5).set_lattice(std::nullopt); }},
      {"set_universe", [](Model& m) { return cell(m, 1).set_universe(123456789); }},
      {"set_universe none", [](Model& m) { return cell(m, 1).set_universe(std::nullopt); }},
      {"set_fill",
       [](Model& m) { return cell(m, 2).set_fill(Fill{Fill::Single{7, std::nullopt}}); }},
      {"set_trcl",
       [](Model& m) { return cell(m, 6).set_trcl(TransformSpec{TransformSpec::Number{3}}); }},
      {"set_importance", [](Model& m) { return cell(m, 1).set_importance("n", 4); }},
      {"set_importance none",
       [](Model& m) { return cell(m, 1).set_importance("n", std::nullopt); }},
      {"set_geometry", [](Model& m) { return cell(m, 4).set_geometry("-6 (1:2)"); }},
      {"set_geometry_term", [](Model& m) { return cell(m, 1).set_geometry_term(1, "-1000002"); }},
      {"set_geometry_term removed", [](Model& m) { return cell(m, 1).set_geometry_term(2, ""); }},
      {"insert_geometry_term", [](Model& m) { return cell(m, 7).insert_geometry_term(1, "-8"); }},
      {"set_id of a cell", [](Model& m) { return cell(m, 1).set_id(100001); }},
      {"set_cell_param",
       [](Model& m) { return edit::set_cell_param(m, id_slot(m, IdKind::Cell, 6), "u", "8"); }},
      {"add_cell_param",
       [](Model& m) { return edit::add_cell_param(m, id_slot(m, IdKind::Cell, 7), "vol=3"); }},
      {"remove_cell_param",
       [](Model& m) {
         return done(edit::remove_cell_param(m, id_slot(m, IdKind::Cell, 2), "fill"));
       }},
      // Surfaces.
      {"set_transform", [](Model& m) { return surface(m, 1).set_transform(2); }},
      {"set_transform none", [](Model& m) { return surface(m, 2).set_transform(std::nullopt); }},
      {"set_reflective", [](Model& m) { return surface(m, 1).set_reflective(true); }},
      {"set_white", [](Model& m) { return surface(m, 8).set_white(true); }},
      {"set_id of a surface", [](Model& m) { return surface(m, 6).set_id(60); }},
      {"set_coeff", [](Model& m) { return surface(m, 5).set_coeff(2, -2.25); }},
      {"set_surface_coeffs",
       [](Model& m) {
         std::vector<double> values = {1, 2, 3, 4, 5, 6};
         return edit::set_surface_coeffs(m, id_slot(m, IdKind::Surface, 5), values);
       }},
      // Materials.
      {"material set_keyword", [](Model& m) { return material(m, 1).set_keyword("nlib", "70c"); }},
      {"material remove_keyword",
       [](Model& m) { return done(material(m, 0).remove_keyword("nlib")); }},
      {"set_fraction", [](Model& m) { return material(m, 1).set_fraction(1, 0.125); }},
      {"set_zaid", [](Model& m) { return material(m, 1).set_zaid(0, "1002.80c"); }},
      {"add_entry", [](Model& m) { return material(m, 2).add_entry("8016.80c", 3); }},
      {"remove_entry", [](Model& m) { return material(m, 1).remove_entry(0); }},
      {"set_id of a material", [](Model& m) { return material(m, 2).set_id(20); }},
      {"add_material", [](Model& m) { return done(edit::add_material(m, "m5 1001 1")); }},
      {"add_material after another",
       [](Model& m) {
         return done(edit::add_material(m, "m5 1001 1", id_slot(m, IdKind::Material, 1)));
       }},
      // Transforms.
      {"set_values",
       [](Model& m) {
         std::vector<double> values = {1, 2, 3};
         return transform(m, 1).set_values(values);
       }},
      {"set_values rewritten",
       [](Model& m) {
         std::vector<double> values = {1, 2};
         return transform(m, 3).set_values(values);
       }},
      {"set_id of a transform", [](Model& m) { return transform(m, 2).set_id(40); }},
      {"add_transform", [](Model& m) { return done(edit::add_transform(m, "tr9 1 2 3")); }},
      {"add_transform after another",
       [](Model& m) {
         return done(edit::add_transform(m, "tr9 1 2 3", id_slot(m, IdKind::Transform, 1)));
       }},
      // Other data cards.
      {"data card set_keyword",
       [](Model& m) { return data_card(m, "sdef").set_keyword("erg", "14", kSdef); }},
      {"data card remove_keyword",
       [](Model& m) { return done(data_card(m, "sdef").remove_keyword("pos", kSdef)); }},
      {"set_words",
       [](Model& m) {
         std::array<std::string_view, 3> words = {"5", "6", "7"};
         return data_card(m, "e4").set_words(words);
       }},
      {"append_inline_comment",
       [](Model& m) { return edit::append_inline_comment(m, slot_of(m, "fm4"), "a note"); }},
      // Whole cards, titles and the vector cards kept in step.
      {"add a cell", [](Model& m) { return done(edit::add_card(m, CardKind::Cell, "9 0 -8")); }},
      {"add a surface",
       [](Model& m) { return done(edit::add_card(m, CardKind::Surface, "9 px 2")); }},
      {"add a data card",
       [](Model& m) { return done(edit::add_card(m, CardKind::Data, "ctme 5")); }},
      {"insert_card_after",
       [](Model& m) {
         return done(
             edit::insert_card_after(m, id_slot(m, IdKind::Cell, 2), CardKind::Cell, "8 0 -1"));
       }},
      {"insert_card_after a surface",
       [](Model& m) {
         return done(edit::insert_card_after(m, id_slot(m, IdKind::Surface, 2), CardKind::Surface,
                                             "9 px 2"));
       }},
      {"insert_card_after a data card",
       [](Model& m) {
         return done(edit::insert_card_after(m, slot_of(m, "nps"), CardKind::Data, "ctme 5"));
       }},
      {"replace_card_text",
       [](Model& m) {
         return edit::replace_card_text(m, id_slot(m, IdKind::Cell, 7), "77 0 6 imp:n=0");
       }},
      {"remove a cell",
       [](Model& m) { return done(edit::remove_card(m, id_slot(m, IdKind::Cell, 4))); }},
      {"remove a surface",
       [](Model& m) { return done(edit::remove_card(m, id_slot(m, IdKind::Surface, 3))); }},
      {"remove a material",
       [](Model& m) { return done(edit::remove_card(m, id_slot(m, IdKind::Material, 2))); }},
      {"remove a transform",
       [](Model& m) { return done(edit::remove_card(m, id_slot(m, IdKind::Transform, 3))); }},
      {"remove a data card",
       [](Model& m) { return done(edit::remove_card(m, slot_of(m, "nps"))); }},
      {"remove a tally with its comment line",
       [](Model& m) { return done(edit::remove_card(m, slot_of(m, "c the tallies"))); }},
      {"set_title", [](Model& m) { return edit::set_title(m, "a new title"); }},
      // Edits that do more after they wrote the card: hand comment lines on, break a line.
      {"set_geometry_term that hands a comment on",
       [](Model& m) { return cell(m, 1).set_geometry_term(1, ""); }, kHandedOn},
      {"set_id of a long cell", [](Model& m) { return cell(m, 4).set_id(100004); }, kLong},
      {"append_inline_comment to a long cell",
       [](Model& m) {
         return edit::append_inline_comment(m, id_slot(m, IdKind::Cell, 4), "and a longer note");
       },
       kLong},
      // Edits that read what an edit before them kept.
      removal_after_removal("remove a cell after another", IdKind::Cell, 7, 4),
      removal_after_removal("remove a surface after another", IdKind::Surface, 8, 3),
      material_edit_after(
          "set_fraction after another",
          [](edit::MaterialMut m) { return m.set_fraction(1, 0.125); },
          [](edit::MaterialMut m) { return m.set_fraction(0, 0.5); }),
      material_edit_after(
          "add_entry after another", [](edit::MaterialMut m) { return m.add_entry("8017.80c", 1); },
          [](edit::MaterialMut m) { return m.add_entry("1002.80c", 3); }),
      material_edit_after(
          "remove_entry after set_fraction", [](edit::MaterialMut m) { return m.remove_entry(1); },
          [](edit::MaterialMut m) { return m.set_fraction(0, 0.5); }),
  };
  return all;
}

TEST(AllOrNothing, EveryEditingMemberUnderEveryFailedAllocation) {
  for (const Member& member : members()) {
    auto prepared = [&] {
      Model m = Model::parse(member.deck);
      if (member.before) member.before(m);
      return m;
    };
    std::string deck = prepared().cst().to_source();
    {
      // The member succeeds on the deck: a refusal would test nothing.
      Model m = prepared();
      Result result = member.call(m);
      ASSERT_TRUE(result) << member.name << ": " << result.error().text();
      test::expect_as_parsed(m, m.cst().to_source(), member.name + ", done");
    }
    bool finished = false;
    for (size_t n = 1; !finished; ++n) {
      Model m = prepared();
      std::string label = member.name + ", allocation " + std::to_string(n);
      test::fail_allocation(n);
      try {
        Result result = member.call(m);
        finished = test::allocation_failure_pending();
        test::fail_allocation(0);
        ASSERT_TRUE(result) << label << ": " << result.error().text();
        test::expect_as_parsed(m, m.cst().to_source(), label);
      } catch (const std::bad_alloc&) {
        test::fail_allocation(0);
        if (!test::expect_as_parsed(m, deck, label)) break;
      }
    }
  }
}

}  // namespace
}  // namespace quarvel
