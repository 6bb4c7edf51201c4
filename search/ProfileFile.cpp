#include "search/ProfileFile.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "search/HarvestSteps.h"

namespace vantrel {

namespace {

using nlohmann::json;

// Where each key of the file stands: the line of every top-level key, and
// per object of the "profiles" array its own line and the line of each key.
struct TKeyLines {
  std::map<std::string, int> top;
  struct Object {
    int line = 1;
    std::map<std::string, int> keys;
  };
  std::vector<Object> profiles;
};

// A small scan of JSON text that is already known to be valid: it tracks
// strings and nesting to find the line of each key.
TKeyLines FindKeyLines(std::string_view text) {
  TKeyLines out;
  std::vector<char> stack;  // '{' or '['
  int line = 1;
  std::string lastString;
  int lastStringLine = 1;
  bool elementNext = false;  // the next value starts an element of the "profiles" list
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool inList = stack.size() == 2 && stack[1] == '[';
    if (inList && elementNext && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ']') {
      out.profiles.push_back({line, {}});
      elementNext = false;
    }
    if (c == '\n') {
      ++line;
    } else if (c == '"') {
      std::string value;
      const int startLine = line;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i];
      }
      lastString = std::move(value);
      lastStringLine = startLine;
    } else if (c == ',' && inList) {
      elementNext = true;
    } else if (c == ':') {
      if (stack.size() == 1) out.top[lastString] = lastStringLine;
      if (stack.size() == 3 && stack[1] == '[' && !out.profiles.empty())
        out.profiles.back().keys.emplace(lastString, lastStringLine);
    } else if (c == '{' || c == '[') {
      stack.push_back(c);
      if (stack.size() == 2 && c == '[') elementNext = true;
    } else if (c == '}' || c == ']') {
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
  std::string field;
  std::string what;
};

const std::string& String(const json& value, const std::string& field) {
  if (!value.is_string()) throw TFieldError{field, "must be a string"};
  return value.get_ref<const std::string&>();
}

bool Bool(const json& value, const std::string& field) {
  if (!value.is_boolean()) throw TFieldError{field, "must be true or false"};
  return value.get<bool>();
}

std::vector<std::string> StringList(const json& value, const std::string& field) {
  if (!value.is_array()) throw TFieldError{field, "must be a list of strings"};
  std::vector<std::string> out;
  for (const json& item : value) {
    if (!item.is_string()) throw TFieldError{field, "must be a list of strings"};
    out.push_back(item.get<std::string>());
  }
  return out;
}

template <typename E>
E Choice(const json& value, const std::string& field, const std::vector<std::pair<const char*, E>>& choices) {
  std::string names;
  if (value.is_string())
    for (const auto& [name, e] : choices)
      if (value.get_ref<const std::string&>() == name) return e;
  for (const auto& [name, e] : choices) names += std::string(names.empty() ? "" : ", ") + "\"" + name + "\"";
  throw TFieldError{field, "must be one of " + names};
}

const std::vector<std::pair<const char*, TKeysForm>> kKeysForms = {{"utf8", TKeysForm::Utf8},
                                                                    {"local", TKeysForm::Local}};
const std::vector<std::pair<const char*, TRedirectKind>> kRedirectKinds = {
    {"firstHref", TRedirectKind::FirstHref},
    {"locationHeader", TRedirectKind::LocationHeader},
    {"scriptLocation", TRedirectKind::ScriptLocation},
    {"metaRefresh", TRedirectKind::MetaRefresh}};

TLinkPattern Pattern(const json& value, const std::string& field) {
  TLinkPattern pattern;
  std::string error;
  if (!CompileLinkPattern(String(value, field), pattern, error))
    throw TFieldError{field, "is not a valid regular expression: " + error};
  return pattern;
}

using TFieldReader = std::function<void(const json&, const std::string&, TSiteProfile&)>;

// Every field a profile file may set, by its name in the file.
const std::map<std::string, TFieldReader>& FieldReaders() {
  static const std::map<std::string, TFieldReader> readers = {
      {"siteCode", [](const json&, const std::string&, TSiteProfile&) {}},  // read before the others
      {"name", [](const json& v, const std::string& f, TSiteProfile& p) { p.Name = String(v, f); }},
      {"scheme",
       [](const json& v, const std::string& f, TSiteProfile& p) {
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
         p.PageValue = Choice<TPageValue>(v, f,
                                          {{"tenPerPage", TPageValue::TenPerPage},
                                           {"pageMinusOne", TPageValue::PageMinusOne},
                                           {"pageNumber", TPageValue::PageNumber}});
       }},
      {"listIsUtf8", [](const json& v, const std::string& f, TSiteProfile& p) { p.ListIsUtf8 = Bool(v, f); }},
      {"areaMarker", [](const json& v, const std::string& f, TSiteProfile& p) { p.AreaMarker = String(v, f); }},
      {"linkQuote",
       [](const json& v, const std::string& f, TSiteProfile& p) {
         const std::string& q = String(v, f);
         if (q != "\"" && q != "'") throw TFieldError{f, "must be \"\\\"\" or \"'\""};
         p.LinkQuote = q[0];
       }},
      {"tolerantScan", [](const json& v, const std::string& f, TSiteProfile& p) { p.TolerantScan = Bool(v, f); }},
      {"itemStart", [](const json& v, const std::string& f, TSiteProfile& p) { p.ItemStart = String(v, f); }},
      {"itemEnd", [](const json& v, const std::string& f, TSiteProfile& p) { p.ItemEnd = String(v, f); }},
      {"linkFilter",
       [](const json& v, const std::string& f, TSiteProfile& p) {
         p.LinkFilter = Choice<TLinkFilterKind>(
             v, f, {{"skipIfContains", TLinkFilterKind::SkipIfContains}, {"keepIfContains", TLinkFilterKind::KeepIfContains}});
       }},
      {"linkFilterFragments",
       [](const json& v, const std::string& f, TSiteProfile& p) {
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
         if (!v.is_array() || v.empty()) throw TFieldError{f, "must be a non-empty list"};
         p.RedirectKinds.clear();
         for (const json& item : v) p.RedirectKinds.push_back(Choice(item, f, kRedirectKinds));
       }},
      {"keysInCount",
       [](const json& v, const std::string& f, TSiteProfile& p) { p.KeysInCount = Choice(v, f, kKeysForms); }},
  };
  return readers;
}

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The checks on a whole profile once every field is read.
void CheckProfile(const TSiteProfile& p) {
  if (p.Name.empty()) throw TFieldError{"name", "must not be empty"};
  if (p.Host.empty()) throw TFieldError{"host", "must not be empty"};
  if (!std::all_of(p.Host.begin(), p.Host.end(), IsHostChar))
    throw TFieldError{"host", "must be a host name (letters, digits, \"-\" and \".\")"};
  if (p.QueryTemplate.empty() || p.QueryTemplate.front() != '/')
    throw TFieldError{"queryTemplate", "must start with \"/\""};
  if (LowerAscii(p.QueryTemplate).find("${keys}") == std::string::npos)
    throw TFieldError{"queryTemplate", "must contain ${Keys}"};
  if (std::any_of(p.QueryTemplate.begin(), p.QueryTemplate.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
    throw TFieldError{"queryTemplate", "must not contain control characters"};
  if (!p.ItemEnd.empty() && p.ItemStart.empty()) throw TFieldError{"itemEnd", "needs an itemStart"};
}

std::string Located(const std::string& fileName, int line, const std::string& text) {
  return fileName + ":" + std::to_string(line) + ": " + text;
}

}  // namespace

TProfileSet::TProfileSet() : profiles_(SiteProfiles()) {}

const TSiteProfile* TProfileSet::Find(int32_t siteCode) const {
  for (const TSiteProfile& p : profiles_)
    if (p.SiteCode == siteCode) return &p;
  return nullptr;
}

const TSiteProfile* TProfileSet::FindBySiteCodeText(std::string_view code) const {
  for (const TSiteProfile& p : profiles_)
    if (std::to_string(p.SiteCode) == code) return &p;
  return nullptr;
}

int32_t TProfileSet::SiteCodeForEntry(int index, const std::string& entryText) const {
  const int builtIn = static_cast<int>(SiteProfiles().size());
  if (index < builtIn) return SelectSiteCode(entryText);
  return index < static_cast<int>(profiles_.size()) ? profiles_[static_cast<size_t>(index)].SiteCode : 0;
}

bool TProfileSet::AddFile(std::string_view text, const std::string& fileName, std::string& error) {
  json document;
  try {
    document = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    // nlohmann's message starts "[json.exception…] parse error at line L,
    // column C: "; the line goes in front as in every other message.
    std::string what = e.what();
    const size_t reason = what.find(": ");
    if (reason != std::string::npos) what.erase(0, reason + 2);
    error = Located(fileName, LineOfByte(text, e.byte == 0 ? 0 : e.byte - 1), "not valid JSON: " + what);
    return false;
  } catch (const json::exception& e) {
    // A number too large for any type ("[json.exception.out_of_range.406]
    // number overflow parsing '1e999'"): the line is the literal's.
    std::string what = e.what();
    const size_t reason = what.find("] ");
    if (reason != std::string::npos) what.erase(0, reason + 2);
    const size_t open = what.find('\''), close = what.rfind('\'');
    const size_t at = open < close ? text.find(what.substr(open + 1, close - open - 1)) : std::string_view::npos;
    error = Located(fileName, LineOfByte(text, at == std::string_view::npos ? 0 : at), "not valid JSON: " + what);
    return false;
  }
  const TKeyLines lines = FindKeyLines(text);
  if (!document.is_object()) {
    error = Located(fileName, 1, "must hold one object with the list \"profiles\"");
    return false;
  }
  for (const auto& [key, value] : document.items())
    if (key != "profiles") {
      error = Located(fileName, lines.top.count(key) ? lines.top.at(key) : 1, "unknown field \"" + key + "\"");
      return false;
    }
  if (!document.contains("profiles") || !document["profiles"].is_array()) {
    error = Located(fileName, lines.top.count("profiles") ? lines.top.at("profiles") : 1,
                    "field \"profiles\": must be a list of profiles");
    return false;
  }

  std::vector<TSiteProfile> result = profiles_;
  std::vector<int32_t> seen;
  const json& list = document["profiles"];
  for (size_t i = 0; i < list.size(); ++i) {
    const json& object = list[i];
    const TKeyLines::Object where = i < lines.profiles.size() ? lines.profiles[i] : TKeyLines::Object{};
    auto lineOf = [&](const std::string& field) {
      auto it = where.keys.find(field);
      return it == where.keys.end() ? where.line : it->second;
    };
    const std::string which = "profile " + std::to_string(i + 1);
    try {
      if (!object.is_object()) throw TFieldError{"", "must be an object"};
      if (!object.contains("siteCode")) throw TFieldError{"siteCode", "is missing"};
      const json& code = object["siteCode"];
      if (!code.is_number_integer() || code.get<int64_t>() < 1 || code.get<int64_t>() > 2147483647)
        throw TFieldError{"siteCode", "must be a whole number from 1 to 2147483647"};
      const auto siteCode = static_cast<int32_t>(code.get<int64_t>());
      if (std::find(seen.begin(), seen.end(), siteCode) != seen.end())
        throw TFieldError{"siteCode", "is used by an earlier profile of this file"};
      seen.push_back(siteCode);

      for (const auto& [key, value] : object.items())
        if (!FieldReaders().count(key)) throw TFieldError{key, "is not a field of a profile"};
      auto existing = std::find_if(result.begin(), result.end(), [&](const TSiteProfile& p) { return p.SiteCode == siteCode; });
      TSiteProfile profile;
      if (existing != result.end()) {
        profile = *existing;
      } else {
        for (const char* required : {"name", "host", "queryTemplate"})
          if (!object.contains(required)) throw TFieldError{required, "is missing"};
        profile.SiteCode = siteCode;
      }
      for (const auto& [key, value] : object.items()) FieldReaders().at(key)(value, key, profile);
      CheckProfile(profile);
      profile.Origin = fileName;
      if (existing != result.end())
        *existing = std::move(profile);
      else
        result.push_back(std::move(profile));
    } catch (const TFieldError& e) {
      const std::string field = e.field.empty() ? "" : ", field \"" + e.field + "\"";
      error = Located(fileName, e.field.empty() ? where.line : lineOf(e.field), which + field + ": " + e.what);
      return false;
    } catch (const json::exception& e) {
      // Not expected once the checks above have passed; the file is still
      // refused whole rather than half read.
      error = Located(fileName, where.line, which + ": " + e.what());
      return false;
    }
  }
  profiles_ = std::move(result);
  return true;
}

bool TProfileSet::AddFileAt(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    error = path + ": cannot be read";
    return false;
  }
  return AddFile(bytes.str(), path, error);
}

std::string UserProfileFilePath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/vantrel-search/profiles.json";
}

TProfileSet LoadProgramProfiles(TProfileLoadReport& report) {
  TProfileSet set;
  auto add = [&](bool ok, const std::string& name, const std::string& error) {
    if (ok)
      report.loaded.push_back(name);
    else
      report.errors.push_back(error);
  };
  std::string error;
  add(set.AddFile(PresentDayProfilesText(), kPresentDayProfilesName, error), kPresentDayProfilesName, error);
  const std::string user = UserProfileFilePath();
  if (std::ifstream(user)) add(set.AddFileAt(user, error), user, error);
  return set;
}

}  // namespace vantrel
