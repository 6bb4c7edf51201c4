#include "cli/HarvestCommand.h"

#include <QString>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>

#include "base/ResultRows.h"
#include "base/Text.h"
#include "project/ProjectFile.h"
#include "project/ResultListFile.h"
#include "search/CodePage.h"
#include "search/HarvestSteps.h"
#include "search/ProfileFile.h"
#include "search/SiteProfile.h"
#include "search/THttpSearchThread.h"

namespace vantrel {

namespace {

constexpr const char* kUsage =
    "usage: vantrel-harvest --site CODE[,CODE...] --keys TEXT [--start N] [--freq N] [--last N]\n"
    "                       [--interval MS] [--connections N] [--keep-connections] [--keys-file FILE|-]\n"
    "                       [--project FILE] [--format list|csv] [--out FILE] [--proxy URL]\n"
    "       vantrel-harvest --list-sites\n"
    "       vantrel-harvest --help\n"
    "exit status: 0 done, 1 stopped, 2 error in the arguments or files,\n"
    "             3 the service asked for a verification (the rows found so far are written)\n";

// The largest keyword file read (a keyword per line).
constexpr size_t kMaxKeysFileBytes = 1024 * 1024;

struct TCommand {
  TProfileSet profiles;
  std::vector<int32_t> sites;
  std::string keys;  // UTF-8
  std::string keysFile;
  int32_t start = 1, freq = 3, last = 50, interval = 1;
  THarvestSettings settings;
  bool csv = false;
  std::string outFile;
};

struct TUsageError {
  std::string text;
};

int32_t Number(const std::string& name, const std::string& text) {
  std::optional<int32_t> value = ParseInt32(text);
  if (!value) throw TUsageError{name + ": not a whole number: " + text};
  return *value;
}

std::vector<int32_t> Sites(const TProfileSet& profiles, const std::string& text) {
  std::vector<int32_t> out;
  std::stringstream list(text);
  for (std::string code; std::getline(list, code, ',');) {
    const int32_t value = Number("--site", code);
    if (!profiles.Find(value))
      throw TUsageError{"--site: no service has the code " + code + " (--list-sites shows the codes)"};
    out.push_back(value);
  }
  if (out.empty()) throw TUsageError{"--site: no service given"};
  return out;
}

// Settings of a project file; options given on the command line override
// them, so the file is read first.
// The service a project selects: by its site code when the file stores
// one, else by its address-list index (older files).
std::vector<int32_t> ProjectSites(const TProfileSet& profiles, const TProjectFields& fields) {
  if (!fields.SiteCode.isEmpty()) {
    const std::optional<int32_t> code = ParseInt32(fields.SiteCode.toStdString());
    if (code && profiles.Find(*code)) return {*code};
    throw TUsageError{"the project's service (site code " + fields.SiteCode.toStdString() + ") is not known here"};
  }
  const auto& list = profiles.Profiles();
  if (fields.SearchUrl >= 0 && fields.SearchUrl < static_cast<int>(list.size()))
    return {list[static_cast<size_t>(fields.SearchUrl)].SiteCode};
  return {};
}

void ApplyProject(const std::string& fileName, TCommand& c) {
  TProjectFields fields;
  TProjectReadNotes notes;
  LoadProjectFile(QString::fromStdString(fileName), fields, TPasswordVault(), notes);
  c.sites = ProjectSites(c.profiles, fields);
  c.keys = fields.SearchKeys.toStdString();
  auto number = [](const QString& text, const char* name, int32_t fallback) {
    return text.isEmpty() ? fallback : Number(name, text.toStdString());
  };
  c.start = number(fields.StartPage, "start page", 1);
  c.freq = number(fields.KeysCount, "keyword count", 3);
  c.interval = number(fields.SearchInterval, "interval", 1);
  c.last = number(fields.SearchPageCount, "last page", 50);
  c.settings.Connections = number(fields.Connections, "connections", 1);
  c.settings.KeepConnections = fields.KeepConnections == QStringLiteral("1");
}

TCommand Parse(const std::vector<std::string>& args, TProfileSet profiles) {
  TCommand c;
  c.profiles = std::move(profiles);
  // The project file comes first wherever it is named.
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--project") ApplyProject(args[i + 1], c);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--keep-connections") {
      c.settings.KeepConnections = true;
      continue;
    }
    if (i + 1 >= args.size()) throw TUsageError{a.rfind("--", 0) == 0 ? a + ": value missing" : "unknown argument: " + a};
    const std::string& v = args[++i];
    if (a == "--site") c.sites = Sites(c.profiles, v);
    else if (a == "--proxy") {
      std::string error;
      if (!ParseProxyAddress(v, c.settings.Proxy, error)) throw TUsageError{"--proxy: " + error};
    }
    else if (a == "--keys") c.keys = v;
    else if (a == "--keys-file") c.keysFile = v;
    else if (a == "--start") c.start = Number(a, v);
    else if (a == "--freq") c.freq = Number(a, v);
    else if (a == "--last") c.last = Number(a, v);
    else if (a == "--interval") c.interval = Number(a, v);
    else if (a == "--connections") c.settings.Connections = Number(a, v);
    else if (a == "--project") continue;
    else if (a == "--out") c.outFile = v;
    else if (a == "--format") {
      if (v != "list" && v != "csv") throw TUsageError{"--format: list or csv"};
      c.csv = v == "csv";
    } else {
      throw TUsageError{"unknown argument: " + a};
    }
  }
  if (c.settings.Connections < 1 || c.settings.Connections > 16) throw TUsageError{"--connections: 1 to 16"};
  // The values the window refuses are refused here too.
  if (const char* bad = BadSearchValue(c.start, c.freq, c.interval, c.last)) {
    const std::string name = bad;
    if (name == "start") throw TUsageError{"--start: 1 or more"};
    if (name == "count") throw TUsageError{"--freq: 0 or more"};
    if (name == "interval") throw TUsageError{"--interval: 0 to " + std::to_string(kMaxSearchIntervalMs) + " ms"};
    throw TUsageError{"--last: 1 or more"};
  }
  if (c.sites.empty()) throw TUsageError{"--site is missing"};
  if (c.keys.empty() && c.keysFile.empty()) throw TUsageError{"--keys or --keys-file is missing"};
  return c;
}

// One keyword per line of a UTF-8 file ("-": standard input), as typed;
// empty lines are passed over. A file beyond the bound is refused before
// more of it is read.
std::vector<std::string> KeywordsOf(const std::string& fileName, std::istream& standardInput) {
  std::ifstream file;
  if (fileName != "-") {
    file.open(fileName, std::ios::binary);
    if (!file) throw TUsageError{fileName + ": cannot be read"};
  }
  std::istream& in = fileName == "-" ? standardInput : file;
  std::string text(kMaxKeysFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxKeysFileBytes)
    throw TUsageError{fileName + ": larger than " + std::to_string(kMaxKeysFileBytes / 1024) + " KiB"};
  if (in.bad()) throw TUsageError{fileName + ": cannot be read"};
  std::vector<std::string> keys;
  ForEachLine(text, [&](std::string_view line) {
    if (!line.empty()) keys.emplace_back(line);
  });
  if (keys.empty()) throw TUsageError{fileName + ": no keyword"};
  return keys;
}

std::string CsvField(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return out + "\"";
}

std::string ServiceName(const TProfileSet& profiles, int32_t code) {
  const TSiteProfile* p = profiles.Find(code);
  return p ? p->Name : std::string();
}

std::string Progress(const TSearchCounts& c) {
  return "pages " + std::to_string(c.pagesDone) + "/" + std::to_string(c.pagesPlanned) + ", links " +
         std::to_string(c.linksChecked) + ", found " + std::to_string(c.found);
}

std::string Summary(const TSearchCounts& c) {
  return "pages searched " + std::to_string(c.pagesDone) + ", links checked " + std::to_string(c.linksChecked) +
         ", pages found " + std::to_string(c.found) + ", requests failed " + std::to_string(c.failed) +
         ", duplicates " + std::to_string(c.duplicates);
}

}  // namespace

int RunHarvestCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const THarvestInterrupts& interrupts, const THttpClientOptions& http, std::istream& in) {
  for (const std::string& a : args)
    if (a == "--help") {
      out << kUsage;
      return 0;
    }
  // One profile set for the whole command, as the window loads it.
  TProfileLoadReport report;
  TProfileSet profiles = LoadProgramProfiles(report);
  for (const std::string& e : report.errors) err << "vantrel-harvest: profile file refused: " << e << "\n";
  if (args.size() == 1 && args[0] == "--list-sites") {
    for (const TSiteProfile& p : profiles.Profiles()) out << p.SiteCode << '\t' << AddressListEntry(p) << '\n';
    return 0;
  }
  TCommand c;
  TSearchBatch batch;
  std::ofstream outFile;
  try {
    c = Parse(args, std::move(profiles));
    if (!c.keysFile.empty()) batch.KeywordsUtf8 = KeywordsOf(c.keysFile, in);
    else if (c.sites.size() > 1) batch.KeywordsUtf8 = {c.keys};
    for (const std::string& k : batch.KeywordsUtf8) batch.Keywords.push_back(UnicodeUtf8ToLocal(k));
    if (!batch.Keywords.empty()) {
      batch.SiteCodes = c.sites;
      for (int32_t code : c.sites) batch.Profiles.push_back(*c.profiles.Find(code));
    }
    if (!c.outFile.empty()) {
      outFile.open(c.outFile, std::ios::binary | std::ios::trunc);
      if (!outFile) throw TUsageError{c.outFile + ": cannot be written"};
    }
  } catch (const TUsageError& e) {
    err << "vantrel-harvest: " << e.text << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    err << "vantrel-harvest: " << e.what() << "\n";
    return 2;
  }
  std::ostream& results = c.outFile.empty() ? out : outFile;

  auto channel = std::make_shared<TNoticeChannel>();
  TSearchTestHooks hooks;
  hooks.http = http;
  c.settings.KeysUtf8 = c.keys;
  THttpSearchThread::Start(channel, c.sites.front(), c.start, c.freq, c.interval, c.last,
                           UnicodeUtf8ToLocal(c.keys), c.settings, std::move(batch), hooks,
                           *c.profiles.Find(c.sites.front()));
  int seen = 0;
  for (;;) {
    const int presses = interrupts.count.load();
    if (presses > seen) {
      seen = presses;
      channel->SearchStopped.store(true);
      if (presses >= 2) channel->Abandoned.store(true);
      err << (presses >= 2 ? "cancelling\n" : "stopping (Ctrl+C again to cancel)\n") << std::flush;
    }
    for (TSearchNotice& n : channel->TakeAll()) {
      switch (n.kind) {
        case TSearchNotice::Kind::Result: {
          if (c.csv) {
            results << n.number << "," << CsvField(LocalToUtf8(n.keyword.empty() ? UnicodeUtf8ToLocal(c.keys) : n.keyword))
                    << "," << CsvField(ServiceName(c.profiles, n.siteCode ? n.siteCode : c.sites.front())) << ","
                    << CsvField(LocalToUtf8(n.text)) << "\r\n";
          } else {
            TResultRows rows(1);
            rows.SetCell(0, kAddressColumn, n.text);
            size_t lines = 0;
            results << ResultListText(rows, lines);
          }
          results.flush();
          break;
        }
        case TSearchNotice::Kind::Status:
          if (n.blockedPage.empty()) err << Progress(n.counts) << "\n" << std::flush;
          break;
        case TSearchNotice::Kind::Finished:
          if (!n.blockedPage.empty()) {
            err << "vantrel-harvest: the service asked for a verification (服务要求验证) instead of the page "
                << n.blockedPage << "\n"
                << "  verification page: " << n.verifyAddress << "\n"
                << "  clear it in a browser with the same address (and proxy), then continue\n";
            if (!c.keysFile.empty() || c.sites.size() > 1)
              err << "  the batch goes on from keyword " << n.resumeKeyword + 1 << ", service " << n.resumeSite + 1
                  << ", page " << n.resumePage << "\n";
          }
          err << (!n.blockedPage.empty() ? "paused: " : n.stopped ? "stopped: " : "done: ") << Summary(n.counts)
              << "\n" << std::flush;
          if (!results) {
            err << "vantrel-harvest: the results could not be written\n";
            return 2;
          }
          if (!n.blockedPage.empty()) return kHarvestBlocked;
          return n.stopped ? 1 : 0;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace vantrel
