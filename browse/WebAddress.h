// Which table addresses the browse window loads: a table address may come
// from an imported list and hold anything.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace vantrel {

// The page to load for a table address: an http or https address as it is,
// a bare host name (with port and path, if any) with "http://" in front.
// Nothing for any other scheme (javascript:, file:, data:, ...) and for a
// local path.
std::optional<QUrl> WebAddress(const QString& address);

}  // namespace vantrel
