#include "app/TFormMain.h"

namespace vantrel {

void TFormMain::SetupProject() {}
void TFormMain::btnNewClick() {}
void TFormMain::btnOpenClick() {}
void TFormMain::btnSaveClick() {}
void TFormMain::LoadProject(const QString&) {}
void TFormMain::SaveProject(const QString&) {}
bool TFormMain::ProjectModified() const { return false; }

}  // namespace vantrel
