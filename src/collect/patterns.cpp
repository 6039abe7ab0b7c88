#include "collect/patterns.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.h"
#include "collect/fixedpatterns.h"

namespace {

// The name of each pattern is the label that badCommand returns; the first match wins.
const fixedPattern commandPatterns[] = {
    {"runs an encoded PowerShell command",
     R"re((?i)(?:powershell|pwsh)[^\n]{0,200}?\s[-/]e(?:nc|nco|ncod|ncode|ncoded|ncodedcommand|c)?\s+["']?[A-Za-z0-9+/=]{8,})re"},
    {"downloads and runs code in PowerShell",
     R"re((?i)(?:iex|invoke-expression)[^\n]{0,200}(?:downloadstring|downloaddata|invoke-webrequest|\biwr\b|\birm\b|invoke-restmethod|net\.webclient)|(?:downloadstring|\birm\b|\biwr\b|invoke-webrequest)[^\n]{0,300}\|\s*(?:iex|invoke-expression))re"},
    {"downloads a script and runs it",
     R"re((?i)(?:curl|wget|fetch)\b[^\n|;]{0,400}\|\s*(?:sudo\s+)?(?:ba|z|da|k)?sh\b)re"},
    {"decodes hidden text and runs it",
     R"re((?i)base64\s+(?:-d|--decode|-D)[^\n|]{0,100}\|\s*(?:sudo\s+)?(?:ba|z|da)?sh\b|eval\s*\(?\s*["$\(]*\s*(?:echo\s+\S+\s*\|\s*)?base64)re"},
    {"opens a reverse shell",
     R"re((?i)/dev/(?:tcp|udp)/[\w.$-]+/\d+|\bn(?:c|cat)(?:\.\w+)?\s[^\n]{0,80}\s-\w*[ec]\w*\s+\S*(?:sh|cmd)|socat[^\n]{0,120}exec:|bash\s+-i\s+[>&]|mkfifo[^\n]{0,120}\bnc\b|python\d?[^\n]{0,40}-c[^\n]{0,80}socket[^\n]{0,300}(?:pty|subprocess|dup2))re"},
    {"uses a Windows tool to run remote code",
     R"re((?i)mshta(?:\.exe)?["']?\s+["']?(?:https?:|javascript:|vbscript:)|regsvr32[^\n]{0,80}/i:https?:|rundll32[^\n]{0,60}javascript:|certutil[^\n]{0,60}[-/](?:urlcache|decode)\b|bitsadmin[^\n]{0,80}/transfer|wmic[^\n]{0,60}process\s+call\s+create)re"},
    {"looks like a crypto miner",
     R"re((?i)stratum\+(?:tcp|ssl)://|\bxmrig\b|--donate-level|\bkinsing\b|\bkdevtmpfsi\b)re"},
    {"deletes backups or turns recovery off",
     R"re((?i)vssadmin[^\n]{0,40}delete\s+shadows|wbadmin[^\n]{0,40}delete|bcdedit[^\n]{0,80}recoveryenabled\s+no|wmic[^\n]{0,30}shadowcopy\s+delete)re"},
    {"reads passwords from memory or the password store",
     R"re((?i)mimikatz|sekurlsa|lsadump|comsvcs(?:\.dll)?[^\n]{0,40}(?:minidump|#24)|procdump[^\n]{0,60}lsass|ntdsutil[^\n]{0,60}ifm|reg(?:\.exe)?\s+save\s+hklm\\(?:sam|security))re"},
    {"turns the virus scanner off",
     R"re((?i)set-mppreference[^\n]{0,120}(?:disablerealtimemonitoring|exclusionpath|exclusionprocess)|add-mppreference[^\n]{0,60}exclusion|setenforce\s+0|systemctl\s+(?:stop|disable)\s+(?:auditd|falcon-sensor|clamav))re"},
    {"clears logs or the command history",
     R"re((?i)wevtutil(?:\.exe)?\s+cl\b|clear-eventlog|history\s+-c\b|unset\s+histfile|histfile=/dev/null|(?:rm|shred|truncate)\s[^\n]{0,40}/var/log/(?:auth|secure|wtmp|btmp|messages|audit))re"},
};

const fixedPattern webShellPatterns[] = {
    {"web shell: code or command from request data",
     R"re((?i)(?:eval|assert|system|exec|shell_exec|passthru|popen|proc_open|create_function|pcntl_exec)\s*\(\s*(?:@?\s*(?:base64_decode|gzinflate|str_rot13|gzuncompress|stripslashes|trim|urldecode)\s*\(\s*)*@?\$(?:_(?:GET|POST|REQUEST|COOKIE|SERVER|FILES)|\{))re"},
    {"web shell: code from a decoded text",
     R"re((?i)(?:eval|assert)\s*\(\s*@?(?:base64_decode|gzinflate|gzuncompress|str_rot13|strrev|hex2bin)\s*\()re"},
    {"web shell: backtick command from request data", R"re(`\s*\$_(?:GET|POST|REQUEST|COOKIE))re"},
    {"web shell: request parameter run as a command",
     R"re((?i)getRuntime\(\)\s*\.\s*exec\s*\(\s*request\.getParameter|ProcessBuilder\s*\([^)]{0,80}request\.getParameter)re"},
    {"web shell: server script executing request data",
     R"re((?i)(?:eval|execute|executeglobal)\s*\(?\s*request(?:\.(?:item|form|querystring))?\s*[\[(])re"},
    {"web shell: well-known name",
     R"re((?i)(?:c99shell|r57shell|b374k|wso\s*shell|weevely|FilesMan|China\s*Chopper))re"},
};

// Enough for every command line worth judging, and a bound on the cost of one test.
constexpr size_t commandBytes = 20'000;

struct prefix {
  std::array<uint8_t, 16> bytes;  // the first bytes of the network; the rest are zero
  size_t bits;
};

const prefix notPublicIPv4[] = {
    {{0}, 8},          // this network
    {{10}, 8},         // private
    {{100, 64}, 10},   // shared by carrier-grade address translation
    {{127}, 8},        // loopback
    {{169, 254}, 16},  // link-local
    {{172, 16}, 12},   // private
    {{192, 168}, 16},  // private
    {{224}, 3},        // multicast, reserved and broadcast
};

const prefix notPublicIPv6[] = {
    {{0}, 128},                                               // unspecified
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128},  // loopback
    {{0xFC}, 7},                                              // unique local
    {{0xFE, 0x80}, 10},                                       // link-local
    {{0xFF}, 8},                                              // multicast
};

// An IPv4 address mapped into IPv6, ::ffff:a.b.c.d, is judged as the IPv4 address.
const prefix mappedIPv4 = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 96};

// text itself when it is valid UTF-8; otherwise a copy, kept in spare, in which every byte
// that belongs to no valid sequence is one U+FFFD. RE2 lets no character class match a
// stray byte, so without this a single junk byte inside a gap such as [^)]{0,80} would hide
// a match, and a cut at a byte limit could split a character.
std::string_view asUTF8(std::string_view text, std::string& spare) {
  size_t valid = 0;
  for (size_t n; valid < text.size() && (n = utf8Sequence(text.substr(valid))) > 0;) valid += n;
  if (valid == text.size()) return text;
  spare.assign(text.substr(0, valid));
  for (size_t i = valid; i < text.size();) {
    size_t n = utf8Sequence(text.substr(i));
    if (n == 0) {
      spare += "\xEF\xBF\xBD";
      ++i;
    } else {
      spare.append(text.substr(i, n));
      i += n;
    }
  }
  return spare;
}

using ipv4 = std::array<uint8_t, 4>;
using ipv6 = std::array<uint8_t, 16>;

// The longest text form: ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255.
constexpr size_t longestAddress = 45;

std::optional<ipv4> parseIPv4(std::string_view text) {
  ipv4 address{};
  size_t i = 0;
  for (size_t part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
    size_t start = i;
    unsigned value = 0;
    while (i < text.size() && i - start < 3 && text[i] >= '0' && text[i] <= '9')
      value = value * 10 + static_cast<unsigned>(text[i++] - '0');
    size_t digits = i - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    address[part] = static_cast<uint8_t>(value);
  }
  if (i != text.size()) return std::nullopt;
  return address;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the bytes of the colon-separated groups of text (one side of "::", or the whole
// address). Only the last group of the address, closesAddress, may be IPv4 dotted decimal.
bool appendGroups(std::string_view text, bool closesAddress, std::vector<uint8_t>& bytes) {
  if (text.empty()) return true;
  for (;;) {
    size_t colon = text.find(':');
    std::string_view group = text.substr(0, colon);
    if (colon == std::string_view::npos && closesAddress && group.find('.') != std::string_view::npos) {
      std::optional<ipv4> tail = parseIPv4(group);
      if (!tail) return false;
      bytes.insert(bytes.end(), tail->begin(), tail->end());
      return true;
    }
    if (group.empty() || group.size() > 4) return false;
    unsigned value = 0;
    for (char c : group) {
      int digit = hexValue(c);
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    if (colon == std::string_view::npos) return true;
    text.remove_prefix(colon + 1);
  }
}

std::optional<ipv6> parseIPv6(std::string_view text) {
  std::vector<uint8_t> head, tail;
  size_t gap = text.find("::");
  if (gap == std::string_view::npos) {
    if (!appendGroups(text, true, head) || head.size() != 16) return std::nullopt;
  } else {
    // "::" stands for at least one zero group; a second "::" leaves an empty group behind.
    if (!appendGroups(text.substr(0, gap), false, head) || !appendGroups(text.substr(gap + 2), true, tail) ||
        head.size() + tail.size() > 14)
      return std::nullopt;
  }
  ipv6 address{};
  std::copy(head.begin(), head.end(), address.begin());
  std::copy(tail.begin(), tail.end(), address.end() - static_cast<std::ptrdiff_t>(tail.size()));
  return address;
}

bool within(std::span<const uint8_t> address, const prefix& network) {
  for (size_t bit = 0; bit < network.bits; ++bit) {
    uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    if ((address[bit / 8] & mask) != (network.bytes[bit / 8] & mask)) return false;
  }
  return true;
}

bool publicIn(std::span<const uint8_t> address, std::span<const prefix> excluded) {
  return std::none_of(excluded.begin(), excluded.end(), [&](const prefix& p) { return within(address, p); });
}

}  // namespace

std::string badCommand(std::string_view text) {
  std::string spare;
  std::string_view judged = asUTF8(text.substr(0, commandBytes), spare);
  for (const fixedPattern& pattern : commandPatterns)
    if (pattern.found(judged)) return pattern.name;
  return {};
}

bool isWebShell(std::string_view content) {
  std::string spare;
  std::string_view judged = asUTF8(content, spare);
  return std::any_of(std::begin(webShellPatterns), std::end(webShellPatterns),
                     [&](const fixedPattern& pattern) { return pattern.found(judged); });
}

bool isWebShell(std::span<const std::byte> content) {
  return isWebShell(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

bool publicIP(std::string_view text) {
  if (text.size() > longestAddress) return false;
  if (text.find(':') == std::string_view::npos) {
    std::optional<ipv4> address = parseIPv4(text);
    return address && publicIn(*address, notPublicIPv4);
  }
  std::optional<ipv6> address = parseIPv6(text);
  if (!address) return false;
  if (within(*address, mappedIPv4)) return publicIn(std::span(*address).subspan(12), notPublicIPv4);
  return publicIn(*address, notPublicIPv6);
}
