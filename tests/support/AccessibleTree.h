// The accessible tree of a window as a screen reader walks it.
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace vantrel::test {

// Every control under `root` that can be pressed, typed into or reached by
// the keyboard and has no accessible name, as "objectName (role)". The
// items of tables and lists are the view's own business and are skipped.
inline QStringList UnnamedControls(QWidget* root) {
  QStringList unnamed;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    if (!node || !node->isValid() || node->state().invisible) return;
    const QAccessible::Role role = node->role();
    bool control = false;
    switch (role) {
      case QAccessible::PushButton:
      case QAccessible::CheckBox:
      case QAccessible::RadioButton:
      case QAccessible::ComboBox:
      case QAccessible::SpinBox:
      case QAccessible::EditableText:
      case QAccessible::List:
      case QAccessible::Table:
      case QAccessible::Tree:
      case QAccessible::PageTab:
      case QAccessible::ButtonMenu:
      case QAccessible::ButtonDropDown:
      case QAccessible::ProgressBar:
      case QAccessible::Link: control = true; break;
      default: break;
    }
    if (auto* widget = qobject_cast<QWidget*>(node->object()))
      if (widget->focusPolicy() & Qt::TabFocus) control = true;
    if (control && node->text(QAccessible::Name).trimmed().isEmpty()) {
      const QObject* object = node->object();
      unnamed << QStringLiteral("%1 (%2)")
                     .arg(object ? object->objectName() : QStringLiteral("?"))
                     .arg(static_cast<int>(role));
    }
    if (role == QAccessible::Table || role == QAccessible::List || role == QAccessible::Tree) return;
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
  };
  walk(QAccessible::queryAccessibleInterface(root));
  return unnamed;
}

}  // namespace vantrel::test
