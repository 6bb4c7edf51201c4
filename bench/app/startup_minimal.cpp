// The yardstick of the start-up benchmark: the least a Qt Widgets program
// does, a main window with a menu bar, a table and a status bar, built with
// the same options as the program.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("minimal"));
  window.menuBar()->addMenu(QStringLiteral("File"));
  window.setCentralWidget(new QTableWidget(5, 15, &window));
  window.statusBar()->showMessage(QStringLiteral("ready"));
  window.resize(800, 600);
  window.show();
  return app.exec();
}
