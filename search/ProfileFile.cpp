/*
 * Loads site profiles from JSON text into a TProfileSet that starts as a copy of SiteProfiles().
 * AddFile parses the whole text with nlohmann::json and scans the same text on its own for key
 * line numbers, so that every error reads as file:line. It then reads each profile object through
 * a table of per-field readers, checks the result as a whole, and merges it by site code into a
 * copy of the set. The copy replaces the set only when every profile passes, so a refused file
 * changes nothing. AddFileAt checks a file on disk before handing its bytes to AddFile, and
 * LoadProgramProfiles applies the present-day text first and the user's file second, gathering
 * names and errors in a report.
 */
#include "search/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "search/HarvestSteps.h"

namespace vantrel {

namespace {

using nlohmann::json;

// Where each key of the file stands: the line of every top-level key, and
// per object of the "profiles" array its own line and the line of each key.
struct TKeyLines {
  // Assigned on each occurrence, so a repeated top-level key keeps the line of its last
  // occurrence.
  std::map<std::string, int> top;
  struct Object {
    int line = 1;
    // Filled with emplace, so a repeated key keeps the line of its first occurrence.
    std::map<std::string, int> keys;
  };
  // One entry per element of any array directly inside the root object. This matches "profiles"
  // only because AddFile refuses every other top-level key before these entries are used.
  std::vector<Object> profiles;
};

// A small scan of JSON text that is already known to be valid: it tracks
// strings and nesting to find the line of each key.
TKeyLines FindKeyLines(std::string_view text) {
  TKeyLines out;
  // Depth 1 is the root object, depth 2 with '[' is the profiles list, and depth 3 is an element
  // object of that list.
  std::vector<char> stack;  // '{' or '['
  int line = 1;
  std::string lastString;
  int lastStringLine = 1;
  bool elementNext = false;  // the next value starts an element of the "profiles" list
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // True only while the scan is directly inside the second-level array, not inside one of its
    // elements.
    const bool inList = stack.size() == 2 && stack[1] == '[';
    if (inList && elementNext && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ']') {
      out.profiles.push_back({line, {}});
      elementNext = false;
    }
    if (c == '\n') {
      ++line;
    } else if (c == '"') {
      // The whole string is consumed here, so braces, colons and commas inside it are not taken as
      // structure. A backslash makes the next character count as plain text, so an escaped quote
      // does not end the string. The backslash itself is dropped.
      std::string value;
      const int startLine = line;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i];
      }
      lastString = std::move(value);
      // A string's line is the line where it opens. It is used only if a ':' follows and makes the
      // string a key.
      lastStringLine = startLine;
    } else if (c == ',' && inList) {
      // Commas matter only between list elements. Commas inside objects or deeper arrays are
      // ignored.
      elementNext = true;
    } else if (c == ':') {
      // In valid JSON a ':' follows a key. At depth 1 that key is top-level, and at depth 3 under
      // the list it belongs to the latest element.
      if (stack.size() == 1) out.top[lastString] = lastStringLine;
      if (stack.size() == 3 && stack[1] == '[' && !out.profiles.empty())
        out.profiles.back().keys.emplace(lastString, lastStringLine);
    } else if (c == '{' || c == '[') {
      stack.push_back(c);
      // Opening the second-level array primes the scan so that its first element is recorded.
      if (stack.size() == 2 && c == '[') elementNext = true;
    } else if (c == '}' || c == ']') {
      // The guard keeps a stray closing bracket from popping an empty stack.
      if (!stack.empty()) stack.pop_back();
    }
  }
  return out;
}

int LineOfByte(std::string_view text, size_t byte) {
  byte = std::min(byte, text.size());
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(byte), '\n'));
}

// An error in one field, thrown while a profile object is read.
struct TFieldError {
  // The field's name as written in the file, used to look up its line. It is empty when the error
  // concerns the whole profile object.
  std::string field;
  std::string what;
};

// Returns a reference into `value`, which is valid only as long as that json value lives.
const std::string& String(const json& value, const std::string& field) {
  if (!value.is_string()) throw TFieldError{field, "must be a string"};
  return value.get_ref<const std::string&>();
}

// Only JSON true or false are accepted, so 0 and 1 are refused.
bool Bool(const json& value, const std::string& field) {
  if (!value.is_boolean()) throw TFieldError{field, "must be true or false"};
  return value.get<bool>();
}

// An empty list is accepted. One item that is not a string refuses the whole list.
std::vector<std::string> StringList(const json& value, const std::string& field) {
  if (!value.is_array()) throw TFieldError{field, "must be a list of strings"};
  std::vector<std::string> out;
  for (const json& item : value) {
    if (!item.is_string()) throw TFieldError{field, "must be a list of strings"};
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Matches the exact, case-sensitive name. On failure the message lists every accepted name; for
// kKeysForms it reads: must be one of "utf8", "local".
template <typename E>
E Choice(const json& value, const std::string& field, const std::vector<std::pair<const char*, E>>& choices) {
  std::string names;
  if (value.is_string())
    for (const auto& [name, e] : choices)
      if (value.get_ref<const std::string&>() == name) return e;
  for (const auto& [name, e] : choices) names += std::string(names.empty() ? "" : ", ") + "\"" + name + "\"";
  throw TFieldError{field, "must be one of " + names};
}

// Shared by keysInAddress and keysInCount.
const std::vector<std::pair<const char*, TKeysForm>> kKeysForms = {{"utf8", TKeysForm::Utf8},
                                                                   {"local", TKeysForm::Local}};
// Applied to each item of the redirectKinds list.
const std::vector<std::pair<const char*, TRedirectKind>> kRedirectKinds = {
    {"firstHref", TRedirectKind::FirstHref},
    {"locationHeader", TRedirectKind::LocationHeader},
    {"scriptLocation", TRedirectKind::ScriptLocation},
    {"metaRefresh", TRedirectKind::MetaRefresh}};

// The compiler's own error text is appended to the message.
TLinkPattern Pattern(const json& value, const std::string& field) {
  TLinkPattern pattern;
  std::string error;
  if (!CompileLinkPattern(String(value, field), pattern, error))
    throw TFieldError{field, "is not a valid regular expression: " + error};
  return pattern;
}

// Allows the characters of an HTTP token: ASCII letters, digits and the listed symbols. Spaces,
// colons and non-ASCII bytes are refused.
bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Header lines a profile may not set: the client writes them itself, or
// they would change how the answer is framed or whom it authenticates.
bool IsReservedHeader(const std::string& name) {
  // The name is lowered first, so "Cookie" and "COOKIE" are both refused.
  const std::string lower = LowerAscii(name);
  for (const char* reserved : {"host", "cookie", "connection", "keep-alive", "content-length", "transfer-encoding",
                               "authorization", "proxy-authorization", "proxy-connection", "te", "upgrade", "expect"})
    if (lower == reserved) return true;
  return false;
}

// The object of header names and values, User-Agent first, then the others
// in the order of their names.
std::vector<std::pair<std::string, std::string>> Headers(const json& value, const std::string& field) {
  if (!value.is_object()) throw TFieldError{field, "must be an object of header names and values"};
  // The count is checked before any name is looked at.
  if (value.size() > 32) throw TFieldError{field, "must not hold more than 32 headers"};
  std::vector<std::pair<std::string, std::string>> out;
  // Every name must be a non-empty token that is not reserved, and every value a string. The first
  // failure refuses the whole object.
  for (const auto& [name, text] : value.items()) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar))
      throw TFieldError{field, "\"" + name + "\" is not a header name"};
    if (IsReservedHeader(name)) throw TFieldError{field, "\"" + name + "\" is set by the program itself"};
    const std::string& v = String(text, field);
    // Bytes below 0x20 and DEL are refused, including CR, LF and tab, so a value cannot break out
    // of its header line.
    if (std::any_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
      throw TFieldError{field, "the value of \"" + name + "\" must not contain control characters"};
    out.emplace_back(name, v);
  }
  // Moves a User-Agent entry to the front, matching its name case-insensitively, and keeps the
  // relative order of the rest. For example, Accept then User-Agent becomes User-Agent then
  // Accept.
  std::stable_partition(out.begin(), out.end(), [](const auto& h) { return LowerAscii(h.first) == "user-agent"; });
  return out;
}

using TFieldReader = std::function<void(const json&, const std::string&, TSiteProfile&)>;

// Every field a profile file may set, by its name in the file.
const std::map<std::string, TFieldReader>& FieldReaders() {
  // The keys of this map are the only fields a profile may hold. AddFile refuses any other key
  // before a reader runs.
  static const std::map<std::string, TFieldReader> readers = {
      {"siteCode", [](const json&, const std::string&, TSiteProfile&) {}},  // read before the others
      {"name", [](const json& v, const std::string& f, TSiteProfile& p) { p.Name = String(v, f); }},
      {"scheme",
       [](const json& v, const std::string& f, TSiteProfile& p) {
         // The value is stored before it is checked. On a throw, the whole profile is discarded
         // anyway.
         p.Scheme = String(v, f);
         if (p.Scheme != "http" && p.Scheme != "https") throw TFieldError{f, "must be \"http\" or \"https\""};
       }},
      {"host", [](const json& v, const std::string& f, TSiteProfile& p) { p.Host = String(v, f); }},
      {"selector", [](const json& v, const std::string& f, TSiteProfile& p) { p.Selector = LowerAscii(String(v, f)); }},
      {"queryTemplate", [](const json& v, const std::string& f, TSiteProfile& p) { p.QueryTemplate = String(v, f); }},
      {"keysInAddress",
       [](const json& v, const std::string& f, TSiteProfile& p) { p.KeysInAddress = Choice(v, f, kKeysForms); }},
      {"percentEncodeKeys",
       [](const json& v, const std::string& f, TSiteProfile& p) { p.PercentEncodeKeys = Bool(v, f); }},
      {"pageValue",
       [](const json& v, const std::string& f, TSiteProfile& p) {
         // Uses its own choice list, spelled out here.
         p.PageValue = Choice<TPageValue>(v, f,
                                          {{"tenPerPage", TPageValue::TenPerPage},
                                           {"pageMinusOne", TPageValue::PageMinusOne},
                                           {"pageNumber", TPageValue::PageNumber}});
       }},
      {"listIsUtf8", [](const json& v, const std::string& f, TSiteProfile& p) { p.ListIsUtf8 = Bool(v, f); }},
      {"areaMarker", [](const json& v, const std::string& f, TSiteProfile& p) { p.AreaMarker = String(v, f); }},
      {"linkQuote",
       [](const json& v, const std::string& f, TSiteProfile& p) {
         // Exactly one character, either a double or a single quote, which is stored as a char.
         const std::string& q = String(v, f);
         if (q != "\"" && q != "'") throw TFieldError{f, "must be \"\\\"\" or \"'\""};
         p.LinkQuote = q[0];
       }},
      {"tolerantScan", [](const json& v, const std::string& f, TSiteProfile& p) { p.TolerantScan = Bool(v, f); }},
      {"itemStart", [](const json& v, const std::string& f, TSiteProfile& p) { p.ItemStart = String(v, f); }},
      {"itemEnd", [](const json& v, const std::string& f, TSiteProfile& p) { p.ItemEnd = String(v, f); }},
      {"linkFilter",
       [](const json& v, const std::string& f, TSiteProfile& p) {
         // Accepts only the two listed filter names.
         p.LinkFilter = Choice<TLinkFilterKind>(
             v, f, {{"skipIfContains", TLinkFilterKind::SkipIfContains}, {"keepIfContains", TLinkFilterKind::KeepIfContains}});
       }},
      {"linkFilterFragments",
       [](const json& v, const std::string& f, TSiteProfile& p) {
         // The fragments are lowered, as Selector is.
         p.LinkFilterFragments = StringList(v, f);
         for (std::string& fragment : p.LinkFilterFragments) fragment = LowerAscii(fragment);
       }},
      {"keepPattern", [](const json& v, const std::string& f, TSiteProfile& p) { p.KeepPattern = Pattern(v, f); }},
      {"skipPattern", [](const json& v, const std::string& f, TSiteProfile& p) { p.SkipPattern = Pattern(v, f); }},
      {"unescapeAmp", [](const json& v, const std::string& f, TSiteProfile& p) { p.UnescapeAmp = Bool(v, f); }},
      {"prefixBase", [](const json& v, const std::string& f, TSiteProfile& p) { p.PrefixBase = Bool(v, f); }},
      {"absoluteLinks", [](const json& v, const std::string& f, TSiteProfile& p) { p.AbsoluteLinks = Bool(v, f); }},
      {"viaRedirect", [](const json& v, const std::string& f, TSiteProfile& p) { p.ViaRedirect = Bool(v, f); }},
      {"redirectKinds",
       [](const json& v, const std::string& f, TSiteProfile& p) {
         // An empty list is refused. The clear drops any list inherited from a profile that is
         // being overridden, so the file's list replaces it instead of extending it.
         if (!v.is_array() || v.empty()) throw TFieldError{f, "must be a non-empty list"};
         p.RedirectKinds.clear();
         for (const json& item : v) p.RedirectKinds.push_back(Choice(item, f, kRedirectKinds));
       }},
      {"keysInCount",
       [](const json& v, const std::string& f, TSiteProfile& p) { p.KeysInCount = Choice(v, f, kKeysForms); }},
      {"areaEnd", [](const json& v, const std::string& f, TSiteProfile& p) { p.AreaEnd = String(v, f); }},
      {"filterResolved", [](const json& v, const std::string& f, TSiteProfile& p) { p.FilterResolved = Bool(v, f); }},
      {"requestHeaders", [](const json& v, const std::string& f, TSiteProfile& p) { p.RequestHeaders = Headers(v, f); }},
      {"blockLocation", [](const json& v, const std::string& f, TSiteProfile& p) { p.BlockLocation = Pattern(v, f); }},
      {"blockMarkers",
       [](const json& v, const std::string& f, TSiteProfile& p) {
         // Each marker must be non-empty. The whole list is refused if one is empty.
         p.BlockMarkers = StringList(v, f);
         if (std::any_of(p.BlockMarkers.begin(), p.BlockMarkers.end(), [](const std::string& m) { return m.empty(); }))
           throw TFieldError{f, "must not hold an empty marker"};
       }},
      {"desktopProxy", [](const json& v, const std::string& f, TSiteProfile& p) { p.DesktopProxy = Bool(v, f); }},
  };
  // The table is built once, on first use.
  return readers;
}

// Only ASCII letters, digits, '-' and '.' are allowed, so a port, brackets or an underscore are
// refused.
bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The checks on a whole profile once every field is read.
void CheckProfile(const TSiteProfile& p) {
  // Runs on the merged profile, so an override that leaves out name or host keeps the inherited
  // values and still passes.
  if (p.Name.empty()) throw TFieldError{"name", "must not be empty"};
  if (p.Host.empty()) throw TFieldError{"host", "must not be empty"};
  if (!std::all_of(p.Host.begin(), p.Host.end(), IsHostChar))
    throw TFieldError{"host", "must be a host name (letters, digits, \"-\" and \".\")"};
  // The template is the path part of the request and must begin with '/'.
  if (p.QueryTemplate.empty() || p.QueryTemplate.front() != '/')
    throw TFieldError{"queryTemplate", "must start with \"/\""};
  // The search runs on the lowered text, so ${Keys}, ${keys} and ${KEYS} all pass.
  if (LowerAscii(p.QueryTemplate).find("${keys}") == std::string::npos)
    throw TFieldError{"queryTemplate", "must contain ${Keys}"};
  // Control bytes are refused here as they are in header values.
  if (std::any_of(p.QueryTemplate.begin(), p.QueryTemplate.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
    throw TFieldError{"queryTemplate", "must not contain control characters"};
  // An itemEnd without an itemStart is refused. Either may be set alone only in the direction
  // itemStart without itemEnd.
  if (!p.ItemEnd.empty() && p.ItemStart.empty()) throw TFieldError{"itemEnd", "needs an itemStart"};
}

// Builds messages such as profiles.json:7: profile 2, field "host": must not be empty.
std::string Located(const std::string& fileName, int line, const std::string& text) {
  return fileName + ":" + std::to_string(line) + ": " + text;
}

}  // namespace

// Every set starts as a copy of SiteProfiles(), and files are merged on top of it.
TProfileSet::TProfileSet() : profiles_(SiteProfiles()) {}

// A linear search that returns the first profile with that code, or null.
const TSiteProfile* TProfileSet::Find(int32_t siteCode) const {
  for (const TSiteProfile& p : profiles_)
    if (p.SiteCode == siteCode) return &p;
  return nullptr;
}

// Compares decimal text, so "7" matches code 7 but "07" and "+7" do not.
const TSiteProfile* TProfileSet::FindBySiteCodeText(std::string_view code) const {
  for (const TSiteProfile& p : profiles_)
    if (std::to_string(p.SiteCode) == code) return &p;
  return nullptr;
}

// Indices below the count of SiteProfiles() are mapped through SelectSiteCode on the entry's text.
// Higher indices are taken as positions in profiles_, and an index past the end gives 0.
int32_t TProfileSet::SiteCodeForEntry(int index, const std::string& entryText) const {
  const int builtIn = static_cast<int>(SiteProfiles().size());
  if (index < builtIn) return SelectSiteCode(entryText);
  return index < static_cast<int>(profiles_.size()) ? profiles_[static_cast<size_t>(index)].SiteCode : 0;
}

bool TProfileSet::AddFile(std::string_view text, const std::string& fileName, std::string& error) {
  if (text.size() > kMaxProfileFileBytes) {
    // Integer division, so the limit is shown in whole MiB.
    error = Located(fileName, 1, "larger than " + std::to_string(kMaxProfileFileBytes / (1024 * 1024)) + " MiB");
    return false;
  }
  json document;
  try {
    // The whole text is parsed first. A syntax error refuses the file before any profile is read.
    document = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    // nlohmann's message starts "[json.exception…] parse error at line L,
    // column C: "; the line goes in front as in every other message.
    std::string what = e.what();
    // Keeps only the text after the first ": ".
    const size_t reason = what.find(": ");
    if (reason != std::string::npos) what.erase(0, reason + 2);
    // e.byte − 1 is used as the offset of the error, and 0 stays 0, so the line is that of the
    // offending byte.
    error = Located(fileName, LineOfByte(text, e.byte == 0 ? 0 : e.byte - 1), "not valid JSON: " + what);
    return false;
  } catch (const json::exception& e) {
    // A number too large for any type ("[json.exception.out_of_range.406]
    // number overflow parsing '1e999'"): the line is the literal's.
    std::string what = e.what();
    // Removes the "[json.exception…] " prefix from the message.
    const size_t reason = what.find("] ");
    if (reason != std::string::npos) what.erase(0, reason + 2);
    const size_t open = what.find('\''), close = what.rfind('\'');
    // If the message holds text in single quotes, its first occurrence in the input gives the
    // line; "number overflow parsing '1e999'" points to where 1e999 appears. With no quotes or
    // only one quote, open is not below close, and the line falls back to 1.
    const size_t at = open < close ? text.find(what.substr(open + 1, close - open - 1)) : std::string_view::npos;
    error = Located(fileName, LineOfByte(text, at == std::string_view::npos ? 0 : at), "not valid JSON: " + what);
    return false;
  }
  // The scan runs only after a successful parse, because FindKeyLines relies on the text being
  // valid JSON.
  const TKeyLines lines = FindKeyLines(text);
  if (!document.is_object()) {
    error = Located(fileName, 1, "must hold one object with the list \"profiles\"");
    return false;
  }
  // The first key other than "profiles" refuses the file, reported at that key's line.
  for (const auto& [key, value] : document.items())
    if (key != "profiles") {
      error = Located(fileName, lines.top.count(key) ? lines.top.at(key) : 1, "unknown field \"" + key + "\"");
      return false;
    }
  // An empty "profiles" list is accepted and leaves the set as it was.
  if (!document.contains("profiles") || !document["profiles"].is_array()) {
    error = Located(fileName, lines.top.count("profiles") ? lines.top.at("profiles") : 1,
                    "field \"profiles\": must be a list of profiles");
    return false;
  }

  // All work is done on a copy. Every error path returns before profiles_ is assigned, so a
  // failing file leaves the set unchanged.
  std::vector<TSiteProfile> result = profiles_;
  // Where each site code stands in `result`, and the codes this file named:
  // each profile is found in constant time, so loading stays linear.
  std::unordered_map<int32_t, size_t> index;
  for (size_t i = 0; i < result.size(); ++i) index.emplace(result[i].SiteCode, i);
  // Codes named earlier in this file. Repeating a code within one file is refused, while
  // overriding a code from SiteProfiles() or an earlier file is allowed.
  std::unordered_set<int32_t> seen;
  const json& list = document["profiles"];
  for (size_t i = 0; i < list.size(); ++i) {
    const json& object = list[i];
    const TKeyLines::Object where = i < lines.profiles.size() ? lines.profiles[i] : TKeyLines::Object{};
    // Reports a field at its key's line if present, or else at the object's opening line. A
    // missing field is reported at the object's opening line.
    auto lineOf = [&](const std::string& field) {
      auto it = where.keys.find(field);
      return it == where.keys.end() ? where.line : it->second;
    };
    // Profiles are numbered from 1 in messages.
    const std::string which = "profile " + std::to_string(i + 1);
    try {
      if (!object.is_object()) throw TFieldError{"", "must be an object"};
      if (!object.contains("siteCode")) throw TFieldError{"siteCode", "is missing"};
      const json& code = object["siteCode"];
      // Only JSON integers from 1 to 2147483647 are accepted, so 2.0 or 0 are refused and the
      // int32_t cast below is lossless.
      if (!code.is_number_integer() || code.get<int64_t>() < 1 || code.get<int64_t>() > 2147483647)
        throw TFieldError{"siteCode", "must be a whole number from 1 to 2147483647"};
      const auto siteCode = static_cast<int32_t>(code.get<int64_t>());
      if (!seen.insert(siteCode).second) throw TFieldError{"siteCode", "is used by an earlier profile of this file"};

      // Unknown keys are found before any reader runs, so they are reported ahead of errors in
      // known fields.
      for (const auto& [key, value] : object.items())
        if (!FieldReaders().count(key)) throw TFieldError{key, "is not a field of a profile"};
      const auto existing = index.find(siteCode);
      TSiteProfile profile;
      // A known code starts from its current version, and only the fields given here change. A new
      // code must name name, host and queryTemplate, and its other fields keep the TSiteProfile
      // defaults.
      if (existing != index.end()) {
        profile = result[existing->second];
      } else {
        for (const char* required : {"name", "host", "queryTemplate"})
          if (!object.contains(required)) throw TFieldError{required, "is missing"};
        profile.SiteCode = siteCode;
      }
      // Readers run in the parsed object's key order. The siteCode reader does nothing because the
      // code is already set.
      for (const auto& [key, value] : object.items()) FieldReaders().at(key)(value, key, profile);
      // Checks the merged profile, so inherited fields count toward the checks.
      CheckProfile(profile);
      // Origin records the last file that set or changed this profile.
      profile.Origin = fileName;
      // An override keeps its position in the list, and a new code is appended after all existing
      // profiles.
      if (existing != index.end()) {
        result[existing->second] = std::move(profile);
      } else {
        index.emplace(siteCode, result.size());
        result.push_back(std::move(profile));
      }
    } catch (const TFieldError& e) {
      const std::string field = e.field.empty() ? "" : ", field \"" + e.field + "\"";
      // A field error is located at that field's line. An error about the object itself uses the
      // object's opening line.
      error = Located(fileName, e.field.empty() ? where.line : lineOf(e.field), which + field + ": " + e.what);
      return false;
    } catch (const json::exception& e) {
      // Not expected once the checks above have passed; the file is still
      // refused whole rather than half read.
      error = Located(fileName, where.line, which + ": " + e.what());
      return false;
    }
  }
  // The merged copy is committed only after every profile has passed.
  profiles_ = std::move(result);
  return true;
}

bool TProfileSet::AddFileAt(const std::string& path, std::string& error) {
  // Opened without following a link and without waiting (a FIFO in its
  // place never blocks), then checked on the open file itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  // Any open failure gives this message, including a symbolic link at the path, which O_NOFOLLOW
  // refuses.
  if (fd < 0) {
    error = path + ": cannot be read";
    return false;
  }
  struct stat info {};
  // The checks run on the open descriptor, so the file checked is the one read. It must be a
  // regular file, owned by the effective user, and not writable by group or others.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    ::close(fd);
    error = path +
            ": not used: it is not a regular file that belongs to you and only you can change "
            "(chmod go-w, or remove it)";
    return false;
  }
  if (info.st_size > static_cast<off_t>(kMaxProfileFileBytes)) {
    ::close(fd);
    error = path + ":1: larger than " + std::to_string(kMaxProfileFileBytes / (1024 * 1024)) + " MiB";
    return false;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = path + ": cannot be read";
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    // Reading stops once the limit is passed, and AddFile's own size check then refuses the bytes.
    if (bytes.size() > kMaxProfileFileBytes) break;  // grew while being read: refused below
  }
  ::close(fd);
  // The full path is used as the file name, so messages show where the file lies.
  return AddFile(bytes, path, error);
}

// Takes absolute paths only. Each prefix is created in turn with owner-only permissions; for
// "/a/b" that is mkdir "/a" and then "/a/b". Parts that already exist are left as they are.
bool MakePrivateFolder(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return false;
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    // EEXIST is accepted for any kind of entry. The final stat confirms that the last part really
    // is a directory.
    if (::mkdir(part.c_str(), S_IRWXU) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string UserConfigFolder() {
  // XDG_CONFIG_HOME counts only when it is an absolute path. Otherwise HOME/.config is used, and
  // an unset HOME gives "/.config".
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/vantrel-search";
}

std::string UserProfileFilePath() { return UserConfigFolder() + "/profiles.json"; }

// Errors do not stop loading. Each refused file leaves the set as it was before that file.
TProfileSet LoadProgramProfiles(TProfileLoadReport& report) {
  TProfileSet set;
  // Records the name on success or the message on failure. Only one of the two lists grows per
  // file.
  auto add = [&](bool ok, const std::string& name, const std::string& error) {
    if (ok) report.loaded.push_back(name);
    else report.errors.push_back(error);
  };
  std::string error;
  // The present-day text goes first, so the user's file can override its profiles by site code.
  add(set.AddFile(PresentDayProfilesText(), kPresentDayProfilesName, error), kPresentDayProfilesName, error);
  const std::string user = UserProfileFilePath();
  struct stat info {};
  // The user's file is tried only if something exists at the path, even a dangling link, which
  // AddFileAt then refuses. A missing file is not reported.
  if (::lstat(user.c_str(), &info) == 0) add(set.AddFileAt(user, error), user, error);
  return set;
}

}  // namespace vantrel
