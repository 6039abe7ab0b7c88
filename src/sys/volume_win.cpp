// winioctl.h needs the types that windows.h brings.
// clang-format off
#include "sys/windows.h"
#include <winioctl.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cstring>

#include "base/utf16.h"
#include "sys/handles_win.h"
#include "sys/syserror.h"
#include "sys/volume.h"
#include "sys/windows.h"

namespace {

// Reads at sector offsets and in whole sectors of 4096 bytes, which also suits the disks
// of 512-byte sectors.
constexpr uint32_t sectorBytes = 4096;

class volumeDeviceAccess : public randomAccess {
 public:
  volumeDeviceAccess(winFileHandle h, std::string device, int64_t size)
      : h_(std::move(h)), device_(std::move(device)), size_(size) {}
  result<size_t> readAt(int64_t offset, std::span<std::byte> buf) override {
    size_t done = 0;
    while (done < buf.size()) {
      OVERLAPPED at{};
      int64_t where = offset + static_cast<int64_t>(done);
      at.Offset = static_cast<DWORD>(where & 0xFFFFFFFF);
      at.OffsetHigh = static_cast<DWORD>(where >> 32);
      DWORD want = static_cast<DWORD>(std::min<size_t>(buf.size() - done, 1 << 24));
      DWORD got = 0;
      if (!ReadFile(h_.get(), buf.data() + done, want, &got, &at)) {
        DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF) break;
        return std::unexpected(lastError("read", device_));
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }
  result<int64_t> size() override { return size_; }

 private:
  winFileHandle h_;
  std::string device_;
  int64_t size_;
};

// The volume's length as the system gives it, else as its NTFS boot sector says (an image
// behind a device link answers no length query).
int64_t volumeLength(HANDLE h) {
  GET_LENGTH_INFORMATION length{};
  DWORD got = 0;
  if (DeviceIoControl(h, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &got, nullptr))
    return length.Length.QuadPart;
  LARGE_INTEGER fileSize{};
  if (GetFileSizeEx(h, &fileSize) && fileSize.QuadPart > 0) return fileSize.QuadPart;
  std::array<unsigned char, sectorBytes> boot{};
  OVERLAPPED at{};
  if (!ReadFile(h, boot.data(), sectorBytes, &got, &at) || got < 512) return -1;
  if (std::memcmp(boot.data() + 3, "NTFS    ", 8) != 0) return -1;
  uint64_t bytesPerSector = boot[11] | boot[12] << 8;
  uint64_t sectors = 0;
  for (int i = 7; i >= 0; i--) sectors = sectors << 8 | boot[0x28 + i];
  // The backup boot sector lies in the sector after the last one the volume counts.
  return static_cast<int64_t>((sectors + 1) * bytesPerSector);
}

}  // namespace

result<std::unique_ptr<randomAccess>> openVolume(const std::string& device) {
  std::u16string name = u16(device);
  winFileHandle h(CreateFileW(reinterpret_cast<const wchar_t*>(name.c_str()), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return std::unexpected(lastError("open", device));
  int64_t size = volumeLength(h.get());
  if (size <= 0) return std::unexpected(error{"open", device, 0, "the volume does not say how large it is"});
  auto raw = std::make_unique<volumeDeviceAccess>(std::move(h), device, size);
  return std::unique_ptr<randomAccess>(std::make_unique<sectorAccess>(std::move(raw), sectorBytes, size));
}

std::map<uint32_t, std::string> driveSerials() {
  std::map<uint32_t, std::string> serials;
  DWORD drives = GetLogicalDrives();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!(drives & (1u << (letter - 'A')))) continue;
    std::string root = std::string(1, letter) + ":\\";
    DWORD serial = 0;
    // A drive without a medium (an empty card reader) answers with an error, and no window.
    UINT before = SetErrorMode(SEM_FAILCRITICALERRORS);
    std::u16string name = u16(root);
    BOOL known = GetVolumeInformationW(reinterpret_cast<const wchar_t*>(name.c_str()), nullptr, 0, &serial,
                                       nullptr, nullptr, nullptr, 0);
    SetErrorMode(before);
    if (known) serials.emplace(serial, root.substr(0, 2));
  }
  return serials;
}

std::vector<std::string> fixedDrives() {
  std::vector<std::string> roots;
  DWORD drives = GetLogicalDrives();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!(drives & (1u << (letter - 'A')))) continue;
    std::string root = std::string(1, letter) + ":\\";
    std::u16string name = u16(root);
    if (GetDriveTypeW(reinterpret_cast<const wchar_t*>(name.c_str())) == DRIVE_FIXED) roots.push_back(root);
  }
  return roots;
}
