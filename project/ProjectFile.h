// The project file: an XML document holding the sixteen project fields.
#pragma once

#include <QByteArray>
#include <QString>

#include "project/PasswordVault.h"

namespace vantrel {

// The sixteen project fields as the file holds them. The memo texts use CR LF
// line breaks; SearchUrl is the index of the selected search address, -1 for
// none (a file may hold any other number too).
struct TProjectFields {
  int SearchUrl = -1;
  QString SearchKeys;
  QString StartPage;
  QString KeysCount;
  QString SearchInterval;
  QString SearchPageCount;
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
  // Optional elements; a file without them gives these empty texts, which
  // mean the defaults (one link at a time, no kept connections, no batch).
  QString Connections;      // links fetched at once, "1" to "16"
  QString KeepConnections;  // "1": connections and DNS kept for the run
  QString BatchKeys;        // a batch's keywords, one per line (CR LF)
  QString BatchSites;       // its services' codes, comma-separated
  QString BatchResume;      // where a stopped batch goes on: "keyword,service,page"
  QString BatchRows;        // its results so far: "n\tkeyword\tservice\taddress" lines (CR LF)
  // The site code of the selected service; a file without it is opened by
  // SearchUrl alone.
  QString SiteCode;

  friend bool operator==(const TProjectFields&, const TProjectFields&) = default;
};

// Limits of a project file. A real project is a few kilobytes; a file beyond
// them is refused with a message before any field changes.
inline constexpr qint64 kMaxProjectFileBytes = 4 * 1024 * 1024;     // whole file, checked before parsing
// One value or memo text: what a one-line box can hold, so that no value
// shown is ever cut.
inline constexpr qsizetype kMaxProjectFieldChars = 32767;
inline constexpr int kMaxProjectDepth = 32;                          // element nesting
inline constexpr qsizetype kMaxProjectAttributes = 32;               // attributes of one element

// What a load found besides the fields.
struct TProjectReadNotes {
  // The file holds a sealed password that this user account cannot open;
  // the password field was emptied.
  bool passwordUnreadable = false;
  // Why this account's key could not be used, when that was the cause.
  QString keyProblem;
};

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
// sealed. Throws TFileError when the password cannot be sealed or a text
// holds a character that XML cannot carry.
QByteArray BuildProjectDocument(const TProjectFields& fields, const TPasswordVault& vault);
// Writes the document through a temporary file and a rename.
void SaveProjectFile(const QString& fileName, const TProjectFields& fields, const TPasswordVault& vault);

}  // namespace vantrel
