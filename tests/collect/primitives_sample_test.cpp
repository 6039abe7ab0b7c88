#include <gtest/gtest.h>

#include "collect/primitives.h"
#include "collect/sample.h"

namespace {
constexpr int64_t MiB = 1 << 20;
}

TEST(Sample, APathIsConsideredOnce) {
  collection col;
  std::string path = col.put("evil.exe", "MZ...");
  sample(*col.s, path, "evil.exe");
  col.put("evil.exe", "MZ changed");
  sample(*col.s, path, "evil.exe");
  EXPECT_EQ(col.r->sampled, 5);
  EXPECT_EQ(col.packaged(), (std::map<std::string, std::string>{{"samples/evil.exe.sample", "MZ..."}}));
  EXPECT_TRUE(col.notes().empty());
}

TEST(Sample, NamesAreCleanedAndEndInSample) {
  collection col;
  std::string path = col.put("a.exe", "MZ");
  sample(*col.s, path, "..\\run:me.exe");
  EXPECT_EQ(col.entryNames(), std::vector<std::string>{"samples/run_me.exe.sample"});
}

// Sparse files natively and under Wine: the real sizes are cheap when nothing reads them,
// and the one copied sample is 10 MB of zeros.
TEST(Sample, SizeAndBudgetDecide) {
  struct {
    const char* what;
    int64_t sampledBefore;
    int64_t size;
    bool copied;
  } cases[] = {
      {"a 60 MB file is too large", 0, 60 * MiB, false},
      {"50 MB fits", 0, 50 * MiB, true},
      {"20 MB beyond 290 MB of samples", 290 * MiB, 20 * MiB, false},
      {"10 MB fills the budget exactly", 290 * MiB, 10 * MiB, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    collection col;
    col.r->sampled = c.sampledBefore;
    std::string path = col.putSparse("payload.bin", c.size);
    sample(*col.s, path, "payload.bin");
    if (c.copied) {
      EXPECT_EQ(col.notes(), std::vector<std::string>{});
      EXPECT_EQ(col.entryNames(), std::vector<std::string>{"samples/payload.bin.sample"});
      EXPECT_EQ(col.r->sampled, c.sampledBefore + c.size);
    } else {
      EXPECT_EQ(col.notes(),
                std::vector<std::string>{strf("%s was not copied as a sample (%lld MB)", path.c_str(),
                                              static_cast<long long>(c.size / MiB))});
      EXPECT_TRUE(col.entryNames().empty());
      EXPECT_EQ(col.r->sampled, c.sampledBefore);
    }
  }
}

TEST(Sample, NothingIsTakenOrNotedWhenItCannotBe) {
  struct {
    const char* what;
    bool noSamples;
    bool missing;
    int64_t packageLimit;
    std::vector<std::string> notes;
  } cases[] = {
      {"-no-samples", true, false, 1 << 30, {}},
      {"a missing file", false, true, 1 << 30, {}},
      {"a full package gives the budget back", false, false, 0, {"%p: size limit reached"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    options o;
    o.noSamples = c.noSamples;
    collection col(o, c.packageLimit);
    std::string path = c.missing ? col.at("gone.exe") : col.put("evil.exe", "MZ");
    sample(*col.s, path, "evil.exe");
    EXPECT_EQ(col.notes(), withPath(c.notes, path));
    EXPECT_TRUE(col.entryNames().empty());
    EXPECT_EQ(col.r->sampled, 0);
    EXPECT_EQ(col.r->samples.size(), c.noSamples ? 0u : 1u);
  }
}

TEST(Sample, AFolderIsNotedAsNotCopied) {
  collection col;
  std::string path = col.folder("dir.exe");
  sample(*col.s, path, "dir.exe");
  ASSERT_EQ(col.notes().size(), 1u);
  EXPECT_TRUE(startsWith(col.notes()[0], path + " was not copied as a sample (")) << col.notes()[0];
  EXPECT_TRUE(col.entryNames().empty());
}
