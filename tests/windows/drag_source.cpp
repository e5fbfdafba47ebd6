// A Linux program to drag files from, as a person drags them from a file manager onto a window:
// a small X11 window at the top left of the screen; a mouse press on it starts an XDND drag of
// the files named on the command line (as file:// URLs); the drag ends where the mouse button is
// released. Prints "dropped" when a window took the files, "refused" otherwise, and ends once
// the window that took them has fetched them.
//   drag_source FILE...
// Qt is used for the XDND protocol only; the program is built by the test that uses it.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

// How long a window that took the drop may take to fetch the files before the source gives up.
constexpr int kFetchTimeoutMs = 60000;

class DragSource : public QWidget {
  public:
    explicit DragSource(QList<QUrl> files) : files_(std::move(files)) {}

  protected:
    void mousePressEvent(QMouseEvent*) override {
        if (started_) return;
        started_ = true;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(files_);
        drag->setMimeData(data);
        // exec() returns as soon as the drop is sent; a window in another process asks for the
        // data only then (XdndSelection), and tells when it has it (XdndFinished), upon which
        // Qt deletes the drag. Ending before that leaves a receiving window like Qt's with no
        // files: wait for the drag to go.
        QObject::connect(drag, &QObject::destroyed, qApp, &QApplication::quit);
        QTimer::singleShot(kFetchTimeoutMs, qApp, &QApplication::quit);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::printf("%s\n", done == Qt::IgnoreAction ? "refused" : "dropped");
        std::fflush(stdout);
    }

  private:
    QList<QUrl> files_;
    bool started_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QList<QUrl> files;
    for (int i = 1; i < argc; ++i)
        files.append(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    DragSource source(files);
    source.setWindowTitle(QStringLiteral("drag source"));
    source.setGeometry(0, 0, 100, 60);
    source.show();
    return application.exec();
}
