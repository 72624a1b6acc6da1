// The live handle onto any data card.

#include <string>
#include <string_view>
#include <vector>

#include "core/model/view.hpp"
#include "core/readers/data.hpp"
#include "core/text/ascii.hpp"
#include "python/convert.hpp"
#include "python/handles/frame.hpp"
#include "python/small_values.hpp"

namespace quarvel::handles {

// Any card of Data kind is taken, material and transform cards included.
template <>
bool DataCardCard::accepts(const Model&, uint32_t, const Card&) {
  return true;
}

template <>
std::optional<std::string> DataCardCard::shown_name(const Model& m, uint32_t slot) {
  // Copied into an owned string, so the name outlives the model borrow.
  std::optional<std::string_view> name = view::DataCard{&m, slot}.name();
  if (!name) return std::nullopt;
  return std::string(*name);
}

namespace {

using Reading = Read<DataCardCard>;
using Writing = Write<DataCardCard>;

// The caller's keyword list as the readers and edits take it.
std::vector<std::string_view> views(const std::vector<std::string>& texts) {
  // Each view points into `texts`, which must stay alive as long as the returned vector is used.
  return {texts.begin(), texts.end()};
}

std::optional<std::string> name(Reading c) {
  return DataCardCard::shown_name(c.model, c.slot);
}

// The name up to its first digit, in lower case: `f` of `F4`, and of `F4A` and `+F6` too.
std::optional<std::string> mnemonic(Reading c) {
  std::optional<DataHead> head = data::head(c.card);
  if (!head) return std::nullopt;
  std::string_view name = data::name_word(c.card, *head);
  // Takes everything before the first digit, or the whole word when there is none. For example,
  // "F4A" cuts at index 1 to give "F", which becomes "f", and "MODE" gives "mode".
  std::string out(name.substr(0, name.find_first_of("0123456789")));
  for (char& ch : out)
    ch = ascii::lower(ch);
  return out;
}

std::optional<int64_t> number(Reading c) {
  std::optional<DataHead> head = data::head(c.card);
  return head ? head->number : std::nullopt;
}

std::optional<std::string> particle(Reading c) {
  std::optional<std::string_view> particle = view_of(c).particle();
  if (!particle) return std::nullopt;
  return std::string(*particle);
}

// A card without a head counts as not starred.
bool starred(Reading c) {
  std::optional<DataHead> head = data::head(c.card);
  return head && head->starred;
}

std::vector<std::string> words(Reading c) {
  return view_of(c).values().words();
}

// Each item becomes card text before the model is borrowed; a wrong item's TypeError is
// value_text's own, not one naming the argument.
std::expected<void, EditError> set_words(CardHandle& handle, std::vector<py::Ref> items) {
  // Every item is converted before the model is borrowed. Only the first refusal is kept, later
  // ones are dropped, and conversion carries on to the end of the list.
  std::vector<std::string> texts;
  std::optional<EditError> refused;
  texts.reserve(items.size());
  for (const py::Ref& item : items) {
    std::expected<std::string, EditError> text = value_text(item.get());
    if (text)
      texts.push_back(*std::move(text));
    else if (!refused)
      refused = std::move(text.error());
  }
  return editing<DataCardCard>(handle, [&](edit::DataCardMut m) -> std::expected<void, EditError> {
    // The stored refusal is returned only after editing has checked the handle, so a removed card
    // raises ValueError first.
    if (refused) return std::unexpected(*refused);
    return m.set_words(views(texts));
  });
}

std::expected<Expanded, ReadError> values(Reading c) {
  return view_of(c).values().expand();
}

std::expected<void, EditError> set_keyword(CardHandle& handle, std::string name, PyObject* value,
                                           std::vector<std::string> keywords) {
  // Converted before the borrow. As in set_words, a conversion error surfaces only once the handle
  // check has passed.
  std::expected<std::string, EditError> text = value_text(value);
  return editing<DataCardCard>(handle, [&](edit::DataCardMut m) -> std::expected<void, EditError> {
    if (!text) return std::unexpected(text.error());
    return m.set_keyword(name, *text, views(keywords));
  });
}

std::expected<bool, EditError> remove_keyword(Writing c, std::string name,
                                              std::vector<std::string> keywords) {
  return mut_of(c).remove_keyword(name, views(keywords));
}

std::vector<KeywordEntryValue> keyword_entries(Reading c, std::vector<std::string> keywords) {
  // The views borrow `keywords`, which lives for the whole call.
  auto entries = view_of(c).keyword_entries(views(keywords));
  if (!entries) throw read_error(entries.error());
  std::vector<KeywordEntryValue> out;
  out.reserve(entries->size());
  for (const KeywordEntry& entry : *entries)
    out.push_back(KeywordEntryValue::of(entry, keywords[entry.index]));
  return out;
}

// Joins the class name onto the member, so ".set_keyword" becomes "DataCard.set_keyword".
template <auto F, py::Name Member, py::Name Sig>
PyMethodDef method() {
  return py::method<F, py::join<DataCardCard::name, Member>(), Sig>();
}

// Because DataCardCard shows a name, not an id, the frame adds no set_id, id or well_formed
// members to this class.
HandleClass<DataCardCard> data_card_class(
    "A live handle onto any data card, `Mn` and `TRn` included.",
    {
        method<&set_keyword, ".set_keyword", "name, value, keywords">(),
        method<&remove_keyword, ".remove_keyword", "name, keywords">(),
        method<&keyword_entries, ".keyword_entries", "keywords">(),
    },
    {
        py::property<&name>("name"),
        py::property<&mnemonic>("mnemonic"),
        py::property<&number>("number"),
        py::property<&particle>("particle"),
        py::property<&starred>("starred"),
        py::property<&words, &set_words, "words">("words"),
        py::property<&values>("values"),
    });

}  // namespace

// The class object behind every DataCard handle and behind its equality check.
template <>
py::Class<CardHandle>& DataCardCard::python_class() {
  return data_card_class.get();
}

}  // namespace quarvel::handles
