/*
 * Turns the search boxes' texts into a request's numbers and checks their ranges, reporting either
 * kind of failure as one message for the user.
 */
#include "app/SearchBoxes.h"

#include <stdexcept>
#include <string>

#include "base/Text.h"
#include "search/HarvestSteps.h"
#include "search/SearchDefaults.h"

namespace vantrel {

int32_t StrToInt(const QString& text) {
  const std::optional<int32_t> value = ParseInt32(text.toStdString());
  // The exception carries the offending text, e.g. "abc" gives "'abc' is not a valid integer
  // value", which ReadSearchNumbers returns unchanged.
  if (!value) throw std::invalid_argument(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
  return *value;
}

std::optional<QString> ReadSearchNumbers(const TProjectFields& boxes, TSearchRequest& request) {
  // An empty box takes its default from kEmptyBoxSearch; other text must convert, and the first
  // bad box ends the reading.
  auto number = [](const QString& text, int32_t fallback) { return text.isEmpty() ? fallback : StrToInt(text); };
  try {
    request.StartPage = number(boxes.StartPage, kEmptyBoxSearch.StartPage);
    request.KeysCount = number(boxes.KeysCount, kEmptyBoxSearch.KeysCount);
    request.SearchInterval = number(boxes.Settings.SearchInterval, kEmptyBoxSearch.IntervalMs);
    request.SearchPageCount = number(boxes.Settings.SearchPageCount, kEmptyBoxSearch.PageCount);
  } catch (const std::invalid_argument& e) {
    return QString::fromStdString(e.what());
  }
  const char* bad =
      BadSearchValue(request.StartPage, request.KeysCount, request.SearchInterval, request.SearchPageCount);
  // BadSearchValue names one value out of range; each name maps to its message, and any other name
  // gets the page-count one.
  if (!bad) return std::nullopt;
  const std::string name = bad;
  return name == "start"      ? QStringLiteral("起始页必须是 1 或更大的整数")
         : name == "count"    ? QStringLiteral("关键字次数不能小于 0")
         : name == "interval" ? QStringLiteral("搜索间隔必须在 0 到 %1 毫秒之间").arg(kMaxSearchIntervalMs)
                              : QStringLiteral("搜索页数必须是 1 或更大的整数");
}

}  // namespace vantrel
