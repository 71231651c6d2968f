#pragma once
// The two custom schemes: the embedded front-end (fennick://localhost) and local files within the
// scope (fennick-file://localhost).
#include <QWebEngineUrlSchemeHandler>

#include "app/embedded_files.hpp"
#include "app/file_scope.hpp"

namespace fennick::app {

// Must run before the QApplication exists.
void register_url_schemes();

class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    AppSchemeHandler(EmbeddedAssets assets, QObject* parent) : QWebEngineUrlSchemeHandler(parent), assets_(assets) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    EmbeddedAssets assets_;
};

class LocalFileSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    LocalFileSchemeHandler(FileScope& scope, QObject* parent) : QWebEngineUrlSchemeHandler(parent), scope_(scope) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    FileScope& scope_;
};

}  // namespace fennick::app
