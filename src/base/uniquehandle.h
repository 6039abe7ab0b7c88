#pragma once
// The one owner of a system handle of any kind: a Windows HANDLE, a registry key, a find
// handle, a POSIX descriptor. The traits name the value that means "none" and how a held
// handle is closed:
//
//   struct fdTraits {
//     using type = int;
//     static constexpr int invalid() { return -1; }
//     static void close(int fd) { ::close(fd); }
//   };
//   using uniqueFd = uniqueHandle<fdTraits>;
//
// Move-only; a move or reset closes what was held before; the destructor never throws.

#include <utility>

template <class traits>
class uniqueHandle {
 public:
  using type = typename traits::type;

  uniqueHandle() = default;
  explicit uniqueHandle(type h) : h_(h) {}
  ~uniqueHandle() { reset(); }
  uniqueHandle(uniqueHandle&& other) noexcept : h_(other.release()) {}
  uniqueHandle& operator=(uniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  uniqueHandle(const uniqueHandle&) = delete;
  uniqueHandle& operator=(const uniqueHandle&) = delete;

  type get() const { return h_; }
  explicit operator bool() const { return h_ != traits::invalid(); }

  // Closes what is held and takes h instead.
  void reset(type h = traits::invalid()) {
    type old = std::exchange(h_, h);
    if (old != traits::invalid()) traits::close(old);
  }
  // Gives up ownership without closing.
  type release() { return std::exchange(h_, traits::invalid()); }

 private:
  type h_ = traits::invalid();
};
