#include "package/deflateline.h"

#include <gtest/gtest.h>

#include <string>

#include "package/sink.h"

// Bytes made when their turn comes may come from a deflating thread that hands the piece
// before them on; whatever the maker throws there, even what is no exception class, comes
// back to the caller as the line's error.
TEST(deflateLine, aMakerThatThrowsBreaksTheLine) {
  for (int workers : {2, 0}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    memorySink out;
    deflateLine line(out, 1, workers, 4);
    std::vector<std::byte> piece(512 * 1024, std::byte{'a'});
    ASSERT_TRUE(line.putPiece(piece, 0, false, nullptr));
    status later = line.putLater([](uint64_t) -> std::vector<std::byte> { throw 7; });
    status drained = line.drain();
    std::optional<error> first = !later ? later.error() : drained ? std::optional<error>() : drained.error();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->msg, "writing the archive broke off");
    EXPECT_EQ(line.drain().error(), *first);
    EXPECT_EQ(line.put({std::byte{1}}).error(), *first);
  }
}
