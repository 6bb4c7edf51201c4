// Draws the main window as it looks after a search, with a few collected
// contacts, and saves it as a PNG picture: the README's screenshot.
//
//   vantrel_screenshot OUT.png
//
// Runs headless (QT_QPA_PLATFORM=offscreen). The addresses and contacts are
// made up (reserved example domains and numbers); no network is used.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

#include "app/TFormMain.h"
#include "common/CodePageQt.h"

namespace {

struct TSampleRow {
  const char* address;
  const char* company;
  const char* contact;
  const char* phone;
  const char* email;
};

const TSampleRow kRows[] = {
    {"http://bbs.example.com/thread-20417-1-1.html", "示例装饰工程有限公司", "王先生", "010-55550123",
     "service@example.com"},
    {"http://www.example.net/forum/viewthread.php?tid=8832", "", "", "", ""},
    {"http://tieba.example.org/p/3310098752", "", "", "", ""},
    {"http://club.example.com/home/space-uid-5521.html", "样板家居设计工作室", "李女士", "021-55550456", ""},
    {"http://www.example.com/news/2026/1103/zhuangxiu.html", "", "", "", ""},
    {"http://bbs.example.net/forum.php?mod=viewthread&tid=107", "", "", "", ""},
    {"http://zhidao.example.com/question/91234.html", "", "", "", ""},
    {"http://www.example.org/company/contact.asp", "范例建材商行", "赵经理", "0755-55550789",
     "sales@example.org"},
    {"http://bbs.example.com/thread-20533-1-1.html", "", "", "", ""},
    {"http://www.example.net/ask/20261127/456.html", "", "", "", ""},
    {"http://home.example.org/blog/archives/3391", "", "", "", ""},
    {"http://bbs.example.org/dispbbs.asp?boardid=6&id=1208", "", "", "", ""},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vantrel-search"));

  vantrel::TFormMain window;
  window.cbbUrl->setCurrentIndex(1);
  window.edtKeys->setText(QStringLiteral("装修 论坛"));
  window.pgc1->setCurrentIndex(0);

  using vantrel::QStringToLocal;
  int row = 0;
  for (const TSampleRow& sample : kRows) {
    window.resultTable->AppendRow();
    ++row;
    window.resultTable->SetCell(vantrel::kAddressColumn, row, sample.address);
    window.resultTable->SetCell(4, row, QStringToLocal(QString::fromUtf8(sample.company)));
    window.resultTable->SetCell(6, row, QStringToLocal(QString::fromUtf8(sample.contact)));
    window.resultTable->SetCell(3, row, sample.phone);
    window.resultTable->SetCell(2, row, sample.email);
  }
  window.statPanel0->setText(QStringLiteral("当前搜索结果: ") + QString::number(row));
  window.btnResult->setEnabled(true);
  window.lblTips->setText(QStringLiteral("提示: 双击网址打开浏览窗口, 用“填充”按钮把准备好的文字填入网页。"));

  window.show();
  QApplication::processEvents();
  const QPixmap picture = window.grab();
  if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
