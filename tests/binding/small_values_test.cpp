// GeometryTerm, CellParam and KeywordEntry as Python sees them, made from cards the way the
// handles read them.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/model/view.hpp"
#include "core/readers/cell.hpp"
#include "harness.hpp"
#include "python/convert.hpp"
#include "python/py/adapt.hpp"
#include "python/small_values.hpp"

namespace quarvel {
namespace {

using test::Case;
using test::expect;
using test::raises;
using test::returns;

// The terms and the parameters of the cell card `text`.
std::vector<GeometryTerm> terms_of(std::string text) {
  // A lone Card of kind Cell outside any model: layout finds the geometry span, and walk_geometry
  // lists its terms in file order.
  Card card(text, CardKind::Cell);
  return cell::walk_geometry(card, cell::layout(card).geometry);
}
std::vector<CellParam> params_of(std::string text) {
  Card card(text, CardKind::Cell);
  // Reads the same way from the parameter span that layout finds.
  return cell::params(card, cell::layout(card).params);
}

// The keyword entries of the data card `text`, each copied out before the model goes.
std::vector<KeywordEntryValue> entries_of(std::string text, std::vector<std::string> keywords) {
  // The text is parsed as data cards only, and the entries are read from the first card.
  Model m = Model::from_data_cards(text);
  // The views point into `keywords`, which lives until this function returns.
  std::vector<std::string_view> names(keywords.begin(), keywords.end());
  auto entries = m.data_cards().at(0).keyword_entries(names);
  // Fails when a keyword is repeated, as `erg=1 erg=2` shows.
  if (!entries) throw read_error(entries.error());
  std::vector<KeywordEntryValue> out;
  for (const KeywordEntry& e : *entries)
    out.push_back(KeywordEntryValue::of(e, keywords[e.index]));
  return out;
}

// There is no terminating empty entry because the array is only iterated by size here and is never
// passed to Python as a table.
PyMethodDef functions[] = {
    py::function<&terms_of, "terms_of", "text">(),
    py::function<&params_of, "params_of", "text">(),
    py::function<&entries_of, "entries_of", "text, keywords">(),
};

class SmallValues : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Each function is registered under its own ml_name in the shared namespace.
    for (PyMethodDef& f : functions)
      test::define(f.ml_name, py::check(PyCFunction_NewEx(&f, nullptr, nullptr)));
  }
};

TEST_F(SmallValues, GeometryTermsInFileOrder) {
  // Terms start after `1 0`. `# 5`, with its space, becomes the single complement term `#5`, while
  // `#(4)` gives a bare `#` followed by bracket and surface terms.
  test::exec("ts = terms_of('1 0 -12 (1:2.3) # 5 #(4)')");
  const Case cases[] = {
      {"[(t.kind, t.text) for t in ts]",
       returns("[('surface', '-12'), ('lparen', '('), ('surface', '1'), ('union', ':'), "
               "('surface', '2.3'), ('rparen', ')'), ('complement', '#5'), "
               "('complement', '#'), ('lparen', '('), ('surface', '4'), ('rparen', ')')]")},
      {"repr(ts[0])", returns("'GeometryTerm(kind=\"surface\", text=\"-12\")'")},
      {"[str(t) == t.text for t in ts[:4]]", returns("[True, True, True, True]")},
      // Identity, not value: equal fields make different objects.
      {"(ts[0] == terms_of('1 0 -12')[0], ts[0] == ts[0])", returns("(False, True)")},
      {"hash(ts[0]) == hash(ts[0])", returns("True")},
      {"setattr(ts[0], 'text', '1')", raises("AttributeError", "*")},
  };
  for (const Case& c : cases)
    expect(c);
}

TEST_F(SmallValues, CellParamsAsWritten) {
  // `imp:n,p=1` splits into key imp, particle `n,p` and value `1`. `*trcl` is starred and keeps
  // its brackets in the value. Spaces around `=` in `u = 5` are accepted.
  test::exec("ps = params_of('1 0 -1 imp:n,p=1 *trcl=(0 0 1) u = 5')");
  const Case cases[] = {
      {"[(p.key, p.particle, p.starred, p.value) for p in ps]",
       returns("[('imp', 'n,p', False, '1'), ('trcl', None, True, '(0 0 1)'), "
               "('u', None, False, '5')]")},
      {"repr(params_of('1 0 -1 imp:n=1')[0])", returns("'CellParam(\"imp\", \"1\")'")},
      {"ps[0] == params_of('1 0 -1 imp:n,p=1')[0]", returns("False")},
  };
  for (const Case& c : cases)
    expect(c);
}

TEST_F(SmallValues, KeywordEntriesExpandedOnceWhenMade) {
  // POS continues onto the next line after a `$` comment, so its words are `1` and `2` while its
  // text keeps the comment and the line break. `2j` expands to two None values, so numbers fails
  // on x. `2r` has nothing to repeat, and its stored failure is raised on each read.
  test::exec(
      "pos, erg, x, y = entries_of('sdef POS=1 $ note\\n     2 erg 3 x=1 2j 4 y=2r',"
      " ['pos', 'erg', 'x', 'y'])");
  const Case cases[] = {
      {"(pos.keyword, pos.name, pos.words, pos.text)",
       returns("('pos', 'POS', ['1', '2'], '1 $ note\\n     2')")},
      {"repr(pos)", returns("'KeywordEntry(\"pos\", \"1 $ note\\\\n     2\")'")},
      {"(pos.values, pos.numbers, erg.numbers)", returns("([1.0, 2.0], [1.0, 2.0], [3.0])")},
      {"x.values", returns("[1.0, None, None, 4.0]")},
      {"x.numbers", raises("ReadError", "a value is left at its default (`J`)")},
      {"(y.keyword, y.words, y.text)", returns("('y', ['2r'], '2r')")},
      // The stored failure is raised again on every read.
      {"y.values", raises("ReadError", "`2r` has no value before it")},
      {"y.values", raises("ReadError", "`2r` has no value before it")},
      {"y.numbers", raises("ReadError", "`2r` has no value before it")},
      {"pos.values is pos.values", returns("False")},
      {"type(pos).keyword.__doc__", returns("'The keyword as given to `keyword_entries`.'")},
      {"type(pos).name.__doc__", returns("'The keyword as written on the card.'")},
      {"type(pos).values.__doc__",
       returns("'The values with shortcuts expanded; `None` for a jumped (`J`) value.'")},
      {"type(pos).numbers.__doc__",
       returns("'The values as numbers, shortcuts expanded; a `J` is an error.'")},
      {"type(pos).words.__doc__", returns("None")},
      {"entries_of('sdef erg=1 erg=2', ['erg'])", raises("ReadError", "`ERG` is given twice")},
  };
  for (const Case& c : cases)
    expect(c);
}

}  // namespace
}  // namespace quarvel
