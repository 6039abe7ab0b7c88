#pragma once
// Test data planted through the real system and read back through our code: registry
// keys that a test creates for itself and removes at the end, files in a folder of its
// own, and the helper programs of tests/helpers. The registry part exists on Windows only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class plantRoot {
  currentUser,  // HKEY_CURRENT_USER\Software\QuillmorTest\<random>
  machine,      // HKEY_LOCAL_MACHINE\SOFTWARE\QuillmorTest\<random>, 64-bit view
  machine32,    // the same in the 32-bit view (SOFTWARE\Wow6432Node\QuillmorTest\<random>)
};

// A name no other test run uses, for keys that share it.
std::string plantName();

// A key of one test's own, removed with everything under it by the destructor.
class plantedKey {
 public:
  explicit plantedKey(plantRoot root = plantRoot::currentUser);
  // The key named `name` under QuillmorTest, so that keys under different roots or views can
  // share one path.
  plantedKey(plantRoot root, const std::string& name);
  ~plantedKey();
  plantedKey(const plantedKey&) = delete;
  plantedKey& operator=(const plantedKey&) = delete;

  bool ok() const { return ok_; }
  // The key's path below its root ("Software\QuillmorTest\5f3a91c2"), or of a key under it.
  std::string path(const std::string& sub = {}) const;

  // Creates `sub` under the key (empty: the key itself) and sets one value of any kind.
  bool value(const std::string& sub, const std::string& name, uint32_t kind,
             std::span<const std::byte> data) const;
  // A string value (kind 1) with its terminating zero.
  bool text(const std::string& sub, const std::string& name, const std::string& text) const;
  // A 32-bit number value (kind 4).
  bool number(const std::string& sub, const std::string& name, uint32_t n) const;
  bool key(const std::string& sub) const;

 private:
  plantRoot root_;
  std::string path_;
  bool ok_ = false;
};

// Keys of one name in the 64-bit and the 32-bit view of HKLM and in the current user's hive
// (which HKEY_USERS holds too): one machine's worth of places for a step to read.
struct plantedViews {
  std::string name = plantName();
  plantedKey machine{plantRoot::machine, name};
  plantedKey machine32{plantRoot::machine32, name};
  plantedKey user{plantRoot::currentUser, name};
};

// A folder of one test's own in the temporary folder, removed with its contents.
class plantedFolder {
 public:
  plantedFolder();
  ~plantedFolder();
  plantedFolder(const plantedFolder&) = delete;
  plantedFolder& operator=(const plantedFolder&) = delete;

  const std::string& path() const { return path_; }
  // Writes a file (folders on the way are made) and returns its full path.
  std::string file(const std::string& name, std::string_view bytes) const;
  // Makes a folder and returns its full path.
  std::string folder(const std::string& name) const;

 private:
  std::string path_;
};

// The full path of one of our helper programs, built beside the test programs.
std::string helperPath(const std::string& name);

// A helper program running with its standard output on a pipe; ended by the destructor.
class helperRun {
 public:
  helperRun(const std::string& name, const std::vector<std::string>& args);
  ~helperRun();
  helperRun(const helperRun&) = delete;
  helperRun& operator=(const helperRun&) = delete;

  bool started() const;
  // The next line of its output without the line end; empty at the end of the output.
  std::string readLine();

 private:
  intptr_t process_ = -1;
  intptr_t output_ = -1;
};
