#include "access/usnjournal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "base/bytereader.h"
#include "base/text.h"
#include "base/utf16.h"

namespace {

// USN_REASON_ bit by bit, from the lowest; null where Windows documents no reason.
constexpr std::array<const char*, 32> reasonNames = {
    "data overwrite",
    "data extend",
    "data truncation",
    nullptr,
    "named data overwrite",
    "named data extend",
    "named data truncation",
    nullptr,
    "file create",
    "file delete",
    "ea change",
    "security change",
    "rename old name",
    "rename new name",
    "indexable change",
    "basic info change",
    "hard link change",
    "compression change",
    "encryption change",
    "object id change",
    "reparse point change",
    "stream change",
    "transacted change",
    "integrity change",
    "desired storage class change",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "close",
};

constexpr size_t step = 8;  // records begin on these boundaries
constexpr size_t windowBytes = 64 * 1024;
// The bytes before the name: the fixed part of USN_RECORD_V2 and _V3, and of _V4 before
// its extents.
constexpr size_t fixedV2 = 60, fixedV3 = 76, fixedV4 = 64;
constexpr size_t extentBytes = 16;  // USN_RECORD_EXTENT

size_t fixedPart(unsigned major) {
  switch (major) {
    case 2:
      return fixedV2;
    case 3:
      return fixedV3;
    case 4:
      return fixedV4;
    default:
      return step;  // at least the length and the versions
  }
}

// The stream seen through a buffer that holds at least one whole record when the data has
// one: a record is judged and read in place, whatever pieces the source gives.
class window {
 public:
  window(source& in, int64_t offset) : in_(in), buf_(windowBytes), base_(offset) {}

  // The bytes from the current place on, at least n of them unless the data ends first.
  std::span<const std::byte> want(size_t n) {
    if (filled_ - at_ < n && !ended_) {
      std::memmove(buf_.data(), buf_.data() + at_, filled_ - at_);
      base_ += static_cast<int64_t>(at_);
      filled_ -= at_;
      at_ = 0;
      readResult r = fillFrom(in_, std::span(buf_).subspan(filled_));
      filled_ += r.n;
      got_ += static_cast<int64_t>(r.n);
      if (r.err) {
        ended_ = true;
        if (!atEnd(r.err)) failure_ = r.err;
      }
    }
    return std::span<const std::byte>(buf_).subspan(at_, filled_ - at_);
  }

  void advance(size_t n) { at_ += std::min(n, filled_ - at_); }
  int64_t offset() const { return base_ + static_cast<int64_t>(at_); }
  int64_t got() const { return got_; }
  const std::optional<error>& failure() const { return failure_; }

 private:
  source& in_;
  std::vector<std::byte> buf_;
  int64_t base_;  // the stream offset of buf_[0]
  size_t at_ = 0, filled_ = 0;
  int64_t got_ = 0;
  bool ended_ = false;
  std::optional<error> failure_;
};

// What the reading passes over, said in at most usnNotesMax notes and counted past them.
// Bytes that hold no readable record make one stretch, from the first damage to the last
// bytes that are not zeros before the next record or the end: one note for the lot, however
// many boundaries the search for the next record tried.
class trouble {
 public:
  trouble(usnTally& tally, const usnNote& note) : tally_(tally), note_(note) {}

  // Bytes from `at` on that are no record, for the reason `why` when they begin a stretch.
  void mark(int64_t at, size_t bytes, std::string why) {
    if (!start_) {
      start_ = at;
      why_ = std::move(why);
    }
    last_ = at + static_cast<int64_t>(bytes);
  }

  bool open() const { return start_.has_value(); }

  // The stretch, if one is open, is over.
  void end() {
    if (!start_) return;
    int64_t bytes = last_ - *start_;
    ++tally_.damaged;
    tally_.damagedBytes += bytes;
    if (!say(strf("at offset %lld %s; the %lld bytes up to offset %lld held no readable record and were "
                  "passed over",
                  static_cast<long long>(*start_), why_.c_str(), static_cast<long long>(bytes),
                  static_cast<long long>(last_)))) {
      ++unnoted_;
      unnotedBytes_ += bytes;
    }
    start_.reset();
  }

  // A record that was read, though its length claimed more than its name needs.
  void overlong(int64_t at, uint32_t length, size_t needed) {
    ++tally_.overlong;
    if (!say(strf("at offset %lld a record claims %u bytes, though its name ends after %zu; it was read, "
                  "and the reading went on after its name",
                  static_cast<long long>(at), length, needed)))
      ++unnotedOverlong_;
  }

  void summary() {
    if (unnoted_ > 0)
      note_(strf("%lld more stretches of %lld bytes in all held no readable record and were passed over",
                 static_cast<long long>(unnoted_), static_cast<long long>(unnotedBytes_)));
    if (unnotedOverlong_ > 0)
      note_(strf("%lld more records claimed more bytes than their names need",
                 static_cast<long long>(unnotedOverlong_)));
  }

 private:
  bool say(const std::string& text) {
    if (noted_ >= usnNotesMax) return false;
    ++noted_;
    note_(text);
    return true;
  }

  usnTally& tally_;
  const usnNote& note_;
  std::optional<int64_t> start_;
  int64_t last_ = 0;
  std::string why_;
  int noted_ = 0;
  int64_t unnoted_ = 0, unnotedBytes_ = 0, unnotedOverlong_ = 0;
};

bool zeros(std::span<const std::byte> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; });
}

// The place of a name in a record of version 2 or 3 that holds at least its fixed part.
struct nameField {
  uint16_t bytes = 0;
  uint16_t at = 0;
  // Up to the next boundary.
  size_t end() const { return (size_t{at} + bytes + step - 1) / step * step; }
};

nameField nameOf(std::span<const std::byte> record, unsigned major) {
  byteReader r(record.subspan(fixedPart(major) - 4));
  nameField f;
  f.bytes = r.u16();
  f.at = r.u16();
  return f;
}

// Why the record that begins the bytes cannot be one; empty when it can. `bytes` holds the
// whole record when the data does. A record of version 2 or 3 needs its bytes only up to the
// end of its name (see below); the others need all they claim.
//
// While the reading searches for the next record behind damage, the bytes it tries are the
// inside of a record as often as not, and a file's security identifier beside its
// attributes reads as a length and a version. So a search takes only a record that is
// exactly as Windows writes it: of a version this reader knows, minor version 0, and as long
// as its name needs.
std::string judge(std::span<const std::byte> bytes, bool searching) {
  byteReader head(bytes);
  uint32_t length = head.u32();
  uint16_t major = head.u16();
  uint16_t minor = head.u16();
  // No Windows wrote a journal before version 2; read as a version, these are other bytes.
  if (major < 2) return strf("a record of version %u, which Windows never wrote", major);
  if (length % step != 0) return strf("a record claims %u bytes, not a multiple of 8", length);
  if (length < fixedPart(major))
    return strf("a record claims %u bytes, fewer than the %zu of a version %u record's fixed part", length,
                fixedPart(major), major);
  if (length > usnRecordMax)
    return strf("a record claims %u bytes, more than the %u of a journal page", length, usnRecordMax);
  if (searching && (major > 4 || minor != 0)) return "no record of a known version";
  size_t needed = length;
  if (major == 2 || major == 3) {
    if (bytes.size() < fixedPart(major)) return strf("the data ends %zu bytes into a record", bytes.size());
    nameField name = nameOf(bytes, major);
    if (name.at < fixedPart(major) || size_t{name.at} + name.bytes > length)
      return strf(
          "a record's name of %u bytes at %u lies outside the room from %zu to %u after its fixed part",
          name.bytes, name.at, fixedPart(major), length);
    if (name.bytes % 2 != 0) return strf("a record's name has an odd length of %u bytes", name.bytes);
    needed = name.end();
    if (searching && needed != length) return "a record longer than its name";
  }
  if (needed > bytes.size())
    return strf("the data ends %zu bytes into a record of %zu", bytes.size(), needed);
  if (major == 4) {
    byteReader extents(bytes.subspan(fixedV4 - 4));
    uint16_t count = extents.u16();
    uint16_t size = extents.u16();
    if (size != extentBytes || fixedV4 + size_t{count} * extentBytes > length)
      return strf("a record's %u extents of %u bytes each do not fit its %u bytes", count, size, length);
  }
  return {};
}

// NTFS never lets a name hold a zero unit; one that does comes from damage, and a NUL in a
// text of the program would cut it short wherever it meets C.
std::string nameText(std::span<const std::byte> bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    auto u = static_cast<char16_t>(std::to_integer<unsigned>(bytes[2 * i]) |
                                   (std::to_integer<unsigned>(bytes[2 * i + 1]) << 8));
    units[i] = u == 0 ? u'\uFFFD' : u;
  }
  return narrow(units);
}

// A record that judge() accepted, of version 2 or 3. False when its file identifiers are
// wider than NTFS makes them.
bool readRecord(std::span<const std::byte> bytes, int64_t offset, usnRecord& out) {
  byteReader r(bytes);
  r.skip(4);
  out.major = r.u16();
  r.skip(2);
  out.offset = offset;
  // NTFS names a file by its entry in the file table (48 bits) and the sequence number that
  // tells this use of the entry from earlier ones (16 bits). Version 3 widens the identifier
  // to 128 bits for ReFS, whose identifiers do not split so; on NTFS their upper half is
  // zero and the lower half is the same reference that version 2 holds.
  bool narrowIds = true;
  auto reference = [&](uint64_t& entry, uint16_t& sequence) {
    uint64_t low = r.u64();
    if (out.major == 3 && r.u64() != 0) {
      narrowIds = false;
      entry = low;
      sequence = 0;
      return;
    }
    entry = low & 0xFFFF'FFFF'FFFFull;
    sequence = static_cast<uint16_t>(low >> 48);
  };
  reference(out.entry, out.sequence);
  reference(out.parent, out.parentSequence);
  out.usn = r.u64();
  out.time = r.u64();
  out.reasons = r.u32();
  r.skip(8);  // the source information and the security identifier
  out.attributes = r.u32();
  nameField name = nameOf(bytes, out.major);
  out.name = nameText(bytes.subspan(name.at, name.bytes));
  return narrowIds;
}

}  // namespace

result<usnTally> readUsnJournal(source& in, int64_t startOffset, const usnEach& each, const usnNote& note) {
  if (startOffset < 0 || startOffset % static_cast<int64_t>(step) != 0)
    return fail(strf("the change journal's records begin on 8-byte boundaries, not at offset %lld",
                     static_cast<long long>(startOffset)));
  usnTally tally;
  window w(in, startOffset);
  trouble damaged(tally, note);
  bool unknownNoted = false, wideIdsNoted = false;
  for (;;) {
    auto bytes = w.want(step);
    int64_t at = w.offset();
    if (bytes.empty()) break;
    if (bytes.size() < step) {
      if (!zeros(bytes))
        damaged.mark(at, bytes.size(), strf("the data ends %zu bytes into a record", bytes.size()));
      w.advance(bytes.size());
      break;
    }
    // Windows pads the end of every page, and a sparse stretch reads as zeros.
    if (zeros(bytes.first(step))) {
      size_t run = step;
      while (run + step <= bytes.size() && zeros(bytes.subspan(run, step))) run += step;
      w.advance(run);
      continue;
    }
    byteReader head(bytes);
    uint32_t length = head.u32();
    uint16_t major = head.u16();
    bytes = w.want(std::min<size_t>(length, usnRecordMax));
    if (std::string why = judge(bytes, damaged.open()); !why.empty()) {
      damaged.mark(at, step, std::move(why));
      w.advance(step);
      continue;
    }
    damaged.end();
    // Version 4 records only which ranges of a file changed, and has no name.
    if (major == 4) {
      w.advance(length);
      ++tally.passed;
      continue;
    }
    if (major != 2 && major != 3) {
      w.advance(length);
      if (!unknownNoted)
        note(
            strf("at offset %lld a record of version %u, which this reader does not know; it and any "
                 "others of versions it does not know were passed over",
                 static_cast<long long>(at), major));
      unknownNoted = true;
      ++tally.passed;
      continue;
    }
    usnRecord out;
    if (!readRecord(bytes, at, out) && !wideIdsNoted) {
      note(
          strf("at offset %lld a record names its file by an identifier wider than NTFS makes them; its "
               "low 64 bits were kept as the entry, and no sequence number",
               static_cast<long long>(at)));
      wideIdsNoted = true;
    }
    // Windows makes a record exactly as long as its name needs. When the length claims more,
    // the name is believed: what follows it is read as zeros, records or damage, so a length
    // that lies costs no record behind it.
    size_t used = nameOf(bytes, major).end();
    if (used < length) damaged.overlong(at, length, used);
    w.advance(used);
    ++tally.records;
    if (!each(out)) break;
  }
  damaged.end();
  damaged.summary();
  tally.end = w.offset();
  if (w.failure()) {
    if (w.got() == 0) return std::unexpected(*w.failure());
    note(strf("the change journal could not be read past offset %lld: %s", static_cast<long long>(w.offset()),
              w.failure()->text().c_str()));
  }
  return tally;
}

std::vector<std::string> usnReasonWords(uint32_t reasons) {
  std::vector<std::string> words;
  for (unsigned bit = 0; bit < reasonNames.size(); ++bit) {
    uint32_t mask = uint32_t{1} << bit;
    if (!(reasons & mask)) continue;
    words.push_back(reasonNames[bit] ? reasonNames[bit] : strf("0x%08x", mask));
  }
  return words;
}
