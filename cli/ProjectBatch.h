// A keyword batch kept in a project file, for vantrel-harvest --project:
// the batch as started, where it goes on and the rows found so far are
// saved into the file at every list page, so that the same command run
// again after a kill, Ctrl+C or power cut goes on where it stopped.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/ResultOutput.h"
#include "project/ProjectFile.h"
#include "search/THttpSearchThread.h"

namespace vantrel {

class TProjectBatch {
 public:
  // Works on `fields`, read from `fileName` (or empty ones for a file that
  // does not exist yet).
  TProjectBatch(QString fileName, TProjectFields fields);

  // True when the file holds a batch started with these keywords (as
  // typed, UTF-8) on these services.
  bool Holds(const std::vector<std::string>& keywords, const std::vector<int32_t>& sites) const;
  // The keywords (as typed, UTF-8) and services of the batch the file
  // holds; empty lists when none.
  std::vector<std::string> Keywords() const;
  std::vector<int32_t> Sites() const { return fields_.BatchRun.Sites; }
  // True when starting afresh loses nothing: the table holds no text but
  // the addresses of the batch the file holds (no imported rows, no
  // collected contacts).
  bool MayStartAfresh() const;
  // Starts the batch afresh: at its first keyword, with an empty table;
  // saved at once. Throws TFileError.
  void Start(const std::vector<std::string>& keywords, const std::vector<int32_t>& sites);
  // True when the batch has searched its last keyword.
  bool Done() const;

  // The batch to hand to the worker: where it goes on, the addresses listed
  // so far and their number.
  TSearchBatch Batch() const;
  // The rows saved so far, numbered from 1.
  std::vector<TOutputRow> SavedRows() const;

  // A row found; kept with the next Save.
  void Add(const TOutputRow& row);
  // The rows added since the last Save, which the next Save keeps.
  const std::vector<TOutputRow>& PendingRows() const { return pending_; }
  // Forgets the rows added since the last Save (a list page not finished:
  // it is searched again when the batch goes on).
  void DropPending();
  // Saves the position and every row added. Throws TFileError.
  void Save(size_t keyword, size_t site, int32_t page);

 private:
  QString fileName_;
  TProjectFields fields_;
  size_t savedRows_ = 0;  // table rows in the file
  std::vector<TOutputRow> pending_;
};

}  // namespace vantrel
