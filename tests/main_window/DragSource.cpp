// A second program for the drop test: a small window that, when the mouse button goes down on
// it, drags the file named on its command line (XDND on X11), then prints what the drop target
// answered ("copy" or "none"). It stays until it is ended, as a file manager does: the target
// reads the dropped data from it after the drop.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <utility>

namespace {

class TDragSource : public QWidget {
  public:
    explicit TDragSource(QString file) : FFile(std::move(file)) {
        setWindowTitle(QStringLiteral("DragSource"));
        resize(200, 200);
    }

  protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* payload = new QMimeData;  // the drag takes ownership
        payload->setUrls({QUrl::fromLocalFile(FFile)});
        auto* drag = new QDrag(this);
        drag->setMimeData(payload);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("%s\n", action == Qt::CopyAction ? "copy" : "none");
        std::fflush(stdout);
    }

  private:
    QString FFile;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) return 2;
    TDragSource source(QString::fromLocal8Bit(argv[1]));
    source.show();
    return application.exec();
}
