/*
 * Keeps one keyword batch of a project file in memory and saves it back to that file. Found rows
 * go into the table and into a pending list through Add. Save writes the position and the whole
 * table, then counts every row as saved. DropPending cuts the table back to the saved count. Batch
 * and SavedRows read only the first savedRows_ rows, so rows not yet saved never count as known or
 * found.
 */
#include "cli/ProjectBatch.h"

#include "search/CodePage.h"

namespace vantrel {

TProjectBatch::TProjectBatch(QString fileName, TProjectFields fields)
    : fileName_(std::move(fileName)), fields_(std::move(fields)) {
  // A file without a table gets an empty one, so every later *fields_.Table has a table to point
  // at.
  if (!fields_.Table) fields_.Table.emplace();
  TProjectTable& table = *fields_.Table;
  // Origins kept in the file are padded or cut to one per row, e.g. 5 rows with 3 origins gives 2
  // empty origins. An empty list stays empty.
  if (!table.Origins.empty()) table.Origins.resize(table.Rows.size());
  savedRows_ = table.Rows.size();
}

std::vector<std::string> TProjectBatch::Keywords() const {
  std::vector<std::string> keys;
  for (const QString& key : fields_.BatchRun.Keys) keys.push_back(key.toStdString());
  return keys;
}

bool TProjectBatch::Holds(const std::vector<std::string>& keywords, const std::vector<int32_t>& sites) const {
  // An empty keyword list is never held, even by a file whose batch has no keys.
  return !keywords.empty() && Keywords() == keywords && fields_.BatchRun.Sites == sites;
}

bool TProjectBatch::MayStartAfresh() const {
  const TResultRows& rows = fields_.Table->Rows;
  for (size_t r = 0; r < rows.size(); ++r) {
    const TResultCells cells = rows.Cells(r);
    for (int c = 0; c < kResultColumns; ++c)
      if (!cells[c].empty() && (c != kAddressColumn || fields_.BatchRun.Keys.isEmpty())) return false;
  }
  return true;
}

void TProjectBatch::Start(const std::vector<std::string>& keywords, const std::vector<int32_t>& sites) {
  fields_.BatchRun = {};
  for (const std::string& key : keywords) fields_.BatchRun.Keys << QString::fromStdString(key);
  fields_.BatchRun.Sites = sites;
  fields_.Table.emplace();
  savedRows_ = 0;
  SaveProjectFile(fileName_, fields_, TPasswordVault());
}

// A batch with no keys is done at once, since 0 >= 0.
bool TProjectBatch::Done() const { return fields_.BatchRun.ResumeKeyword >= fields_.BatchRun.Keys.size(); }

TSearchBatch TProjectBatch::Batch() const {
  TSearchBatch batch;
  batch.KeywordsUtf8 = Keywords();
  // The worker gets each keyword in code page 936 and keeps the UTF-8 form as typed.
  for (const std::string& key : batch.KeywordsUtf8) batch.Keywords.push_back(UnicodeUtf8ToLocal(key));
  batch.SiteCodes = fields_.BatchRun.Sites;
  batch.ResumeKeyword = static_cast<size_t>(fields_.BatchRun.ResumeKeyword);
  batch.ResumeSite = static_cast<size_t>(fields_.BatchRun.ResumeSite);
  batch.ResumePage = fields_.BatchRun.ResumePage;
  const TResultRows& rows = fields_.Table->Rows;
  // Rows with an empty address are neither known nor counted in Found.
  for (size_t r = 0; r < savedRows_; ++r) {
    const std::string_view address = rows.Cell(r, kAddressColumn);
    if (address.empty()) continue;
    batch.Known.emplace(address);
    ++batch.Found;
  }
  return batch;
}

std::vector<TOutputRow> TProjectBatch::SavedRows() const {
  std::vector<TOutputRow> out;
  const TProjectTable& table = *fields_.Table;
  for (size_t r = 0; r < savedRows_; ++r) {
    const std::string_view address = table.Rows.Cell(r, kAddressColumn);
    if (address.empty()) continue;
    TOutputRow row;
    // Numbers run on over the kept rows only: addresses in rows 0 and 2 are numbered 1 and 2.
    row.number = static_cast<int64_t>(out.size()) + 1;
    row.address = address;
    if (r < table.Origins.size()) {
      row.keyword = table.Origins[r].Keyword;
      row.site = table.Origins[r].Site;
    }
    out.push_back(std::move(row));
  }
  return out;
}

void TProjectBatch::Add(const TOutputRow& row) {
  TProjectTable& table = *fields_.Table;
  // Origins are padded to the row count first, so the new origin lands at the new row's index.
  table.Origins.resize(table.Rows.size());
  TResultRow cells;
  cells[kAddressColumn] = row.address;
  table.Rows.push_back(cells);
  table.Origins.push_back({row.keyword, row.site});
  pending_.push_back(row);
}

void TProjectBatch::DropPending() {
  TProjectTable& table = *fields_.Table;
  table.Rows.resize(savedRows_);
  // Origins are cut only when longer; a shorter list from the file stays as it is.
  if (table.Origins.size() > savedRows_) table.Origins.resize(savedRows_);
  pending_.clear();
}

void TProjectBatch::Save(size_t keyword, size_t site, int32_t page) {
  fields_.BatchRun.ResumeKeyword = static_cast<qint64>(keyword);
  fields_.BatchRun.ResumeSite = static_cast<qint64>(site);
  fields_.BatchRun.ResumePage = page;
  SaveProjectFile(fileName_, fields_, TPasswordVault());
  // The saved count moves only after SaveProjectFile returns; if it throws, the rows stay pending.
  savedRows_ = fields_.Table->Rows.size();
  pending_.clear();
}

}  // namespace vantrel
