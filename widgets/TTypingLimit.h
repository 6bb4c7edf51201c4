// A typing limit for a box: what the user types stops at `limit`
// characters, like a maximum length, but a longer text put in by the
// program (a value from a project file) stays whole.
#pragma once

#include <QValidator>

namespace vantrel {

class TTypingLimit : public QValidator {
 public:
  TTypingLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
  State validate(QString& input, int&) const override { return input.size() <= limit_ ? Acceptable : Invalid; }

 private:
  int limit_;
};

}  // namespace vantrel
