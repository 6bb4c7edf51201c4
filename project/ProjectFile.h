// The project file: an XML document holding the project fields.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/ResultRows.h"

#include "project/PasswordVault.h"

namespace vantrel {

// The keyword (as typed, UTF-8) and service a batch found a row with; an
// empty keyword for rows no batch found.
struct TRowOrigin {
  std::string Keyword;
  int32_t Site = 0;
  friend bool operator==(const TRowOrigin&, const TRowOrigin&) = default;
};

// The whole result table: every cell of every row, in order, and where each
// row came from (Origins is empty, or has one entry per row; a file read
// gives an empty list when no row has an origin).
struct TProjectTable {
  TResultRows Rows;
  std::vector<TRowOrigin> Origins;
  friend bool operator==(const TProjectTable&, const TProjectTable&) = default;
};

// A batch as it was started, and where it goes on: the pair (keyword,
// service) and the list page to search first for it (0: the start page).
// A keyword index past the last keyword means the batch has ended. No
// keywords: no batch was started.
struct TProjectBatchRun {
  QStringList Keys;
  std::vector<int32_t> Sites;
  qint64 ResumeKeyword = 0;
  qint64 ResumeSite = 0;
  qint32 ResumePage = 0;
  friend bool operator==(const TProjectBatchRun&, const TProjectBatchRun&) = default;
};

// The texts the browse window's fill buttons paste into a page, as the
// settings tab shows them (the memos with CR LF line breaks).
struct TPreparedTexts {
  QString Vendor;
  QString Username;
  QString Password;  // in clear
  QString Subject;
  QString Content;
  QString WebSite;
  QString Mail;
  QString QQ;
  QString Desc1;
  QString Desc2;
  friend bool operator==(const TPreparedTexts&, const TPreparedTexts&) = default;
};

// The search settings a project keeps beside the search boxes, as typed (an
// empty text means the default). Connections and KeepConnections are
// optional elements: empty for one link at a time and no kept connections.
struct TProjectSettings {
  QString SearchInterval;
  QString SearchPageCount;
  QString Connections;      // links fetched at once, "1" to "16"
  QString KeepConnections;  // "1": connections and DNS kept for the run
  friend bool operator==(const TProjectSettings&, const TProjectSettings&) = default;
};

// The project fields as the file holds them. SearchUrl is the index of the
// selected search address, -1 for none (a file may hold any other number
// too).
struct TProjectFields {
  int SearchUrl = -1;
  QString SearchKeys;
  QString StartPage;
  QString KeysCount;
  TProjectSettings Settings;
  TPreparedTexts Texts;
  // Optional elements; a file without them gives these empty values, which
  // mean the defaults (no batch, the table left as it is).
  QString BatchKeys;   // the batch memo's text, one keyword a line (CR LF)
  QString BatchSites;  // the ticked services' codes, comma-separated
  TProjectBatchRun BatchRun;
  std::optional<TProjectTable> Table;
  // The site code of the selected service; a file without it is opened by
  // SearchUrl alone.
  QString SiteCode;

  friend bool operator==(const TProjectFields&, const TProjectFields&) = default;
};

// A new project: no service selected, the search numbers of a new search,
// the sample subject and user name, every other text empty.
TProjectFields NewProjectFields();

// Limits of a project file, the same for reading and for writing: a save
// that would go beyond one is refused before anything is written, so that
// every file the program writes opens again. A hostile file is refused
// before any field changes.
inline constexpr qint64 kMaxProjectFileBytes = 128 * 1024 * 1024;  // whole file, checked before parsing
// One value or memo text (attribute or element text, counted alone): what a
// one-line box can hold, so that no value shown is ever cut.
inline constexpr qsizetype kMaxProjectFieldChars = 32767;
// One cell of the result table (characters read, code page 936 bytes written).
inline constexpr qsizetype kMaxProjectCellChars = 1024 * 1024;
inline constexpr qsizetype kMaxProjectKeywords = 100000;  // lines of the batch memo, keywords of a batch
inline constexpr qsizetype kMaxProjectRows = 500000;      // rows of the result table
inline constexpr int kMaxProjectDepth = 32;               // element nesting
inline constexpr qsizetype kMaxProjectAttributes = 32;    // attributes of one element

// What a load found besides the fields.
struct TProjectReadNotes {
  // The file holds a sealed password that this user account cannot open;
  // the password field was emptied.
  bool passwordUnreadable = false;
  // Why this account's key could not be used, when that was the cause.
  QString keyProblem;
};

// The optional elements after Comment, under the root: Connections,
// KeepConnections and BatchSites (attribute value); BatchKeyList with one
// Key element (attribute value) per line of the batch memo; BatchRun
// (attributes keyword, site, page: where it goes on; sites: the services'
// codes) with one Key element per keyword; ResultTable with one Row element
// per table row, whose attributes c0 to c14 hold the cells that are not
// empty (b0 to b14 instead, in base64 of the code page 936 bytes, for a cell
// that Unicode cannot carry unchanged), key and site the row's origin. The
// lists are written without whitespace between their elements. Files of
// earlier versions, with the memo as the text of BatchKeys, the started
// batch in BatchResume ("keyword,service,page;codes;keywords by tabs") and
// its rows in BatchRows (Row values "keyword TAB service TAB address"), are
// read into the same fields.
//
// Fills `fields` from the document in `data`, each field as soon as its
// element has been read; fields whose elements are absent where that is
// allowed (Vendor, Password) keep their values. Throws TFileError when the
// document is not well-formed, holds a document type declaration or goes
// beyond a limit above (no field changes then) or an element or value
// is missing or unusable (the fields read before it keep their new values).
void ReadProjectDocument(const QByteArray& data, TProjectFields& fields, const TPasswordVault& vault,
                         TProjectReadNotes& notes);
void LoadProjectFile(const QString& fileName, TProjectFields& fields, const TPasswordVault& vault,
                     TProjectReadNotes& notes);

// The document for `fields`, in UTF-8 with its XML declaration, the password
// sealed. Throws TFileError when the password cannot be sealed, a text holds
// a character that XML cannot carry, or a value, a list or the document goes
// beyond a limit above (the message names the field and the limit).
QByteArray BuildProjectDocument(const TProjectFields& fields, const TPasswordVault& vault);
// Writes the document through a temporary file and a rename; nothing is
// written when BuildProjectDocument refuses.
void SaveProjectFile(const QString& fileName, const TProjectFields& fields, const TPasswordVault& vault);

}  // namespace vantrel
