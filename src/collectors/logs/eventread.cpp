#include "collectors/logs/eventread.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <pugixml.hpp>
#include <sstream>

#include "base/isotime.h"
#include "base/text.h"
#include "base/utf16.h"
#include "collect/fixedpatterns.h"

namespace {

// References to the control characters that XML 1.0 forbids; the decoder would refuse the
// whole event for one of them.
const fixedPattern controlReference{"control character reference",
                                    R"(&#(?:[0-8]|1[124-9]|2\d|3[01]|x0*(?:[0-8bBcCeEfF]|1[0-9a-fA-F]));)"};
// A plain element inside the user data: a name, perhaps attributes, and text up to the next tag.
const fixedPattern plainElement{"user data element", R"(<(\w+)(?:\s[^>]*)?>([^<]+)</)"};

// Without parse_doctype a document type declaration, internal entities included, is skipped,
// and pugixml fetches nothing from outside, so an entity bomb stays the size of its text.
constexpr unsigned parseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol;

// Every other character below 32, and the two non-characters U+FFFE and U+FFFF, as one blank.
std::string blankControls(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 32 && c != '\t' && c != '\n' && c != '\r') {
      out += ' ';
    } else if (c == 0xEF && i + 2 < text.size() && text[i + 1] == '\xBF' &&
               (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
      out += ' ';
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The name without a namespace prefix: the log service writes none, other tools may.
std::string_view localName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node child(const pugi::xml_node& parent, std::string_view name) {
  for (pugi::xml_node c : parent.children())
    if (c.type() == pugi::node_element && localName(c) == name) return c;
  return {};
}

// All character data directly inside the element, so a comment or a CDATA section in the
// middle does not cut the text short.
std::string textOf(const pugi::xml_node& node) {
  std::string text;
  for (pugi::xml_node part : node.children())
    if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) text += part.value();
  return text;
}

}  // namespace

std::string serviceTime(std::string_view time) {
  // 2024-05-02T08:15:30 (or a blank for the T), then perhaps a fraction, then perhaps Z.
  std::optional<isoTime> t = readIsoTime(time);
  if (!t || !t->seconds || t->fractionMark == ',' || t->zone == isoZone::offset) return std::string(time);
  return strf("%04d-%02u-%02uT%02d:%02d:%02d.%07lldZ", static_cast<int>(t->date.year()),
              static_cast<unsigned>(t->date.month()), static_cast<unsigned>(t->date.day()), t->hour,
              t->minute, t->second, static_cast<long long>(t->ticks));
}

namespace {

// The keys that the event's own System part sets, and the mark of a recovered record. An item
// of its data or user data may carry one of these names (the log-cleared event 104 names the
// cleared log in a Channel of its user data); it goes beside them under its part's name, so
// that no event's data can say that it came from another log, at another time, with another
// ID or out of a log's unused room.
constexpr std::array<std::string_view, 6> systemKeys = {"TimeCreated", "EventID",  "Channel",
                                                        "Provider",    "Computer", "Recovered"};

std::string dataKey(std::string_view part, std::string name) {
  if (std::find(systemKeys.begin(), systemKeys.end(), name) == systemKeys.end()) return name;
  return std::string(part) + "." + name;
}

std::string attribute(const pugi::xml_node& node, const char* name) {
  return validUTF8(node.attribute(name).value());
}

// The user data as the event holds it, escapes and all, for the element pattern.
std::string innerXML(const pugi::xml_node& node) {
  std::ostringstream out;
  for (pugi::xml_node c : node.children()) c.print(out, "", pugi::format_raw);
  return out.str();
}

}  // namespace

std::optional<eventMap> readEvent(std::string_view xml, const sidNamer& nameOf) {
  std::string text(xml);
  re2::RE2::GlobalReplace(&text, controlReference.re(), " ");
  text = blankControls(std::move(text));

  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size(), parseOptions, pugi::encoding_utf8)) return std::nullopt;
  pugi::xml_node event = doc.document_element();
  if (!event) return std::nullopt;

  pugi::xml_node system = child(event, "System");
  eventMap e;
  e["TimeCreated"] = serviceTime(attribute(child(system, "TimeCreated"), "SystemTime"));
  e["EventID"] = validUTF8(trimmed(textOf(child(system, "EventID"))));
  e["Channel"] = validUTF8(trimmed(textOf(child(system, "Channel"))));
  e["Provider"] = attribute(child(system, "Provider"), "Name");
  e["Computer"] = validUTF8(trimmed(textOf(child(system, "Computer"))));

  int position = 0;
  for (pugi::xml_node data : child(event, "EventData").children()) {
    if (data.type() != pugi::node_element || localName(data) != "Data") continue;
    ++position;
    std::string key = validUTF8(data.attribute("Name").value());
    if (key.empty()) key = strf("Data%d", position);
    std::string value = trimmed(textOf(data));
    if (value.empty() || value == "-") continue;
    e[dataKey("EventData", key)] = shortText(value, eventDataChars);
  }

  if (pugi::xml_node user = child(event, "UserData")) {
    std::string inner = innerXML(user);
    re2::StringPiece rest(inner);
    std::string name, value;
    for (size_t found = 0;
         found < userDataElements && re2::RE2::FindAndConsume(&rest, plainElement.re(), &name, &value);
         ++found)
      e[dataKey("UserData", name)] = shortText(value, userDataChars);
  }

  std::string sid = attribute(child(system, "Security"), "UserID");
  // Sysmon names the person who ran a program in its own User item, while the event's
  // security identifier is its service account; the person is the evidence, so it stays.
  if (!sid.empty() && !e.contains("User")) e["User"] = nameOf ? nameOf(sid) : sid;
  return e;
}

std::optional<eventMap> readRecord(const evtxRecord& record) {
  std::optional<eventMap> e = readEvent(record.xml);
  if (e && record.recovered) (*e)["Recovered"] = "yes";
  return e;
}

std::string renderedText(std::span<const std::byte> buffer, size_t used) {
  return wide(buffer.first(std::min(used, buffer.size())));
}

std::optional<std::string> renderEvent(std::vector<std::byte>& buffer, const renderCall& render) {
  if (buffer.empty()) buffer.resize(renderStart);
  size_t used = 0;
  bool rendered = render(buffer, used);
  if (!rendered && used > buffer.size() && used < renderCeiling) {
    buffer.assign(used, std::byte{0});
    used = 0;
    rendered = render(buffer, used);
  }
  if (!rendered) return std::nullopt;
  return renderedText(buffer, used);
}
