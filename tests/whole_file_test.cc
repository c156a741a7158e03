// base::read_whole_file on files that say how long they are and on pipes,
// which do not: every byte read, the end found by one byte more, and a
// stream longer than the limit read no further than that byte, in no more
// memory than the limit.
#include "base/whole_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "test_support.h"

namespace tests {
namespace {

Bytes counting(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  }
  return bytes;
}

// `bytes` written into a pipe by a thread of its own, which closes its end
// when all are written or the reader has gone.
class FedPipe {
 public:
  explicit FedPipe(Bytes bytes) : bytes_(std::move(bytes)) {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("pipe");
    read_end_ = ends[0];
    writer_ = std::thread([this, fd = ends[1]] {
      std::size_t at = 0;
      while (at < bytes_.size()) {
        const ssize_t wrote = write(fd, &bytes_[at], bytes_.size() - at);
        if (wrote <= 0) break;
        at += static_cast<std::size_t>(wrote);
      }
      close(fd);
    });
  }
  ~FedPipe() {
    if (read_end_ >= 0) close(read_end_);
    writer_.join();
  }
  // The read end, as a File that closes it.
  base::File take_reader() {
    const int fd = read_end_;
    read_end_ = -1;
    return base::File::adopt(fd);
  }

 private:
  Bytes bytes_;
  int read_end_ = -1;
  std::thread writer_;
};

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

TEST(WholeFile, EveryByteOfAPipeOrAFileWithinTheLimit) {
  const std::uint64_t limit = 3 * kMiB;
  TempDir dir;
  for (const std::uint64_t size :
       {std::uint64_t{0}, std::uint64_t{1}, kMiB - 1, kMiB, kMiB + 1,
        2 * kMiB, 2 * kMiB + 3, limit - 1, limit}) {
    const Bytes expected = counting(static_cast<std::size_t>(size));
    for (const bool piped : {false, true}) {
      const std::string where =
          std::to_string(size) + (piped ? " bytes, piped" : " bytes");
      std::optional<FedPipe> pipe;
      base::File file;
      if (piped) {
        pipe.emplace(expected);
        file = pipe->take_reader();
      } else {
        write_file(dir / "file", expected);
        ASSERT_TRUE(file.open_for_reading((dir / "file").string()).is_ok());
      }
      Bytes bytes;
      bool too_long = true;
      ASSERT_TRUE(base::read_whole_file(file, limit, bytes, too_long).is_ok())
          << where;
      EXPECT_FALSE(too_long) << where;
      EXPECT_EQ(bytes, expected) << where;
    }
  }
}

// The byte after the limit shows that the stream is longer; the rest is
// left unread.
TEST(WholeFile, APipePastTheLimitIsReadToOneByteMore) {
  const std::uint64_t limit = 3 * kMiB + 5;
  for (const std::uint64_t past : {std::uint64_t{1}, std::uint64_t{1000}}) {
    const std::size_t size = static_cast<std::size_t>(limit + past);
    FedPipe pipe(counting(size));
    base::File file = pipe.take_reader();
    Bytes bytes;
    bool too_long = false;
    ASSERT_TRUE(base::read_whole_file(file, limit, bytes, too_long).is_ok());
    EXPECT_TRUE(too_long) << past;
    EXPECT_EQ(bytes, counting(base::kBeginningBytes)) << past;
    std::size_t rest = 0;
    Bytes buffer(4096);
    for (std::size_t got = buffer.size(); got == buffer.size();) {
      ASSERT_TRUE(file.read_full(buffer, got).is_ok());
      rest += got;
    }
    EXPECT_EQ(rest, past - 1) << past;
  }
}

// Reads /dev/zero, which says nothing of its length, with `limit`, in
// `limit` and a quarter more address space than the process has now.
bool endless_stream_read_in(std::uint64_t limit) {
  std::uint64_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t space = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                       limit + limit / 4;
  const rlimit most = {space, space};
  base::File file;
  Bytes bytes;
  bool too_long = false;
  return setrlimit(RLIMIT_AS, &most) == 0 &&
         file.open_for_reading("/dev/zero").is_ok() &&
         base::read_whole_file(file, limit, bytes, too_long).is_ok() &&
         too_long;
}

// Reading an endless stream takes little more address space than the
// limit: a buffer grown past it, or grown by copying, takes more.
TEST(WholeFile, AnEndlessStreamWithinTheLimitsMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  if (programs_are_emulated()) {
    GTEST_SKIP() << "an emulator reserves more address space than the limit";
  }
  EXPECT_EXIT(std::_Exit(endless_stream_read_in(64 * kMiB) ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tests
