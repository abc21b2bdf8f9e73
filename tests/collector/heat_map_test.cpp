// Test 10's heat map: a cell a pair of CPUs up to 64 of them, beyond that the medians of blocks of
// CPUs, never more than 64 a side, so that the page weighs the same whatever the machine.
#include "svg_charts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::size_t count_of(const std::string &text, const std::string &part)
{
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++count;
  return count;
}

// Every pair of CPUs 0 to cpus - 1 at `ns`.
std::vector<collector::run_pair> pairs_of(int cpus, double ns = 50)
{
  std::vector<collector::run_pair> pairs;
  for (int from = 0; from < cpus; ++from)
    for (int to = from + 1; to < cpus; ++to)
      pairs.push_back({from, to, ns});
  return pairs;
}

collector::run_pair &pair(std::vector<collector::run_pair> &pairs, int from, int to)
{
  for (collector::run_pair &p : pairs)
    if (p.from == from && p.to == to)
      return p;
  throw std::logic_error("no such pair");
}

const std::string lightest = "fill=\"rgb(238,244,251)\"", darkest = "fill=\"rgb(8,48,107)\"";

TEST(HeatMap, FewCpusHaveACellAPairLabelledByCpu)
{
  std::vector<collector::run_pair> pairs = pairs_of(3);
  pair(pairs, 0, 2).ns = 20;
  pair(pairs, 1, 2).ns = 80;
  const std::string svg = collector::heat_map_svg(pairs, "Core to core");
  EXPECT_EQ(count_of(svg, "<rect "), 3u * 2 + 1) << svg; // each pair twice, and the scale
  for (const char *label : {">0</text>", ">1</text>", ">2</text>"})
    EXPECT_EQ(count_of(svg, label), 2u) << label; // a row's and a column's
  EXPECT_NE(svg.find("<title>CPU 0 and 2: 20.00 ns</title>"), std::string::npos) << svg;
  EXPECT_EQ(count_of(svg, lightest), 2u);
  EXPECT_EQ(count_of(svg, darkest), 2u);
  EXPECT_EQ(svg.find("median"), std::string::npos);
}

// 65 CPUs: 33 blocks of 2, the last of one CPU, which has no pair with itself.
TEST(HeatMap, ManyCpusAreBlocksEachTheMedianOfItsPairs)
{
  std::vector<collector::run_pair> pairs = pairs_of(65);
  // Between blocks 0-1 and 2-3 one low pair of four: the median is high, though the lowest is there.
  pair(pairs, 0, 2).ns = 10;
  for (const auto &[from, to] : {std::pair{0, 3}, std::pair{1, 2}, std::pair{1, 3}})
    pair(pairs, from, to).ns = 90;
  const std::string svg = collector::heat_map_svg(pairs, "Core to core");
  EXPECT_EQ(count_of(svg, "<rect "), 33u * 33 - 1 + 1) << svg.substr(0, 2000);
  EXPECT_EQ(count_of(svg, darkest), 2u);
  EXPECT_EQ(count_of(svg, lightest), 0u);
  EXPECT_NE(svg.find(">10.00 ns</text>"), std::string::npos); // the scale: of all pairs
  EXPECT_NE(svg.find(">90.00 ns</text>"), std::string::npos);
  EXPECT_NE(svg.find(">0-1</text>"), std::string::npos);
  EXPECT_NE(svg.find(">64</text>"), std::string::npos);
  EXPECT_EQ(svg.find(">65</text>"), std::string::npos);
  EXPECT_NE(svg.find(">each square the median of the pairs between two blocks of 2 CPUs (the last of 1)</text>"),
            std::string::npos);
  EXPECT_EQ(svg.find("<title>CPU"), std::string::npos);
}

// A block with itself: the median of the pairs within it.
TEST(HeatMap, ABlockWithItselfIsTheMedianOfThePairsWithin)
{
  std::vector<collector::run_pair> pairs = pairs_of(130); // blocks of 3
  pair(pairs, 0, 1).ns = 90;
  pair(pairs, 0, 2).ns = 90;
  pair(pairs, 1, 2).ns = 10;
  const std::string svg = collector::heat_map_svg(pairs, "Core to core");
  EXPECT_EQ(count_of(svg, darkest), 1u);
  EXPECT_NE(svg.find(">0-2</text>"), std::string::npos);
  EXPECT_NE(svg.find("blocks of 3 CPUs (the last of 1)"), std::string::npos);
}

TEST(HeatMap, WeighsAtMostAsMuchAsAtSixtyFourCpus)
{
  const std::string at_64 = collector::heat_map_svg(pairs_of(64, 40), "Core to core");
  EXPECT_EQ(count_of(at_64, "<rect "), 64u * 63 + 1);
  EXPECT_EQ(at_64.find("median"), std::string::npos);
  for (const int cpus : {200, 1024}) {
    SCOPED_TRACE(cpus);
    const std::string svg = collector::heat_map_svg(pairs_of(cpus, 40), "Core to core");
    EXPECT_LE(count_of(svg, "<rect "), 64u * 64 + 1);
    EXPECT_LT(svg.size(), at_64.size() * 11 / 10);
  }
  const std::string at_1024 = collector::heat_map_svg(pairs_of(1024), "Core to core");
  EXPECT_NE(at_1024.find("blocks of 16 CPUs</text>"), std::string::npos);
  EXPECT_NE(at_1024.find(">1008-1023</text>"), std::string::npos);
}

} // namespace
