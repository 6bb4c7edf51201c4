#include "cli/HarvestCommand.h"

#include <QString>
#include <chrono>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>

#include "base/ResultRows.h"
#include "base/Text.h"
#include "search/SearchDefaults.h"
#include "project/ProjectFile.h"
#include "project/ResultListFile.h"
#include "search/CodePage.h"
#include "search/SiteProfile.h"
#include "search/THttpSearchThread.h"

namespace vantrel {

namespace {

constexpr const char* kUsage =
    "usage: vantrel-harvest --site CODE[,CODE...] --keys TEXT [--start N] [--freq N] [--last N]\n"
    "                       [--interval MS] [--connections N] [--keep-connections] [--keys-file FILE]\n"
    "                       [--project FILE] [--format list|csv] [--out FILE]\n"
    "       vantrel-harvest --help\n";

struct TCommand {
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

std::vector<int32_t> Sites(const std::string& text) {
  std::vector<int32_t> out;
  std::stringstream list(text);
  for (std::string code; std::getline(list, code, ',');) {
    const int32_t value = Number("--site", code);
    if (!FindProfile(value)) throw TUsageError{"--site: no service has the code " + code};
    out.push_back(value);
  }
  if (out.empty()) throw TUsageError{"--site: no service given"};
  return out;
}

// Settings of a project file; options given on the command line override
// them, so the file is read first.
void ApplyProject(const std::string& fileName, TCommand& c) {
  TProjectFields fields;
  TProjectReadNotes notes;
  LoadProjectFile(QString::fromStdString(fileName), fields, TPasswordVault(), notes);
  const auto& profiles = SiteProfiles();
  if (fields.SearchUrl >= 0 && fields.SearchUrl < static_cast<int>(profiles.size()))
    c.sites = {profiles[static_cast<size_t>(fields.SearchUrl)].SiteCode};
  c.keys = fields.SearchKeys.toStdString();
  auto number = [](const QString& text, const char* name, int32_t fallback) {
    return text.isEmpty() ? fallback : Number(name, text.toStdString());
  };
  c.start = number(fields.StartPage, "start page", kEmptyBoxSearch.StartPage);
  c.freq = number(fields.KeysCount, "keyword count", kEmptyBoxSearch.KeysCount);
  c.interval = number(fields.SearchInterval, "interval", kEmptyBoxSearch.IntervalMs);
  c.last = number(fields.SearchPageCount, "last page", kEmptyBoxSearch.PageCount);
  c.settings.Connections = number(fields.Connections, "connections", 1);
  c.settings.KeepConnections = fields.KeepConnections == QStringLiteral("1");
}

TCommand Parse(const std::vector<std::string>& args) {
  TCommand c;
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
    if (a == "--site") c.sites = Sites(v);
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
  if (c.sites.empty()) throw TUsageError{"--site is missing"};
  if (c.keys.empty() && c.keysFile.empty()) throw TUsageError{"--keys or --keys-file is missing"};
  return c;
}

// One keyword per line of a UTF-8 file; empty lines are passed over.
std::vector<std::string> KeywordsOf(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) throw TUsageError{fileName + ": cannot be read"};
  std::stringstream text;
  text << file.rdbuf();
  std::vector<std::string> keys;
  ForEachLine(text.str(), [&](std::string_view line) {
    if (!line.empty()) keys.push_back(UnicodeUtf8ToLocal(line));
  });
  if (keys.empty()) throw TUsageError{fileName + ": no keyword"};
  return keys;
}

std::string CsvField(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return out + "\"";
}

std::string ServiceName(int32_t code) {
  const TSiteProfile* p = FindProfile(code);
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
                      const THarvestInterrupts& interrupts, const THttpClientOptions& http) {
  for (const std::string& a : args)
    if (a == "--help") {
      out << kUsage;
      return 0;
    }
  TCommand c;
  TSearchBatch batch;
  std::ofstream outFile;
  try {
    c = Parse(args);
    if (!c.keysFile.empty()) batch.Keywords = KeywordsOf(c.keysFile);
    else if (c.sites.size() > 1) batch.Keywords = {UnicodeUtf8ToLocal(c.keys)};
    if (!batch.Keywords.empty()) batch.SiteCodes = c.sites;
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
  THttpSearchThread::Start(channel, c.sites.front(), c.start, c.freq, c.interval, c.last,
                           UnicodeUtf8ToLocal(c.keys), c.settings, std::move(batch), hooks);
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
                    << "," << CsvField(ServiceName(n.siteCode ? n.siteCode : c.sites.front())) << ","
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
          err << Progress(n.counts) << "\n" << std::flush;
          break;
        case TSearchNotice::Kind::Finished:
          err << (n.stopped ? "stopped: " : "done: ") << Summary(n.counts) << "\n" << std::flush;
          if (!results) {
            err << "vantrel-harvest: the results could not be written\n";
            return 2;
          }
          return n.stopped ? 1 : 0;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace vantrel
