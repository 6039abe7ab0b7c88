#include "collect/machinefiles.h"

#include "base/plain.h"
#include "base/text.h"
#include "collect/readfile.h"
#include "engine/step.h"
#include "sys/file.h"

// "C:\Windows\x" inside the volume of drive "C:\" is "Windows\x"; empty when the path is on
// another drive.
std::string insideVolume(const std::string& path, const std::string& driveRoot) {
  if (driveRoot.empty() || path.size() <= driveRoot.size() ||
      lower(path.substr(0, driveRoot.size())) != lower(driveRoot))
    return "";
  return path.substr(driveRoot.size());
}

machineFiles::machineFiles(step& s, std::string driveRoot, const std::string& device,
                           const volumeOpener& open)
    : s_(s), root_(std::move(driveRoot)) {
  if (device.empty() || !open) return;
  auto opened = openRawVolume(device, open);
  if (opened)
    volume_ = *opened;
  else
    s.warn("%s; the files are read through the system, which refuses those in use",
           opened.error().text().c_str());
}

std::optional<std::vector<std::byte>> machineFiles::whole(const std::string& path, int64_t largest) {
  if (auto data = raw(path)) return wholeOf(path, std::move(*data), largest);
  auto info = statPath(path, true);
  if (!info) {
    if (!info.error().notFound()) s_.warn("%s: %s", path.c_str(), plain(info.error()).c_str());
    return std::nullopt;
  }
  if (info->size > largest) return tooLarge(path, info->size);
  fileBytes got = small(path, largest);
  if (got.err) {
    s_.warn("%s: %s", path.c_str(), plain(*got.err).c_str());
    return std::nullopt;
  }
  auto bytes = std::as_bytes(std::span(got.data));
  return std::vector<std::byte>(bytes.begin(), bytes.end());
}

std::optional<std::vector<std::byte>> machineFiles::wholeSystemFirst(const std::string& path,
                                                                     int64_t largest) {
  auto info = statPath(path, true);
  if (!info) {
    if (info.error().notFound()) return std::nullopt;
  } else if (info->size > largest) {
    return tooLarge(path, info->size);
  } else {
    fileBytes got = small(path, largest);
    if (!got.err) {
      auto bytes = std::as_bytes(std::span(got.data));
      return std::vector<std::byte>(bytes.begin(), bytes.end());
    }
    info = std::unexpected(*got.err);
  }
  if (auto data = raw(path)) return wholeOf(path, std::move(*data), largest);
  s_.warn("%s: %s", path.c_str(), plain(info.error()).c_str());
  return std::nullopt;
}

std::unique_ptr<randomAccess> machineFiles::access(const std::string& path) {
  if (auto data = raw(path)) return std::make_unique<ntfsStreamAccess>(std::move(*data));
  if (!statPath(path, true)) return nullptr;
  auto opened = openFileAccess(path);
  if (!opened) {
    s_.warn("%s: %s", path.c_str(), plain(opened.error()).c_str());
    return nullptr;
  }
  return std::move(*opened);
}

// The file's data on the raw volume; nothing when the volume is not read raw, the file is
// elsewhere or missing there (the system then has a go).
std::optional<std::unique_ptr<ntfsData>> machineFiles::raw(const std::string& path) {
  std::string inside = insideVolume(path, root_);
  if (!volume_ || inside.empty()) return std::nullopt;
  auto index = volume_->find(inside);
  if (!index) {
    if (!index.error().notFound()) s_.warn("%s: %s", path.c_str(), plain(index.error()).c_str());
    return std::nullopt;
  }
  auto data = volume_->data(*index);
  if (!data) {
    s_.warn("%s: %s", path.c_str(), plain(data.error()).c_str());
    return std::nullopt;
  }
  return std::move(*data);
}

std::optional<std::vector<std::byte>> machineFiles::wholeOf(const std::string& path,
                                                            std::unique_ptr<ntfsData> data, int64_t largest) {
  if (data->size() > largest) return tooLarge(path, data->size());
  std::vector<std::byte> bytes(static_cast<size_t>(data->size()));
  readResult got = fillFrom(*data, bytes);
  if (got.err && !atEnd(got.err)) {
    s_.warn("%s: %s", path.c_str(), plain(*got.err).c_str());
    return std::nullopt;
  }
  bytes.resize(got.n);
  return bytes;
}

std::optional<std::vector<std::byte>> machineFiles::tooLarge(const std::string& path, int64_t size) {
  s_.warn("%s: %lld MiB, larger than is read", path.c_str(), static_cast<long long>(size >> 20));
  return std::nullopt;
}
