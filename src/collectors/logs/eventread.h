#pragma once
// One event of the Windows event log, as its XML rendering gives it, turned into the flat
// map of texts that the event rules read and the events files hold.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "access/evtx.h"

// TimeCreated, EventID, Channel, Provider and Computer always, from the event's System part;
// then the event's data items by name (unnamed ones as Data1, Data2, ... by position), the
// plain elements of its user data, and User for the account of its security identifier. A
// data item or user data element named as one of the first five keys, or Recovered, is kept
// under "EventData." or "UserData." and its name (UserData.Channel), never in their place.
using eventMap = std::map<std::string, std::string>;

// The account behind a security identifier ("DOMAIN\name", or the identifier itself).
using sidNamer = std::function<std::string(const std::string& sid)>;

constexpr size_t eventDataChars = 4000;
constexpr size_t userDataChars = 2000;
constexpr size_t userDataElements = 20;

// A time as the log service renders it, 2024-05-02T08:15:30.1234567Z, from the forms other
// renderers of the same event give: nine digits of fraction (libevtx), six or none, a blank
// for the T and no Z (python-evtx). Any other text stays as it is.
std::string serviceTime(std::string_view time);

// Nothing when the XML cannot be decoded. Control characters, as raw characters or as
// character references, become blanks first, since the log service renders what programs
// wrote and XML forbids them. Without nameOf the User is the identifier text.
std::optional<eventMap> readEvent(std::string_view xml, const sidNamer& nameOf = {});

// The event map of a record of an event log file. A record recovered from room that the log no
// longer uses has Recovered "yes": it may be an event that the log has given up.
std::optional<eventMap> readRecord(const evtxRecord& record);

// The rendering of one event in the render buffer: `used` bytes of UTF-16 little-endian,
// read up to the first zero unit.
std::string renderedText(std::span<const std::byte> buffer, size_t used);

// One render into a buffer that grows when an event needs more room, the same buffer
// serving every event of a step. `render` fills the buffer and answers whether it worked,
// setting `used` to the bytes written or, on failure, to the bytes it asks for. The buffer
// is replaced by one of exactly that size when that is more than it has and less than
// renderCeiling, and the render is tried once more. Nothing when it still failed.
constexpr size_t renderStart = 131072;
constexpr size_t renderCeiling = 4194304;
using renderCall = std::function<bool(std::span<std::byte> buffer, size_t& used)>;
std::optional<std::string> renderEvent(std::vector<std::byte>& buffer, const renderCall& render);
