#pragma once
// What a page may navigate to, and which links leave the program for the system's applications.
#include <QUrl>

namespace fennick::app {

inline constexpr const char* APP_SCHEME = "fennick";
inline constexpr const char* FILE_SCHEME = "fennick-file";
inline constexpr const char* APP_HOST = "localhost";

// fennick://localhost/…: the program's own pages.
bool is_app_url(const QUrl& url);

// http and https with a host, mailto and tel; nothing else (file:, javascript:, data: never).
bool is_external_link_allowed(const QUrl& url);

// An application path ("/settings", "/prompts?x") resolved against the program's origin; an
// invalid QUrl when the text is not a path of that origin.
QUrl app_url_for_path(const QString& path);

}  // namespace fennick::app
