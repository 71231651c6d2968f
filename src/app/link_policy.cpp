/*
 * Checks URLs against the program's origin and the external link schemes.
 */
#include "app/link_policy.hpp"

namespace fennick::app {

bool is_app_url(const QUrl& url) {
    // Any port or user info makes the URL foreign, even with the right scheme and host.
    return url.isValid() && url.scheme() == QLatin1String(APP_SCHEME) && url.host() == QLatin1String(APP_HOST) &&
           url.port() == -1 && url.userInfo().isEmpty();
}

bool is_external_link_allowed(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme();  // QUrl lower-cases the scheme
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel")) return !url.path().isEmpty();
    return false;
}

QUrl app_url_for_path(const QString& path) {
    // A path must start with exactly one "/" and have no backslash.
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//")) || path.contains(QLatin1Char('\\')))
        return {};
    QUrl url(QStringLiteral("fennick://localhost") + path, QUrl::StrictMode);
    // Parsed strictly, then rechecked, so text that makes an invalid URL or a different origin
    // gives an empty QUrl.
    if (!is_app_url(url)) return {};
    return url;
}

}  // namespace fennick::app
