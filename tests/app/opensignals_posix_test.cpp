#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "kit/scratch.h"
#include "kit/ziptest.h"
#include "package/open.h"
#include "package/sealed.h"

namespace {
constexpr const char* password = "correct horse battery";
const std::string marker = "QUILLMOR-PLAINTEXT-MARKER-7f3a";

std::string program() {
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  for (auto folder = self.parent_path(); folder != folder.root_path(); folder = folder.parent_path())
    if (std::filesystem::exists(folder / "quillmor-collect")) return (folder / "quillmor-collect").string();
  return {};
}

// A package of `mb` MB whose inner archive holds the marker in the clear (a stored entry),
// so any decrypted byte left on disk can be found by it.
void makeBigPackage(const std::string& path, int mb) {
  auto f = osFile::createNew(path);
  ASSERT_TRUE(f.has_value());
  auto s = newSealed(*f, password);
  ASSERT_TRUE(s.has_value());
  zipWriter w(*s);
  auto entry = w.createEntry("big.gz");
  ASSERT_TRUE(entry.has_value());
  std::string block;
  while (block.size() < (1 << 20)) block += marker;
  for (int i = 0; i < mb; ++i) ASSERT_TRUE((*entry)->write(asBytes(block)).has_value());
  ASSERT_TRUE(w.finish().has_value());
  ASSERT_TRUE(s->Close("note").has_value());
}

// Whether the process holds a file named ".collection-..." whose name is gone already, as it is
// before decryption begins; caught between making the file and removing its name, a stopped
// process would leave an empty scratch file that no decryption ever reached.
bool holdsScratch(pid_t pid) {
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (!ec && target.find("/.collection-") != std::string::npos && target.ends_with(" (deleted)"))
      return true;
  }
  return false;
}

// Every file under folder but the package that holds the marker, and every scratch name.
std::vector<std::string> plainLeftovers(const std::string& folder, const std::string& package) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (e.path().filename().string().starts_with(".collection-")) found.push_back(e.path().string());
    if (!e.is_regular_file() || e.path() == package) continue;
    auto bytes = readWhole(e.path().string());
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.find(marker) != std::string_view::npos) found.push_back(e.path().string());
  }
  return found;
}
}  // namespace

// Ctrl+C, a polite end and a kill, each while the package is being decrypted: the decrypted
// inner archive exists only through open's handle, so none of them leaves a byte of it.
TEST(OpenSignals, NoDecryptedByteOutlivesAnInterruptedOpen) {
  std::string collector = program();
  ASSERT_FALSE(collector.empty());
  scratchFolder dir;
  std::string pkg = dir.file("big.zip");
  makeBigPackage(pkg, 96);
  for (int sig : {SIGINT, SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    std::string target = dir.file("out-" + std::to_string(sig));
    // On a busy machine the scratch file may be seen only after decryption ended; such a
    // try proves nothing, so it is ended and made again.
    bool duringDecryption = false;
    for (int attempt = 0; attempt < 5 && !duringDecryption; ++attempt) {
      (void)removeTree(target);
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::setenv("QUILLMOR_PASSWORD", password, 1);
        std::FILE* quiet = std::freopen("/dev/null", "r+", stdin);
        if (quiet) {
          ::dup2(::fileno(stdin), 1);
          ::dup2(::fileno(stdin), 2);
        }
        ::execl(collector.c_str(), collector.c_str(), "open", pkg.c_str(), target.c_str(), nullptr);
        ::_exit(127);
      }
      bool seen = false;
      for (int i = 0; i < 20000 && !seen; ++i) {
        seen = holdsScratch(pid);
        if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      // Held still while the test looks: nothing extracted yet means decryption is under way.
      ::kill(pid, SIGSTOP);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
      duringDecryption = seen && WIFSTOPPED(status) && exists(target) && listFolder(target)->empty();
      ::kill(pid, duringDecryption ? sig : SIGKILL);
      ::kill(pid, SIGCONT);
      do {
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      } while (!WIFEXITED(status) && !WIFSIGNALED(status));
      if (duringDecryption) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
      }
    }
    ASSERT_TRUE(duringDecryption) << "open was never caught decrypting";
    EXPECT_EQ(plainLeftovers(dir.path(), pkg), std::vector<std::string>{});
  }
}

namespace {
// Reads what the process writes to `from` until `wanted` came, the pipe closed or 30 s passed.
bool waitForText(int from, const std::string& wanted) {
  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (seen.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{from, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(from, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
  }
  return seen.find(wanted) != std::string::npos;
}
}  // namespace

// The target is made before the password is asked for. An interruption at the prompt takes it
// away again while it is empty, so that the next open is not refused with "exists already";
// one that holds anything is not touched.
TEST(OpenSignals, AnInterruptedPromptLeavesNoEmptyTarget) {
  std::string collector = program();
  ASSERT_FALSE(collector.empty());
  scratchFolder dir;
  std::string pkg = dir.file("small.zip");
  makeBigPackage(pkg, 1);
  struct {
    int sig;
    bool planted;  // something lands in the target while the prompt waits
  } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.planted ? ", target not empty" : ""));
    std::string target = dir.file("out-" + std::to_string(c.sig) + (c.planted ? "-planted" : ""));
    int input[2], output[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(output), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::unsetenv("QUILLMOR_PASSWORD");
      ::dup2(input[0], 0);
      ::dup2(output[1], 1);
      ::close(input[1]);
      ::close(output[0]);
      ::execl(collector.c_str(), collector.c_str(), "open", pkg.c_str(), target.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    bool prompted = waitForText(output[0], "Password: ");
    EXPECT_TRUE(prompted);
    EXPECT_TRUE(exists(target));
    if (c.planted) {
      auto f = osFile::createNew(joinPath(target, "kept.txt"));
      EXPECT_TRUE(f.has_value());
    }
    ::kill(pid, c.sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(input[1]);
    ::close(output[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    EXPECT_EQ(exists(target), c.planted);
    if (c.planted) continue;

    std::FILE* out = std::tmpfile();
    EXPECT_EQ(openCommand({pkg, target}, openConsole{stdin, out, stderr, password}), 0);
    std::fclose(out);
  }
}
