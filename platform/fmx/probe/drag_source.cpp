// Another program's window that the test drags files from, as a file manager does: a press on the window
// titled "fmxdragsource" starts a drag of the files named on the command line; the drag's outcome is
// printed ("dropped copy" or "ignored"); the program stays (to hand over the files) until it is ended.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {
class TSource : public QWidget {
  public:
    explicit TSource(QList<QUrl> lFiles) : FFiles(std::move(lFiles)) {}

  protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(FFiles);
        drag->setMimeData(data);
        std::printf("dragging\n");
        std::fflush(stdout);
        const Qt::DropAction result = drag->exec(Qt::CopyAction);
        std::printf("%s\n", result == Qt::CopyAction ? "dropped copy" : "ignored");
        std::fflush(stdout);
        // The target reads the files after the drop: the program stays to answer it until it is ended.
    }

  private:
    QList<QUrl> FFiles;
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<QUrl> files;
    for (int i = 1; i < argc; ++i)
        files.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    TSource window(files);
    window.setWindowTitle("fmxdragsource");
    window.setGeometry(600, 400, 200, 100);
    window.show();
    QTimer::singleShot(30000, &app, &QApplication::quit);
    std::printf("shown\n");
    std::fflush(stdout);
    return app.exec();
}
