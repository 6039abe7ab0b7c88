#include "package/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "kit/ziptest.h"

namespace {

// zlib, a reader that shares no code with ISA-L, inflates the raw stream or says why not.
result<std::string> zlibInflate(const std::vector<std::byte>& stream, size_t size) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return fail("inflateInit2");
  std::string out(size + 1, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  size_t produced = out.size() - z.avail_out;
  bool everyByteUsed = z.avail_in == 0;
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return fail("zlib: " + std::to_string(rc));
  if (!everyByteUsed) return fail("bytes after the final block");
  out.resize(produced);
  return out;
}

// The data deflated in pieces of `piece` bytes, each primed with the window before it, joined.
std::vector<std::byte> inPieces(std::string_view data, size_t piece, int level) {
  pieceDeflater d(level);
  std::vector<std::byte> out;
  auto bytes = asBytes(data);
  size_t at = 0;
  do {
    size_t n = std::min(piece, bytes.size() - at);
    bool last = at + n == bytes.size();
    EXPECT_TRUE(d.deflate(bytes.first(at), bytes.subspan(at, n), last, out).has_value());
    at += n;
  } while (at < bytes.size());
  return out;
}

TEST(crc32, isZipsChecksumAcrossPieces) {
  EXPECT_EQ(crc32(0, asBytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32(0, {}), 0u);
  std::string data = noise(100'000, 9);
  uint32_t whole = crc32(0, asBytes(data));
  EXPECT_EQ(whole,
            static_cast<uint32_t>(::crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size())));
  uint32_t pieces = 0;
  for (size_t at = 0; at < data.size(); at += 7777)
    pieces = crc32(pieces, asBytes(std::string_view(data).substr(at, 7777)));
  EXPECT_EQ(pieces, whole);
}

// Pieces smaller than the window, of its size and larger, on data whose matches reach back
// across every joint: the joined stream is one stream that another inflater reads whole.
TEST(pieceDeflater, joinedPiecesAreOneStream) {
  const std::string repeated = noise(20'000, 1) + noise(20'000, 1) + noise(50'000, 1);
  struct {
    const char* what;
    std::string data;
  } inputs[] = {
      {"log", logText(300'000)},
      {"noise", noise(150'000, 2)},
      {"repeated noise", repeated},
      {"zeros", std::string(200'000, '\0')},
      {"one byte", "x"},
      {"empty", ""},
  };
  for (const auto& input : inputs)
    for (size_t piece : {size_t{1000}, deflateWindow, size_t{40'000}, size_t{1} << 20})
      for (int level : {0, 1, 2, 3}) {
        auto stream = inPieces(input.data, piece, level);
        auto back = zlibInflate(stream, input.data.size());
        ASSERT_TRUE(back) << input.what << " in pieces of " << piece << ", level " << level << ": "
                          << back.error().text();
        EXPECT_TRUE(*back == input.data) << input.what << " in pieces of " << piece << ", level " << level;
      }
}

// The window is what a piece refers back to: a piece that repeats the one before it shrinks to
// almost nothing with it, and stays as big as the noise without it.
TEST(pieceDeflater, aPieceReachesBackIntoItsWindow) {
  const std::string block = noise(16'000, 3);
  const std::string twice = block + block;
  auto bytes = asBytes(twice);
  pieceDeflater d(3);
  std::vector<std::byte> first, primed, alone;
  ASSERT_TRUE(d.deflate({}, bytes.first(block.size()), false, first));
  ASSERT_TRUE(d.deflate(bytes.first(block.size()), bytes.subspan(block.size()), true, primed));
  ASSERT_TRUE(d.deflate({}, bytes.subspan(block.size()), true, alone));
  EXPECT_LT(primed.size(), 200u);
  EXPECT_GT(alone.size(), block.size());
  std::vector<std::byte> joined = first;
  joined.insert(joined.end(), primed.begin(), primed.end());
  EXPECT_EQ(zlibInflate(joined, bytes.size()).value(), twice);
}

// ISA-L's reader against what zlib wrote at its strongest, fed and emptied in every size down to
// one byte at a time.
TEST(inflater, readsAnotherWritersStreamInAnyPieces) {
  const std::string data = logText(100'000) + noise(30'000, 4) + logText(50'000);
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<std::byte> stream(deflateBound(&z, data.size()));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(stream.data());
  z.avail_out = static_cast<uInt>(stream.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  stream.resize(stream.size() - z.avail_out);
  deflateEnd(&z);

  for (size_t inPiece : {size_t{1}, size_t{777}, size_t{1} << 20})
    for (size_t outPiece : {size_t{1}, size_t{4096}, size_t{1} << 20}) {
      if (inPiece == 1 && outPiece == 1) continue;  // as good as the others, 100 times slower
      inflater in;
      std::string got;
      std::vector<std::byte> out(outPiece);
      size_t at = 0;
      bool ended = false;
      while (!ended) {
        auto offered = std::span(stream).subspan(at, std::min(inPiece, stream.size() - at));
        auto step = in.inflate(offered, out);
        ASSERT_TRUE(step) << step.error().text();
        ASSERT_TRUE(step->used > 0 || step->produced > 0 || step->ended) << inPiece << "/" << outPiece;
        at += step->used;
        got.append(reinterpret_cast<const char*>(out.data()), step->produced);
        ended = step->ended;
      }
      EXPECT_EQ(at, stream.size()) << inPiece << "/" << outPiece;
      EXPECT_TRUE(got == data) << inPiece << "/" << outPiece;
    }
}

TEST(inflater, refusesWhatIsNoDeflateStream) {
  std::vector<std::byte> dynamicOverfull(64, std::byte{0xFF});
  dynamicOverfull[0] = std::byte{0x05};
  struct {
    const char* what;
    std::vector<std::byte> data;
  } cases[] = {
      {"block type 3, which does not exist", {std::byte{0x07}}},
      {"stored block whose length and its complement differ",
       {std::byte{0x01}, std::byte{0x05}, std::byte{0x00}, std::byte{0x00}, std::byte{0x00}}},
      {"dynamic block whose code lengths make no code", dynamicOverfull},
  };
  for (const auto& c : cases) {
    inflater in;
    std::vector<std::byte> out(1024);
    auto step = in.inflate(c.data, out);
    EXPECT_FALSE(step.has_value()) << c.what;
  }
}

}  // namespace
