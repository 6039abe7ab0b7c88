#include "report/timelinerows.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "base/filetime.h"
#include "base/isotime.h"
#include "base/text.h"
#include "package/jsonout.h"
#include "records/timefields.h"
#include "report/csvcells_data.h"

namespace {

// The page cuts a message at this many UTF-16 units, as JavaScript counts a text's length.
constexpr size_t messageUnits = 2000;

// The value as a message shows it: a text as it is, anything else as its JSON.
std::string valueText(const nlohmann::ordered_json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The first `units` UTF-16 units of a text, never half of a pair.
std::string firstUnits(std::string_view text, size_t units, bool& cut) {
  size_t used = 0, at = 0;
  cut = false;
  while (at < text.size()) {
    size_t n = utf8Sequence(text.substr(at));
    if (n == 0) n = 1;  // an invalid byte decodes to one replacement character
    size_t width = n == 4 ? 2 : 1;
    if (used + width > units) {
      cut = true;
      break;
    }
    used += width;
    at += n;
  }
  return std::string(text.substr(0, at));
}

// The record's fields but `skip`, as "name=value; ...": empty texts, nulls and objects left out.
std::string recordMessage(const nlohmann::ordered_json& record, std::string_view skip) {
  std::string text;
  for (const auto& [key, v] : record.items()) {
    if (key == skip || v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()) ||
        v.is_object())
      continue;
    std::string value;
    if (v.is_array()) {
      for (size_t i = 0; i < v.size(); ++i) {
        if (i) value += ',';
        value += valueText(v[i]);
      }
    } else {
      value = valueText(v);
    }
    if (!text.empty()) text += "; ";
    text += key;
    text += '=';
    text += value;
  }
  bool cut = false;
  std::string kept = firstUnits(text, messageUnits, cut);
  return visibleText(cut ? kept + "…" : kept);
}

// The record file's name without ".jsonl", in any letter case.
std::string_view kindOf(std::string_view entry) {
  if (entry.size() >= 6 && lower(entry.substr(entry.size() - 6)) == ".jsonl") entry.remove_suffix(6);
  return entry;
}

// A field that the definition names is labelled as it says; in a record file it does not
// name, a time has only its field's name to say what it is.
void rowsOf(const nlohmann::ordered_json& record, const std::vector<timeFieldBook::field>* fields,
            std::string_view kind, std::string_view entry, const std::string& host, const rowSink& out) {
  for (const auto& [key, v] : record.items()) {
    if (!v.is_string()) continue;
    const std::string* label = &key;
    if (fields) {
      auto named = std::find_if(fields->begin(), fields->end(), [&](const auto& f) { return f.name == key; });
      if (named == fields->end()) continue;
      label = &named->label;
    }
    std::optional<int64_t> micros = stampMicros(v.get_ref<const std::string&>());
    if (!micros) continue;
    out({*micros, *label, recordMessage(record, key), visibleText(kind), std::string(entry), host});
  }
}

// The first characters of a formula, from the table that the viewer page is built from too;
// a table that does not read is our own mistake and throws.
const std::string& formulaStarts() {
  static const std::string starts = [] {
    std::string all;
    nlohmann::json table = nlohmann::json::parse(csvCellsJson);
    for (const auto& start : table.at("formulaStarts")) {
      const std::string& one = start.get_ref<const std::string&>();
      if (one.size() != 1) throw std::logic_error("csvcells.json: a start that is not one character");
      all += one;
    }
    return all;
  }();
  return starts;
}

std::string quotedCell(std::string_view text) {
  std::string cell = "\"";
  for (char c : text) {
    if (c == '"') cell += '"';
    cell += c;
  }
  return cell + '"';
}

// A text that a spreadsheet would run as a formula is kept text by a leading quote mark.
std::string csvCell(std::string_view text) {
  if (!text.empty() && formulaStarts().find(text[0]) != std::string::npos)
    return quotedCell("'" + std::string(text));
  return quotedCell(text);
}

}  // namespace

std::optional<int64_t> stampMicros(std::string_view t) {
  // 2024-05-02T08:15:30 then an optional fraction, then Z or +hh:mm.
  if (t.size() < 20 || t.size() > 35) return std::nullopt;
  std::optional<isoTime> time = readIsoTime(t);
  if (!time || time->between != 'T' || !time->seconds || time->second > 59 ||
      (time->fractionMark != 0 && time->fractionMark != '.') || time->zone == isoZone::none ||
      (time->zone == isoZone::offset && !time->offsetColon))
    return std::nullopt;
  int64_t micros = time->secondsSince1970() * 1'000'000 + time->ticks / 10;
  // From 1601, where Windows' times begin (a file table's time set back to zero is one),
  // to the end of the year 9999, so that every time has one four-digit form. A record leaves
  // a time that is not there empty; a text it holds is a time.
  if (micros < -ticksTo1970 / 10 || micros >= 253'402'300'800'000'000) return std::nullopt;
  return micros;
}

std::string isoMicros(int64_t micros) {
  using namespace std::chrono;
  // Rounded down, so that a time before 1970 keeps its fraction after its second.
  sys_seconds whole = floor<seconds>(sys_time<microseconds>(microseconds(micros)));
  sys_days day = floor<days>(whole);
  year_month_day date{day};
  hh_mm_ss clock{whole - day};
  std::string text = strf("%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                          static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                          static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                          static_cast<int>(clock.seconds().count()));
  if (int64_t fraction = micros - whole.time_since_epoch().count() * 1'000'000; fraction != 0)
    text += strf(".%06lld", static_cast<long long>(fraction));
  return text + "Z";
}

std::string visibleText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) {
      shown += strf("\\x%02X", c);
      ++at;
      continue;
    }
    // U+202A to U+202E and U+2066 to U+2069: E2 80 AA..AE and E2 81 A6..A9.
    if (c == 0xE2 && at + 2 < text.size()) {
      auto b1 = static_cast<unsigned char>(text[at + 1]), b2 = static_cast<unsigned char>(text[at + 2]);
      if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
        shown += strf("\\u%04X", 0x2000 + ((b1 & 0x3F) << 6) + (b2 & 0x3F));
        at += 3;
        continue;
      }
    }
    shown += text[at++];
  }
  return shown;
}

void recordRows(const nlohmann::ordered_json& record, std::string_view entry, const std::string& host,
                const rowSink& out) {
  if (!record.is_object()) return;
  std::string_view kind = kindOf(entry);
  rowsOf(record, timeFields().fieldsOf(kind), kind, entry, host, out);
}

std::string manifestHost(const nlohmann::ordered_json& manifest) {
  if (!manifest.is_object()) return "";
  auto host = manifest.find("host");
  if (host == manifest.end() || !host->is_object()) return "";
  auto name = host->find("hostname");
  return name != host->end() && name->is_string() ? name->get<std::string>() : "";
}

void manifestRows(const nlohmann::ordered_json& manifest, const rowSink& out) {
  std::string host = manifestHost(manifest);
  for (const timeFieldBook::manifestTime& time : timeFields().manifest) {
    const nlohmann::ordered_json* at = &manifest;
    for (const std::string& name : time.path) {
      if (!at->is_object() || !at->contains(name)) {
        at = nullptr;
        break;
      }
      at = &(*at)[name];
    }
    if (!at || !at->is_string()) continue;
    nlohmann::ordered_json record = {{time.path.back(), *at}, {"event", time.event}, {"host", host}};
    std::vector<timeFieldBook::field> field{{time.path.back(), time.label}};
    rowsOf(record, &field, "collection", "manifest.json", host, out);
  }
}

std::optional<timelineRow> eventRow(const eventMap& event, std::string_view entry, const std::string& host) {
  auto value = [&](const char* key) {
    auto found = event.find(key);
    return found == event.end() ? std::string() : found->second;
  };
  std::optional<int64_t> micros = stampMicros(value("TimeCreated"));
  if (!micros) return std::nullopt;
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  for (const auto& [key, v] : event)
    if (key != "TimeCreated" && key != "EventID" && key != "Channel" && key != "Provider" &&
        key != "Computer")
      data[key] = v;
  std::string head = value("Channel") + " " + value("EventID") + " " + value("Provider");
  std::string rest = recordMessage(data, "");
  return timelineRow{*micros,
                     timeFields().eventLogFiles.label,
                     visibleText(head) + (rest.empty() ? "" : ": " + rest),
                     "event log",
                     std::string(entry),
                     host};
}

std::string timesketchLine(const timelineRow& row) {
  nlohmann::ordered_json line = {{"message", row.message},
                                 {"datetime", isoMicros(row.micros)},
                                 {"timestamp_desc", row.desc},
                                 {"timestamp", row.micros},
                                 {"kind", row.kind},
                                 {"source_file", row.file},
                                 {"host", row.host}};
  return jsonLine(line);
}

const char* const timelineCsvHeader = "message,datetime,timestamp_desc,timestamp,kind,source_file,host\r\n";

std::string timelineCsvLine(const timelineRow& row) {
  return csvCell(row.message) + "," + csvCell(isoMicros(row.micros)) + "," + csvCell(row.desc) + "," +
         quotedCell(std::to_string(row.micros)) + "," + csvCell(row.kind) + "," + csvCell(row.file) + "," +
         csvCell(row.host) + "\r\n";
}
