#include "base/whole_file.h"

#include <algorithm>
#include <span>

namespace base {

namespace {

constexpr std::uint64_t kFirstPiece = std::uint64_t{1} << 20;
// A piece is taken whole before it is read, and the last may be filled in
// part only: past the first, none takes more than this in vain.
constexpr std::uint64_t kLargestPiece = std::uint64_t{64} << 20;

// `pieces` as one, each freed once it is copied.
void join(std::vector<std::vector<std::uint8_t>>& pieces, std::uint64_t total,
          std::vector<std::uint8_t>& bytes) {
  if (pieces.size() == 1) {
    bytes = std::move(pieces.front());
    return;
  }
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(total));
  for (std::vector<std::uint8_t>& piece : pieces) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    std::vector<std::uint8_t>().swap(piece);
  }
}

}  // namespace

CallResult read_whole_file(File& file, std::uint64_t limit,
                           std::vector<std::uint8_t>& bytes, bool& too_long) {
  // A regular file says how long it is (a pipe says 0), and is read in one
  // piece of that length and one byte more, which shows that the end was
  // reached. A longer one (a pipe) is read in pieces, each as long as all
  // before it up to kLargestPiece, and no further than `limit` + 1 bytes:
  // growing one buffer would hold the old beside the new.
  std::uint64_t size = 0;
  if (const CallResult r = file.size(size); !r.is_ok()) return r;
  too_long = size > limit;
  if (too_long) {
    bytes.resize(kBeginningBytes);
    std::size_t got;
    if (const CallResult r = file.read_full(bytes, got); !r.is_ok()) return r;
    bytes.resize(got);
    return CallResult::ok();
  }
  std::vector<std::vector<std::uint8_t>> pieces;
  std::uint64_t total = 0;
  // A small file takes no more than its own length: zeroing a MiB for a
  // palette of a few lines would cost more than reading it.
  std::uint64_t next = std::min(size > 0 ? size + 1 : kFirstPiece, limit + 1);
  for (;;) {
    std::vector<std::uint8_t>& piece =
        pieces.emplace_back(static_cast<std::size_t>(next));
    std::size_t got;
    if (const CallResult r = file.read_full(piece, got); !r.is_ok()) return r;
    piece.resize(got);
    total += got;
    if (got < next || total > limit) break;
    next = std::min({total, kLargestPiece, limit + 1 - total});
  }
  too_long = total > limit;
  if (too_long) {
    // The first piece holds at least the beginning, unless `limit` is less.
    bytes = std::move(pieces.front());
    bytes.resize(std::min(bytes.size(), kBeginningBytes));
    return CallResult::ok();
  }
  join(pieces, total, bytes);
  return CallResult::ok();
}

}  // namespace base
