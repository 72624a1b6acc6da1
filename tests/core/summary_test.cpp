#include "core/model/summary.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quarvel {
namespace {

TEST(Summary, Title) {
  struct {
    std::string text;
    std::optional<std::string> title;
  } cases[] = {
      {"", std::nullopt},
      {"t\r\n1 0 -1\r\n", "t"},
      {"\n1 0 -1\n", ""},
      {"end of text", "end of text"},
      {"cr alone\r", "cr alone\r"},
      {"two\r\r\n", "two\r"},
      {"message: x\n\ntitle\n1 0 -1\n", "title"},
      {"message: x\n", std::nullopt},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(c.text);
    std::optional<std::string_view> got = model::title(m);
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.title) << c.text;
  }
}

TEST(Summary, TitleFollowsTheLiveCards) {
  Model m = Model::parse("message: x\n\nold\n1 0 -1\n");
  m.remove(2);
  EXPECT_EQ(model::title(m), std::nullopt);
  m.insert(3, Card("late\n", CardKind::Title));
  EXPECT_EQ(model::title(m), "late");
}

TEST(Summary, Counts) {
  struct {
    std::string text;
    size_t cells, surfaces, materials, transforms;
  } cases[] = {
      {"", 0, 0, 0, 0},
      // A READ card is no cell or surface; a repeated id and an unreadable one still count.
      {"t\n1 0 -1\n1 0 -1\nx 0 -1\nREAD file=a\n\n1 so 5\nread file=b\n\n", 3, 1, 0, 0},
      // M in either case counts, MT and a bare M do not; TR and *TR both count.
      {"t\n\n\nm1 1001 1\nM2 1001 1\nmt1 lwtr\nm 1001 1\ntr1 0 0 0\n*TR2 0 0 0\ntr 1\n", 0, 0, 2,
       2},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(c.text);
    EXPECT_EQ(model::num_cells(m), c.cells) << c.text;
    EXPECT_EQ(model::num_surfaces(m), c.surfaces) << c.text;
    EXPECT_EQ(model::num_materials(m), c.materials) << c.text;
    EXPECT_EQ(model::num_transforms(m), c.transforms) << c.text;
  }
}

}  // namespace
}  // namespace quarvel
