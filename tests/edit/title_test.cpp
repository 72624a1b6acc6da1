#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "doc_order.hpp"
#include "edit/refused.hpp"
#include "edit/title.hpp"
#include "syntax/lines.hpp"

namespace quarvel {
namespace {

// The text of the first title card, without its line break.
std::optional<std::string> title_of(const Model& m) {
  std::vector<CardKind> kinds = test::kinds(m.cst());
  auto at = std::find(kinds.begin(), kinds.end(), CardKind::Title);
  if (at == kinds.end()) return std::nullopt;
  return std::string(
      lines::without_break(m.cst().get(test::order(m.cst())[at - kinds.begin()])->text()));
}

TEST(Title, SetTitle) {
  struct {
    std::string text, title, source;
  } cases[] = {
      {"old\n1 0 -1\n", "new", "new\n1 0 -1\n"},
      {"old\r\n1 0 -1\r\n", "new\n", "new\r\n1 0 -1\r\n"},
      {"old\r\n1 0 -1\r\n", "new\r\n", "new\r\n1 0 -1\r\n"},
      {"old\n", "new\r", "new\r\n"},
      {"", "t", "t\n"},
      {"message: x\n\nold\n", "new", "message: x\n\nnew\n"},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(c.text);
    EXPECT_TRUE(edit::set_title(m, c.title)) << c.text;
    EXPECT_EQ(m.cst().to_source(), c.source) << c.text;
  }
  // A second line would read back as a card of its own.
  for (const char* title : {"a\nb", "a\n\n", "\nb", "a\r\nc x"}) {
    Model m = Model::parse("old\n1 0 -1\n");
    EXPECT_EQ(edit::set_title(m, title),
              std::unexpected(test::invalid("a title is one line: the value holds a line break")));
    EXPECT_EQ(m.cst().to_source(), "old\n1 0 -1\n");
  }
  // First in the deck, it would open a message block; after one, it is a title.
  Model first = Model::parse("old\n1 0 -1\n");
  EXPECT_EQ(edit::set_title(first, " Message: x"),
            std::unexpected(test::invalid(
                "a title that starts with `message:` would read back as a message block")));
  Model after = Model::parse("message: m\n\nold\n1 0 -1\n");
  EXPECT_TRUE(edit::set_title(after, "message: x"));
  EXPECT_EQ(after.cst().to_source(), "message: m\n\nmessage: x\n1 0 -1\n");
  // Without a title card, it goes after the message block and its blank line.
  Model m = Model::parse("message: x\n\nold\n");
  m.remove(2);
  EXPECT_TRUE(edit::set_title(m, "new"));
  EXPECT_EQ(m.cst().to_source(), "message: x\n\nnew\n");
  EXPECT_EQ(test::kinds(m.cst())[2], CardKind::Title);
  // A blank line that ends the text without a line break gets one before the title.
  Model open = Model::parse("message: x\n   ");
  EXPECT_TRUE(edit::set_title(open, "new"));
  EXPECT_EQ(open.cst().to_source(), "message: x\n   \nnew\n");
}

// A deck of only a message block gets the line break and the blank line that end the block,
// so that the title reads back as the title and the message keeps its text.
TEST(Title, MessageOnlyDeckReadsBackWithItsTitle) {
  struct {
    std::string text, source;
  } cases[] = {
      {"message: xt", "message: xt\n\nnew\n"},
      {"message: xt\n", "message: xt\n\nnew\n"},
      {"message: xt\n\n", "message: xt\n\nnew\n"},
      {"message: a\n  b", "message: a\n  b\n\nnew\n"},
      {"message: xt\r\n", "message: xt\r\n\r\nnew\r\n"},
      {"message: xt\r\n\r\n", "message: xt\r\n\r\nnew\r\n"},
      {"MESSAGE: xt\r\n  b\r\n", "MESSAGE: xt\r\n  b\r\n\r\nnew\r\n"},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(c.text);
    EXPECT_TRUE(edit::set_title(m, "new"));
    std::string source = m.cst().to_source();
    EXPECT_EQ(source, c.source) << c.text;
    Model again = Model::parse(source);
    EXPECT_EQ(title_of(again), "new") << c.text;
    EXPECT_EQ(test::kinds(again.cst())[0], CardKind::Message) << c.text;
    // Setting it again replaces the title card and adds nothing more.
    EXPECT_TRUE(edit::set_title(again, "other"));
    EXPECT_EQ(Model::parse(again.cst().to_source()).cst().to_source(), again.cst().to_source());
    EXPECT_EQ(title_of(again), "other");
  }
}

}  // namespace
}  // namespace quarvel
