// Owns the clipboard with text/plain and text/html at once (xclip offers one target only) until
// it is killed. Usage: fennick_test_clip_owner <plain text> <html>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: fennick_test_clip_owner <plain text> <html>\n");
        return 2;
    }
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(argv[1]));
    data->setHtml(QString::fromUtf8(argv[2]));
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
