/*
 * Runs a search or a batch of keyword searches without a window. The arguments are parsed first,
 * with a named project file read before the other options so that the command line overrides it.
 * The code then picks a single search, a batch from the command line, or a batch kept in the
 * project that can go on where it stopped. It starts THttpSearchThread and drains its notice
 * channel on the calling thread, writing rows to standard output or --out. With a kept batch the
 * rows wait until each list page's state is saved into the project, and the worker thread waits
 * for that save. Ctrl+C presses counted in `interrupts` first stop the search, then abandon it;
 * the return value is one of the exit statuses listed in kUsage.
 */
#include "cli/HarvestCommand.h"

#include <QFileInfo>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include "base/AppIdentity.h"
#include "base/ResultRows.h"
#include "base/Text.h"
#include "cli/ProjectBatch.h"
#include "cli/ResultOutput.h"
#include "common/CodePageQt.h"
#include "common/FileAccess.h"
#include "project/ProjectFile.h"
#include "search/CodePage.h"
#include "search/HarvestSteps.h"
#include "search/ProfileFile.h"
#include "search/SearchDefaults.h"
#include "search/SiteProfile.h"
#include "search/THttpSearchThread.h"

namespace vantrel {

namespace {

constexpr const char* kUsage =
    "usage: vantrel-harvest --site CODE[,CODE...] --keys TEXT [--start N] [--freq N] [--last N]\n"
    "                       [--interval MS] [--connections N] [--keep-connections] [--keys-file FILE|-]\n"
    "                       [--project FILE] [--format list|csv|jsonl] [--out FILE] [--proxy URL]\n"
    "       vantrel-harvest --project FILE [--keys-file FILE] [--site CODE[,CODE...]] [options]\n"
    "       vantrel-harvest --list-sites\n"
    "       vantrel-harvest --help | -h | --version\n"
    "exit status: 0 done, 1 stopped, 2 error in the arguments or files,\n"
    "             3 the service asked for a verification (the rows found so far are written),\n"
    "             4 no result-list page could be fetched\n";

// What --help and -h print: the usage, then every option.
constexpr const char* kOptions =
    "\n"
    "Runs a Vantrel search, or a batch of keywords on services, without a window.\n"
    "\n"
    "options:\n"
    "  --site CODE[,CODE...]  the services to search, by site code (--list-sites shows them);\n"
    "                         several make a batch\n"
    "  --keys TEXT            the keyword (UTF-8)\n"
    "  --keys-file FILE       a batch's keywords, one per line (UTF-8, at most 1 MiB); - reads\n"
    "                         standard input\n"
    "  --start N              the first result page (1 or more; default 1)\n"
    "  --last N               the last result page (1 or more; default 50)\n"
    "  --freq N               how often a page must contain the keyword (0 or more; default 3)\n"
    "  --interval MS          the pause before each result page (0 to 3600000; default 1)\n"
    "  --connections N        requests at once (1 to 16; default 1); result pages stay one at a\n"
    "                         time, in order\n"
    "  --keep-connections     keep connections open for the whole search\n"
    "  --proxy URL            a proxy for every service: http://, https:// or socks5h://, with\n"
    "                         USER:PASSWORD@ when it asks for them\n"
    "  --project FILE         take the settings from a project file; with --keys-file or a batch\n"
    "                         in the file, keep the batch there and go on where it stopped\n"
    "  --format list|csv|jsonl  the window's export lines (code page 936, the default), CSV with\n"
    "                         a header, or one JSON object per line (both UTF-8)\n"
    "  --out FILE             write the results there (appended to when a batch goes on)\n"
    "  --list-sites           print the site codes and their services, and exit\n"
    "  -h, --help             print this help, and exit\n"
    "  --version              print the version, and exit\n";

// The largest keyword file read (a keyword per line).
constexpr size_t kMaxKeysFileBytes = 1024 * 1024;

// Everything Parse gathers. sitesGiven and keysGiven tell options from the command line apart from
// values a project file supplied.
struct TCommand {
  TProfileSet profiles;
  std::istream* input = &std::cin;  // read for "--keys-file -"
  std::vector<int32_t> sites;
  bool sitesGiven = false;
  std::string keys;  // UTF-8
  bool keysGiven = false;
  std::string keysFile;
  int32_t start = 1, freq = 3, last = 50, interval = 1;
  THarvestSettings settings;
  TOutputFormat format = TOutputFormat::List;
  std::string outFile;
  std::string projectFile;
  // Set only when --project was given; KeptBatchFor dereferences it, so it is called only with a
  // project file.
  std::optional<TProjectFields> project;  // as read (empty for a file still to be made)
};

struct TUsageError {
  std::string text;
};

// Any text ParseInt32 refuses becomes a usage error naming the option, which ends the command with
// status 2.
int32_t Number(const std::string& name, const std::string& text) {
  std::optional<int32_t> value = ParseInt32(text);
  if (!value) throw TUsageError{name + ": not a whole number: " + text};
  return *value;
}

// Splits the text at commas; each code must name a known profile, and codes are kept in the order
// given, repeats included. An empty text yields no entry and is refused.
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

// The service a project selects: by its site code when the file stores
// one, else by its address-list index (older files).
std::vector<int32_t> ProjectSites(const TProfileSet& profiles, const TProjectFields& fields) {
  // A stored site code that is not a number, or that no loaded profile has, is an error rather
  // than a fall-back to the index.
  if (!fields.SiteCode.isEmpty()) {
    const std::optional<int32_t> code = ParseInt32(fields.SiteCode.toStdString());
    if (code && profiles.Find(*code)) return {*code};
    throw TUsageError{"the project's service (site code " + fields.SiteCode.toStdString() + ") is not known here"};
  }
  const auto& list = profiles.Profiles();
  // An index outside the profile list gives no service; RunHarvestCommand or KeptBatchFor then
  // report "--site is missing" unless --site names one.
  if (fields.SearchUrl >= 0 && fields.SearchUrl < static_cast<int>(list.size()))
    return {list[static_cast<size_t>(fields.SearchUrl)].SiteCode};
  return {};
}

// Settings of a project file; options given on the command line override
// them, so the file is read first. A file that does not exist yet is made
// by a batch started into it (`mayBeMade`).
void ApplyProject(TCommand& c, bool mayBeMade) {
  const QString fileName = QString::fromStdString(c.projectFile);
  TProjectFields fields;
  // Only with --keys-file (see Parse) may the project file be missing; it then counts as an empty
  // project that the batch will create. Otherwise the file is loaded and its fields fill the
  // command.
  if (mayBeMade && !QFileInfo::exists(fileName)) {
    c.project = std::move(fields);
    return;
  }
  TProjectReadNotes notes;
  LoadProjectFile(fileName, fields, TPasswordVault(), notes);
  c.sites = ProjectSites(c.profiles, fields);
  c.keys = fields.SearchKeys.toStdString();
  // An empty field takes the default the window uses for an empty box; a non-empty one must be a
  // whole number.
  auto number = [](const QString& text, const char* name, int32_t fallback) {
    return text.isEmpty() ? fallback : Number(name, text.toStdString());
  };
  c.start = number(fields.StartPage, "start page", kEmptyBoxSearch.StartPage);
  c.freq = number(fields.KeysCount, "keyword count", kEmptyBoxSearch.KeysCount);
  c.interval = number(fields.Settings.SearchInterval, "interval", kEmptyBoxSearch.IntervalMs);
  c.last = number(fields.Settings.SearchPageCount, "last page", kEmptyBoxSearch.PageCount);
  c.settings.Connections = number(fields.Settings.Connections, "connections", 1);
  // Only the exact text "1" turns kept connections on.
  c.settings.KeepConnections = fields.Settings.KeepConnections == QStringLiteral("1");
  c.project = std::move(fields);
}

TCommand Parse(const std::vector<std::string>& args, TProfileSet profiles, std::istream& in) {
  TCommand c;
  c.profiles = std::move(profiles);
  c.input = &in;
  bool keysFile = false;
  // First pass: looks for "--keys-file" followed by a value, so ApplyProject knows a missing
  // project file may be made. A trailing "--keys-file" with nothing after it does not count.
  for (size_t i = 0; i + 1 < args.size(); ++i) keysFile = keysFile || args[i] == "--keys-file";
  // The project file comes first wherever it is named.
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--project") {
      // Each --project is applied as soon as it is found, before the main loop. If it is given
      // twice, the later file's settings win.
      c.projectFile = args[i + 1];
      ApplyProject(c, keysFile);
    }
  // Every option except --keep-connections takes the next argument as its value, even one that
  // starts with "--", and the index skips past it.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--keep-connections") {
      c.settings.KeepConnections = true;
      continue;
    }
    // A lone trailing option is reported as missing its value; any other trailing word is reported
    // as unknown.
    if (i + 1 >= args.size())
      throw TUsageError{a.rfind("--", 0) == 0 ? a + ": value missing" : "unknown argument: " + a};
    const std::string& v = args[++i];
    if (a == "--site") {
      c.sites = Sites(c.profiles, v);
      c.sitesGiven = true;
    } else if (a == "--keys") {
      c.keys = v;
      c.keysGiven = true;
    } else if (a == "--keys-file") c.keysFile = v;
    else if (a == "--proxy") {
      std::string error;
      if (!ParseProxyAddress(v, c.settings.Proxy, error)) throw TUsageError{"--proxy: " + error};
    } else if (a == "--start") c.start = Number(a, v);
    else if (a == "--freq") c.freq = Number(a, v);
    else if (a == "--last") c.last = Number(a, v);
    else if (a == "--interval") c.interval = Number(a, v);
    else if (a == "--connections") c.settings.Connections = Number(a, v);
    else if (a == "--project") continue;
    else if (a == "--out") c.outFile = v;
    else if (a == "--format") {
      const std::optional<TOutputFormat> format = OutputFormatNamed(v);
      if (!format) throw TUsageError{"--format: list, csv or jsonl"};
      c.format = *format;
    } else {
      throw TUsageError{"unknown argument: " + a};
    }
  }
  // Checked after every override, so a bad count read from a project file is refused here too.
  if (c.settings.Connections < 1 || c.settings.Connections > 16) throw TUsageError{"--connections: 1 to 16"};
  // The values the window refuses are refused here too.
  if (const char* bad = BadSearchValue(c.start, c.freq, c.interval, c.last)) {
    const std::string name = bad;
    if (name == "start") throw TUsageError{"--start: 1 or more"};
    if (name == "count") throw TUsageError{"--freq: 0 or more"};
    if (name == "interval") throw TUsageError{"--interval: 0 to " + std::to_string(kMaxSearchIntervalMs) + " ms"};
    throw TUsageError{"--last: 1 or more"};
  }
  // With a project, the batch it holds may give both.
  if (c.projectFile.empty()) {
    if (c.sites.empty()) throw TUsageError{"--site is missing"};
    if (c.keys.empty() && c.keysFile.empty()) throw TUsageError{"--keys or --keys-file is missing"};
  }
  return c;
}

// One keyword per line of a UTF-8 file ("-": standard input), as typed;
// empty lines are passed over. A file beyond the bound is refused before
// more of it is read.
std::vector<std::string> KeywordsUtf8Of(const std::string& fileName, std::istream& standardInput) {
  std::ifstream file;
  if (fileName != "-") {
    file.open(fileName, std::ios::binary);
    if (!file) throw TUsageError{fileName + ": cannot be read"};
  }
  std::istream& in = fileName == "-" ? standardInput : file;
  // The buffer is one byte larger than the bound, so a count above the bound proves the file is
  // too large. Example: a file of exactly 1 MiB reads 1048576 bytes and passes.
  std::string text(kMaxKeysFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxKeysFileBytes)
    throw TUsageError{fileName + ": larger than " + std::to_string(kMaxKeysFileBytes / 1024) + " KiB"};
  // A short read only sets eof and fail, which is the normal end of the file; only bad() is a read
  // error.
  if (in.bad()) throw TUsageError{fileName + ": cannot be read"};
  std::vector<std::string> keys;
  // Lines are kept as typed, without trimming, unlike MemoKeywords.
  ForEachLine(text, [&](std::string_view line) {
    if (!line.empty()) keys.emplace_back(line);
  });
  if (keys.empty()) throw TUsageError{fileName + ": no keyword"};
  return keys;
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

// --- a batch kept in the project file ------------------------------------------

// The keywords of the project's batch memo, as the window takes them
// (UTF-8).
std::vector<std::string> MemoKeywords(const QString& memo) {
  // Memo lines are trimmed, which also drops the '\r' of "\r\n" line ends; empty lines are
  // skipped.
  std::vector<std::string> keys;
  for (const QString& line : memo.split(QLatin1Char('\n'))) {
    const QString key = line.trimmed();
    if (!key.isEmpty()) keys.push_back(key.toStdString());
  }
  return keys;
}

// Codes that no profile has are skipped without an error, unlike --site, which refuses them.
std::vector<int32_t> TickedSites(const TProfileSet& profiles, const QString& codes) {
  std::vector<int32_t> sites;
  for (const QString& code : codes.split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (profiles.Find(code.toInt())) sites.push_back(code.toInt());
  return sites;
}

// The batch that `--project` runs: the keyword file's, else the one the
// project holds, else its memo's; on the services named, else those of the
// batch the project holds, else those ticked, else the selected one.
// Nothing when there is no keyword: the project's single search runs.
struct TKeptBatch {
  std::unique_ptr<TProjectBatch> file;
  std::vector<std::string> keywords;  // as typed (UTF-8)
  std::vector<int32_t> sites;
  bool continuing = false;
};

std::optional<TKeptBatch> KeptBatchFor(const TCommand& c) {
  TKeptBatch kept;
  // The project batch file is built from the fields that ApplyProject read.
  kept.file = std::make_unique<TProjectBatch>(QString::fromStdString(c.projectFile), *c.project);
  const TProjectBatch& file = *kept.file;
  // A keyword file replaces the project's kept keywords; read errors from it come up as usage
  // errors.
  kept.keywords = !c.keysFile.empty() ? KeywordsUtf8Of(c.keysFile, *c.input) : file.Keywords();
  if (kept.keywords.empty()) kept.keywords = MemoKeywords(c.project->BatchKeys);
  if (kept.keywords.empty()) return std::nullopt;
  if (c.sitesGiven) kept.sites = c.sites;
  else if (!file.Keywords().empty()) kept.sites = file.Sites();
  else if (!(kept.sites = TickedSites(c.profiles, c.project->BatchSites)).empty()) {
  } else kept.sites = c.sites;
  if (kept.sites.empty()) throw TUsageError{"--site is missing"};
  // Continuing means the project's kept batch holds these same keywords and sites; anything else
  // starts the batch afresh.
  kept.continuing = file.Holds(kept.keywords, kept.sites);
  // A table of the window's (imported rows, collected contacts) is never
  // replaced from here.
  if (!kept.continuing && !file.MayStartAfresh())
    throw TUsageError{c.projectFile +
                      ": its result table holds rows that a new batch would replace; "
                      "give another --project file"};
  return kept;
}

// Makes the --out file hold exactly `expected`, the output of the rows
// the project has saved: what a killed run wrote beyond them (rows of a page
// not finished) is cut off, what it had not written yet is added. A file
// that holds anything else is left alone, with an error.
void ContinueOutFile(const std::string& fileName, const std::string& expected) {
  // A missing or unreadable file leaves `actual` empty, so the second branch writes all of
  // `expected`.
  std::string actual;
  if (std::ifstream in{fileName, std::ios::binary}) {
    std::stringstream text;
    text << in.rdbuf();
    actual = text.str();
  }
  // Example: expected "H\nr1\nr2\n" and a file holding "H\nr1\nr2\nr3" (a row of a page not
  // finished) is cut back to the length of expected; a file holding "H\nr1\n" gets "r2\n"
  // appended.
  if (actual.size() > expected.size() && actual.compare(0, expected.size(), expected) == 0) {
    std::error_code error;
    std::filesystem::resize_file(fileName, expected.size(), error);
    if (error) throw TUsageError{fileName + ": cannot be written: " + error.message()};
  } else if (actual.size() <= expected.size() && expected.compare(0, actual.size(), actual) == 0) {
    std::ofstream out(fileName, std::ios::binary | std::ios::app);
    out << expected.substr(actual.size());
    out.flush();
    if (!out) throw TUsageError{fileName + ": cannot be written"};
  } else {
    throw TUsageError{fileName +
                      ": holds other results than the batch kept in the project; "
                      "give another --out file to go on with it"};
  }
}

}  // namespace

int RunHarvestCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const THarvestInterrupts& interrupts, const THttpClientOptions& http, std::istream& in) {
  // --help, -h and --version win wherever they appear, before any argument is checked.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      out << kUsage << kOptions;
      return 0;
    }
    if (a == "--version") {
      out << "vantrel-harvest " << kAppVersion << "\n";
      return 0;
    }
  }
  // One profile set for the whole command, as the window loads it.
  TProfileLoadReport report;
  // Refused profile files are reported but are not fatal; the command goes on with the profiles
  // that loaded.
  TProfileSet profiles = LoadProgramProfiles(report);
  for (const std::string& e : report.errors) err << "vantrel-harvest: profile file refused: " << e << "\n";
  // --list-sites works only as the sole argument; together with others, Parse refuses it.
  if (args.size() == 1 && args[0] == "--list-sites") {
    for (const TSiteProfile& p : profiles.Profiles()) out << p.SiteCode << '\t' << AddressListEntry(p) << '\n';
    return 0;
  }
  TCommand c;
  TSearchBatch batch;
  std::optional<TKeptBatch> kept;
  std::ofstream outFile;
  try {
    c = Parse(args, std::move(profiles), in);
    // --keys on the command line rules out the kept batch: the project then only supplies settings
    // for that search.
    if (!c.projectFile.empty() && !c.keysGiven) kept = KeptBatchFor(c);
    if (!kept && c.keys.empty() && c.keysFile.empty()) throw TUsageError{"--keys or --keys-file is missing"};
    if (!kept && c.sites.empty()) throw TUsageError{"--site is missing"};
    // The expected output is the header plus one line for each row the project has saved, in the
    // chosen format.
    if (kept && kept->continuing) {
      // The same batch again: the output goes on where the saved rows end.
      std::string expected = OutputHeader(c.format);
      for (const TOutputRow& row : kept->file->SavedRows()) expected += OutputLine(c.format, row, c.profiles);
      if (!c.outFile.empty()) ContinueOutFile(c.outFile, expected);
      // The kept batch carries its resume position, which the message below reports as a one-based
      // keyword number.
      batch = kept->file->Batch();
      if (kept->file->Done()) {
        err << "done: the batch kept in the project has ended\n";
        return 0;
      }
      err << "continuing the batch kept in the project at keyword " << batch.ResumeKeyword + 1 << " of "
          << batch.Keywords.size() << "\n";
    } else {
      // A new search truncates --out and writes the header at once.
      if (!c.outFile.empty()) {
        outFile.open(c.outFile, std::ios::binary | std::ios::trunc);
        if (!outFile) throw TUsageError{c.outFile + ": cannot be written"};
      }
      (c.outFile.empty() ? out : outFile) << OutputHeader(c.format) << std::flush;
      if (kept) {
        kept->file->Start(kept->keywords, kept->sites);
        batch = kept->file->Batch();
      } else {
        // A keyword file makes a batch; one keyword on several sites makes a one-keyword batch.
        // One keyword on one site leaves the batch empty, with no site codes, and the thread runs
        // a single search.
        if (!c.keysFile.empty()) batch.KeywordsUtf8 = KeywordsUtf8Of(c.keysFile, in);
        else if (c.sites.size() > 1) batch.KeywordsUtf8 = {c.keys};
        // The thread searches with keywords in the local code page, while KeywordsUtf8 keeps the
        // typed form for the output.
        for (const std::string& k : batch.KeywordsUtf8) batch.Keywords.push_back(UnicodeUtf8ToLocal(k));
        if (!batch.Keywords.empty()) batch.SiteCodes = c.sites;
      }
    }
    // In the continuing case ContinueOutFile has written and closed the file, so it is reopened
    // here for appending.
    if (!c.outFile.empty() && !outFile.is_open()) {
      outFile.open(c.outFile, std::ios::binary | std::ios::app);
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
  // The earlier checks ensure c.sites is not empty whenever the batch has no sites.
  const int32_t firstSite = batch.SiteCodes.empty() ? c.sites.front() : batch.SiteCodes.front();
  // Profiles follow the batch's site order; codes without a profile add none.
  for (const int32_t code : batch.SiteCodes)
    if (const TSiteProfile* p = c.profiles.Find(code)) batch.Profiles.push_back(*p);
  c.settings.KeysUtf8 = c.keys;
  std::optional<TSiteProfile> firstProfile;
  if (const TSiteProfile* p = c.profiles.Find(firstSite)) firstProfile = *p;

  // The channel is shared with the worker thread; the lambdas below capture locals of this
  // function by reference.
  auto channel = std::make_shared<TNoticeChannel>();
  // Notices wake the loop below at once; it looks at Ctrl+C in between.
  std::mutex wakeMutex;
  std::condition_variable wake;
  bool woken = false;
  // Runs on the worker thread. Setting `woken` under the mutex keeps a notify from being lost
  // between the loop's check and its wait.
  channel->SetWake([&] {
    {
      const std::lock_guard lock(wakeMutex);
      woken = true;
    }
    wake.notify_one();
  });
  // With the batch kept in the project, the worker waits after each list
  // page until that page's state is saved: a kill costs at most the page
  // under way.
  std::mutex keptMutex;
  std::condition_variable keptChanged;
  int64_t pagesPosted = 0, pagesKept = 0;
  if (kept)
    batch.AfterPage = [&, channel] {
      std::unique_lock lock(keptMutex);
      const int64_t page = ++pagesPosted;
      keptChanged.wait(lock, [&] { return pagesKept >= page || channel->Abandoned.load(); });
    };
  auto pageKept = [&] {
    {
      const std::lock_guard lock(keptMutex);
      ++pagesKept;
    }
    keptChanged.notify_all();
  };
  TSearchTestHooks hooks;
  hooks.http = http;
  THttpSearchThread::Start(channel, firstSite, c.start, c.freq, c.interval, c.last, UnicodeUtf8ToLocal(c.keys),
                           c.settings, std::move(batch), hooks, firstProfile);
  int seen = 0;
  std::string saveError;
  // Saves the batch state into the project, then writes the rows it kept.
  auto keep = [&](const TSearchNotice& n) {
    // After one failed save nothing more is saved or written, so the output never goes beyond the
    // project's state.
    if (!kept || !saveError.empty()) return;
    // The pending rows are taken before Save and written only after it succeeds.
    const std::vector<TOutputRow> rows = kept->file->PendingRows();
    try {
      kept->file->Save(n.resumeKeyword, n.resumeSite, n.resumePage);
    } catch (const TFileError& e) {
      // Without its state the batch could not go on later: it ends here.
      saveError = e.what();
      channel->SearchStopped.store(true);
      {
        const std::lock_guard lock(keptMutex);
        // Abandoned is set under keptMutex so that the wait in AfterPage cannot miss it between
        // checking its predicate and sleeping.
        channel->Abandoned.store(true);
      }
      keptChanged.notify_all();
      return;
    }
    for (const TOutputRow& row : rows) results << OutputLine(c.format, row, c.profiles);
    results.flush();
  };
  for (;;) {
    // The first new press asks the search to stop. A second also abandons it, which releases a
    // worker waiting in AfterPage.
    const int presses = interrupts.count.load();
    if (presses > seen) {
      seen = presses;
      channel->SearchStopped.store(true);
      if (presses >= 2) {
        {
          const std::lock_guard lock(keptMutex);
          channel->Abandoned.store(true);
        }
        keptChanged.notify_all();
      }
      err << (presses >= 2 ? "cancelling\n" : "stopping (Ctrl+C again to cancel)\n") << std::flush;
    }
    for (TSearchNotice& n : channel->TakeAll()) {
      switch (n.kind) {
        case TSearchNotice::Kind::Result: {
          // A notice without a keyword gets the command's keyword, and one with site code 0 gets
          // the first site.
          TOutputRow row{n.number, n.keyword.empty() ? c.keys : n.keyword, n.siteCode ? n.siteCode : firstSite, n.text};
          if (kept) {
            // With a kept batch the row is held in the project batch and written by `keep` once
            // its page is saved.
            kept->file->Add(row);
          } else {
            results << OutputLine(c.format, row, c.profiles);
            results.flush();
          }
          break;
        }
        case TSearchNotice::Kind::Status:
          // A Status notice about a blocked page prints no progress line.
          if (n.blockedPage.empty()) err << Progress(n.counts) << "\n" << std::flush;
          // Only Status notices numbered 1 save the kept batch and release the worker's wait;
          // other Status notices only report progress.
          if (n.number == 1 && kept) {
            keep(n);
            pageKept();
          }
          break;
        case TSearchNotice::Kind::Finished:
          // Rows of a list page that was not finished are searched again
          // when the batch goes on.
          if (kept) kept->file->DropPending();
          keep(n);
          if (!n.blockedPage.empty())
            err << "vantrel-harvest: the service asked for a verification (服务要求验证) instead of the page "
                << n.blockedPage << "\n  verification page: " << n.verifyAddress
                << "\n  clear it in a browser with the same address (and proxy), then continue\n";
          err << (!n.blockedPage.empty() ? "paused: "
                  : n.stopped            ? "stopped: "
                                         : "done: ")
              << Summary(n.counts) << "\n"
              << std::flush;
          // The wake callback captures this function's locals, so it is cleared before returning.
          channel->SetWake({});
          // Exit statuses are checked in this order: failed save 2, failed write 2, verification
          // 3, stopped 1, nothing fetched 4, done 0.
          if (!saveError.empty()) {
            err << "vantrel-harvest: the batch could not be saved into the project: " << saveError << "\n";
            return 2;
          }
          if (!results) {
            err << "vantrel-harvest: the results could not be written\n";
            return 2;
          }
          if (!n.blockedPage.empty()) return kHarvestBlocked;
          if (n.stopped) return 1;
          // Nothing answered: not a search that found nothing.
          if (n.counts.pagesDone > 0 && n.counts.pagesFailed == n.counts.pagesDone) {
            err << "vantrel-harvest: not one result-list page could be fetched; check the network and the proxy\n";
            return kHarvestUnreachable;
          }
          return 0;
      }
    }
    std::unique_lock lock(wakeMutex);
    // Waits at most 20 ms, so Ctrl+C presses are seen even while no notice arrives.
    wake.wait_for(lock, std::chrono::milliseconds(20), [&] { return woken; });
    woken = false;
  }
}

}  // namespace vantrel
