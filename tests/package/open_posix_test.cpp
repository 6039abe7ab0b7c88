#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "kit/scratch.h"
#include "package/craftedzip.h"
#include "package/open.h"

namespace {
constexpr const char* password = "correct horse battery";
}

// The target is made before the password is asked for, and everything inside it is made
// through its handle: a link put in its place while the person types sends nothing elsewhere.
TEST(OpenHostile, ALinkPlantedDuringThePromptIsNotFollowed) {
  scratchFolder dir;
  std::string pkg = dir.file("p.zip");
  sealBytes(pkg, craftedZip({{"a.txt", "planted?", {}, {}}, {"sub/b.txt", "planted?", {}, {}}}), password);
  std::string elsewhere = dir.file("elsewhere");
  ASSERT_TRUE(makeFolder(elsewhere).has_value());
  std::string target = dir.file("out");

  int typed[2];
  ASSERT_EQ(::pipe(typed), 0);
  std::FILE* in = ::fdopen(typed[0], "r");
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::thread person([&] {
    // While "Password: " waits, the target is swapped for a link to another folder.
    for (int i = 0; i < 5000 && !exists(target); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(removeFolder(target).has_value());
    EXPECT_EQ(::symlink(elsewhere.c_str(), target.c_str()), 0);
    std::string line = std::string(password) + "\n";
    EXPECT_EQ(::write(typed[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(typed[1]);
  });
  int status = openCommand({pkg, target}, openConsole{in, out, err, ""});
  person.join();
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(listFolder(elsewhere).value(), std::vector<std::string>{});
  EXPECT_EQ(listFolder(dir.path()).value(), (std::vector<std::string>{"elsewhere", "out", "p.zip"}));
  EXPECT_TRUE(statPath(target)->link);
}
