// The tips file: one tip per line in code page 936, each line the tip's text,
// the separator "@#$" and the page the tip links to.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

inline const QString kTipsFileName = QStringLiteral("tipsupd.dat");
inline const QString kTipSeparator = QStringLiteral("@#$");

// What is taken from a tips file, which comes over the network: at most this
// many lines, each cut to this many characters (a tip is a short sentence).
inline constexpr qsizetype kMaxTipsLines = 1000;
inline constexpr qsizetype kMaxTipChars = 500;
// Largest tips download kept.
inline constexpr size_t kMaxTipsBytes = 1024 * 1024;

// Splits the file's bytes into lines at CR LF, a lone CR or a lone LF and
// converts each line from code page 936. A line ending at the very end adds
// no empty line; the first zero byte ends the text, as in any text file the
// program reads. Only the first kMaxTipsLines lines are taken, each cut to
// kMaxTipChars characters.
QStringList SplitTipsLines(std::string_view content);

struct TTip {
  QString text;
  QString link;
};

// Splits a line at its first separator: the text before it, the link after
// it (a later separator stays part of the link). A line without separator is
// all text and links nowhere.
TTip SplitTip(const QString& line);

// True when `link` begins with http:// or https://, in any letter case: the
// only links the program hands to the user's web browser.
bool IsWebLink(const QString& link);

// The address without its scheme ("http://www.x.com" gives "www.x.com"); an
// address with no scheme is returned as it is.
QString WithoutScheme(const QString& address);

// Writes `body` byte for byte as the file `path`, replacing any earlier file
// of that name and creating its folder when missing. False when the file
// cannot be written; an earlier file then stays as it was.
bool WriteTipsFile(const QString& path, std::string_view body);

// The whole file, or nothing when it does not exist or cannot be read.
std::optional<std::string> ReadTipsFile(const QString& path);

}  // namespace vantrel
