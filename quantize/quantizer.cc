#include "quantize/quantizer.h"

#include <cassert>
#include <limits>
#include <numeric>

#include "color/float_lab.h"
#include "color_sums.h"
#include "k_means.h"
#include "median_cut.h"
#include "quantize/color_table.h"
#include "quantize/nearest_color.h"

namespace indexing {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Up to this many distinct colors k-means works on each; beyond, on the
// means of cells of 4 x 4 x 4 RGB values, which bounds its work. The
// final mapping is exact either way.
constexpr std::size_t kMostSeparateColors = std::size_t{1} << 18;
constexpr int kRefinedCellBits = 6;
// The median cut works on cells of 8 x 8 x 8 RGB values where there are
// enough of them: a first guess needs no more, and it keeps the cut's
// sorting cheap.
constexpr int kCutCellBits = 5;
// The first passes do most of the refining; the count bounds the time.
constexpr int kPasses = 12;

std::uint32_t key_at(std::span<const std::uint8_t> rgb, std::size_t pixel) {
  return base::packed({rgb[3 * pixel], rgb[3 * pixel + 1], rgb[3 * pixel + 2]});
}

// The cell of `key` when each channel keeps only its top `bits` bits.
std::uint32_t cell_of(std::uint32_t key, int bits) {
  const Rgb c = base::unpacked(key);
  const int drop = 8 - bits;
  return std::uint32_t{c.r} >> drop << (2 * bits) |
         std::uint32_t{c.g} >> drop << bits | std::uint32_t{c.b} >> drop;
}

// The distinct colors of a picture and how many pixels have each.
struct Histogram {
  // Indexed by key: the pixels of that color, until it is made the index
  // of the color's cluster.
  ColorTable count_then_cluster;
  std::vector<std::uint32_t> keys;  // the distinct colors, ascending
};

Histogram count_colors(std::span<const std::uint8_t> rgb) {
  const std::size_t pixels = rgb.size() / 3;
  Histogram histogram{ColorTable(pixels), {}};
  for (std::size_t i = 0; i < pixels; ++i) ++histogram.count_then_cluster[key_at(rgb, i)];
  histogram.keys = histogram.count_then_cluster.keys();
  return histogram;
}

// Weighted colors, each standing for one or more distinct colors.
struct Groups {
  std::vector<WeightedColor> colors;
  std::vector<std::uint32_t> group_of;  // per member
  std::vector<std::uint32_t> first_member;
};

// Gathers members into groups by `group_key`, which gives numbers below
// `key_count`; each group's color is the weighted mean of its members'.
template <typename Member, typename KeyOf>
Groups group(std::size_t members, std::size_t key_count, Member member,
             KeyOf group_key) {
  std::vector<std::uint32_t> group_of_key(key_count, kNone);
  std::vector<ColorSums> sums;
  Groups groups;
  groups.group_of.resize(members);
  for (std::uint32_t i = 0; i < members; ++i) {
    std::uint32_t& g = group_of_key[group_key(i)];
    if (g == kNone) {
      g = static_cast<std::uint32_t>(sums.size());
      sums.emplace_back();
      groups.first_member.push_back(i);
    }
    member(i, sums[g]);
    groups.group_of[i] = g;
  }
  for (const ColorSums& s : sums) groups.colors.push_back(s.as_color());
  return groups;
}

// What k-means refines: the distinct colors themselves, or cells of them.
Groups refined_groups(const Histogram& histogram) {
  const auto add_color = [&](std::uint32_t i, ColorSums& sums) {
    const std::uint32_t key = histogram.keys[i];
    sums.add({to_lab(base::unpacked(key)), double(histogram.count_then_cluster.at(key))});
  };
  if (histogram.keys.size() <= kMostSeparateColors) {
    return group(histogram.keys.size(), histogram.keys.size(), add_color,
                 [](std::uint32_t i) { return i; });
  }
  return group(histogram.keys.size(), std::size_t{1} << (3 * kRefinedCellBits),
               add_color, [&](std::uint32_t i) {
                 return cell_of(histogram.keys[i], kRefinedCellBits);
               });
}

// What the median cut works on: cells of the refined groups, unless there
// are fewer cells than the palette needs.
Groups cut_groups(const Histogram& histogram, const Groups& refined,
                  std::size_t max_colors) {
  // Cut cells nest whole refined groups, so their sums are the groups'.
  Groups cells = group(
      refined.colors.size(), std::size_t{1} << (3 * kCutCellBits),
      [&](std::uint32_t g, ColorSums& sums) { sums.add(refined.colors[g]); },
      [&](std::uint32_t g) {
        return cell_of(histogram.keys[refined.first_member[g]], kCutCellBits);
      });
  if (cells.colors.size() >= max_colors) return cells;
  Groups each;
  each.colors = refined.colors;
  each.group_of.resize(refined.colors.size());
  std::iota(each.group_of.begin(), each.group_of.end(), 0u);
  return each;
}

// A palette for more distinct colors than `max_colors`; on return
// histogram.count_then_cluster gives the palette index of each of the picture's colors.
std::vector<Rgb> quantize(Histogram& histogram, std::size_t max_colors) {
  const Groups refined = refined_groups(histogram);
  const Groups cut = cut_groups(histogram, refined, max_colors);
  const Boxes boxes = median_cut(cut.colors, max_colors);

  std::vector<FloatLab> means = boxes.means;
  std::vector<std::uint32_t> cluster_of(refined.colors.size());
  for (std::size_t g = 0; g < cluster_of.size(); ++g) {
    cluster_of[g] = boxes.box_of[cut.group_of[g]];
  }
  refine_means(refined.colors, kPasses, means, cluster_of);

  std::vector<Rgb> palette;
  std::vector<FloatLab> palette_lab;
  for (const FloatLab& mean : means) {
    palette.push_back(nearest_rgb(mean));
    palette_lab.push_back(to_lab(palette.back()));
  }
  const NearestColor nearest(palette_lab);
  for (std::size_t i = 0; i < histogram.keys.size(); ++i) {
    const std::uint32_t key = histogram.keys[i];
    histogram.count_then_cluster[key] = nearest.nearest(to_lab(base::unpacked(key)),
                                            cluster_of[refined.group_of[i]]);
  }
  return palette;
}

// The pixels' indices, and the palette renumbered in the order of first
// use; `clusters` are the colors that histogram.count_then_cluster points to.
IndexedColors in_order_of_use(std::span<const std::uint8_t> rgb,
                              const Histogram& histogram,
                              const std::vector<Rgb>& clusters) {
  IndexedColors result;
  const std::size_t pixels = rgb.size() / 3;
  result.indices.resize(pixels);
  std::vector<std::uint32_t> index_of(clusters.size(), kNone);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t cluster = histogram.count_then_cluster.at(key_at(rgb, i));
    std::uint32_t& index = index_of[cluster];
    if (index == kNone) {
      index = static_cast<std::uint32_t>(result.palette.size());
      result.palette.push_back(clusters[cluster]);
    }
    result.indices[i] = static_cast<std::uint8_t>(index);
  }
  return result;
}

}  // namespace

IndexedColors index_colors(std::span<const std::uint8_t> rgb,
                           std::size_t max_colors) {
  assert(rgb.size() % 3 == 0 && max_colors >= 1 && max_colors <= 256);
  Histogram histogram = count_colors(rgb);
  std::vector<Rgb> clusters;
  if (histogram.keys.size() <= max_colors) {
    for (const std::uint32_t key : histogram.keys) {
      histogram.count_then_cluster[key] = static_cast<std::uint32_t>(clusters.size());
      clusters.push_back(base::unpacked(key));
    }
  } else {
    clusters = quantize(histogram, max_colors);
  }
  return in_order_of_use(rgb, histogram, clusters);
}

}  // namespace indexing
