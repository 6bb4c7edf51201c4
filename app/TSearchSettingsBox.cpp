/*
 * Builds the settings group: row 0 holds the interval and page-count boxes and the reload button,
 * and row 1 is filled by the harvest panel. The boxes start at the new-search defaults, and their
 * text passes to and from the project settings unparsed; any edit emits Changed, and the reload
 * button re-emits ReloadRequested.
 */
#include "app/TSearchSettingsBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/THarvestPanel.h"
#include "search/SearchDefaults.h"
#include "widgets/Accessibility.h"
#include "widgets/TTypingLimit.h"

namespace vantrel {

namespace {

// Digits the user may type into the page-count box.
constexpr int kPageCountTypingLimit = 3;

QLineEdit* NewEdit(const char* name, int number) {
  auto* edit = new QLineEdit(QString::number(number));
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

}  // namespace

TSearchSettingsBox::TSearchSettingsBox(THarvestPanel& harvest, QWidget* parent)
    : QGroupBox(QStringLiteral("设置"), parent),
      edtWait(NewEdit("edtWait", kNewSearch.IntervalMs)),
      edtPageCount(NewEdit("edtPageCount", kNewSearch.PageCount)) {
  setObjectName(QStringLiteral("grp1"));
  // The validator is parented to the box and is deleted with it.
  edtPageCount->setValidator(new TTypingLimit(kPageCountTypingLimit, edtPageCount));
  // Two lines, so that the tab fits a narrow screen.
  auto* settings = new QGridLayout(this);
  settings->addWidget(LabelFor(new QLabel(QStringLiteral("间隔(毫秒)(&W):")), edtWait), 0, 0);
  settings->addWidget(edtWait, 0, 1);
  settings->addWidget(LabelFor(new QLabel(QStringLiteral("搜索截止页面数(&G):")), edtPageCount), 0, 2);
  settings->addWidget(edtPageCount, 0, 3);
  auto* reload = new QPushButton(QStringLiteral("重新载入站点配置(&D)"));
  reload->setObjectName(QStringLiteral("btnReloadSites"));
  settings->addWidget(reload, 0, 5);
  harvest.PlaceSettings(*settings, 1);
  // Column 4 is left empty and takes the spare width, pushing the reload button to the right edge.
  settings->setColumnStretch(4, 1);
  settings->setVerticalSpacing(3);
  settings->setContentsMargins(6, 3, 6, 3);
  connect(reload, &QPushButton::clicked, this, &TSearchSettingsBox::ReloadRequested);
  for (QLineEdit* box : {edtWait, edtPageCount})
    connect(box, &QLineEdit::textChanged, this, &TSearchSettingsBox::Changed);
}

void TSearchSettingsBox::Read(TProjectSettings& settings) const {
  // The text is copied as typed, so an empty box gives an empty setting.
  settings.SearchInterval = edtWait->text();
  settings.SearchPageCount = edtPageCount->text();
}

void TSearchSettingsBox::Show(const TProjectSettings& settings) {
  // Only a differing text is set, so a box that already shows the value keeps its cursor.
  if (edtWait->text() != settings.SearchInterval) edtWait->setText(settings.SearchInterval);
  if (edtPageCount->text() != settings.SearchPageCount) edtPageCount->setText(settings.SearchPageCount);
}

QList<QWidget*> TSearchSettingsBox::TabOrder() const { return {edtWait, edtPageCount}; }

}  // namespace vantrel
