// A bare Qt WebEngine page (one or two windows on about:blank) to measure beside the program.
// Usage: fennick_bare_page [windows]
#include <QApplication>
#include <QWebEngineView>

#include <cstdlib>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1;
    std::vector<std::unique_ptr<QWebEngineView>> views;
    for (int i = 0; i < count; ++i) {
        views.push_back(std::make_unique<QWebEngineView>());
        views.back()->resize(540, 560);
        views.back()->setHtml(QStringLiteral("<!doctype html><title>bare</title><p>bare page</p>"));
        views.back()->show();
    }
    return app.exec();
}
