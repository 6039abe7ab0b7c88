#include "collectors/persist/taskxml.h"

#include <pugixml.hpp>

#include "base/text.h"
#include "base/toutf8.h"

namespace {

// Only what the task format needs. Without parse_doctype the document type declaration,
// internal entity declarations included, is skipped; pugixml has no way to fetch external
// entities and leaves references to declared ones as they are, so an entity bomb stays the
// size of its file.
constexpr unsigned parseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol;

// All character data directly inside the element, so that a comment or a CDATA section in
// the middle of a command does not cut it short.
std::string textOf(const pugi::xml_node& parent, const char* name) {
  std::string text;
  for (pugi::xml_node part : parent.child(name).children())
    if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) text += part.value();
  return validUTF8(text);
}

}  // namespace

std::string taskText(std::span<const std::byte> bytes) {
  std::string text = toUTF8(bytes.first(std::min(bytes.size(), taskFileMax)));
  if (size_t end = text.find("?>"); end != std::string::npos && end > 0) text.erase(0, end + 2);
  return text;
}

result<taskXML> parseTaskXML(std::string_view text) {
  text = text.substr(0, std::min(text.size(), taskFileMax));
  pugi::xml_document doc;
  pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), parseOptions, pugi::encoding_utf8);
  if (!parsed)
    return fail(
        strf("XML error at byte %lld: %s", static_cast<long long>(parsed.offset), parsed.description()));
  pugi::xml_node task = doc.document_element();
  taskXML t;
  t.author = textOf(task.child("RegistrationInfo"), "Author");
  for (pugi::xml_node p : task.child("Principals").children("Principal"))
    t.principals.push_back({textOf(p, "UserId"), textOf(p, "GroupId")});
  pugi::xml_node settings = task.child("Settings");
  t.enabled = textOf(settings, "Enabled");
  t.hidden = textOf(settings, "Hidden");
  pugi::xml_node actions = task.child("Actions");
  for (pugi::xml_node e : actions.children("Exec"))
    t.execs.push_back({textOf(e, "Command"), textOf(e, "Arguments")});
  for (pugi::xml_node c : actions.children("ComHandler"))
    t.coms.push_back({textOf(c, "ClassId"), textOf(c, "Data")});
  return t;
}

result<taskXML> readTaskXML(std::span<const std::byte> bytes) { return parseTaskXML(taskText(bytes)); }
