/*
 * Loads the program icon from the embedded resource.
 */
#include "app/icon.hpp"

#include <QImageReader>
#include <QPixmap>

namespace fennick::app {

QImage default_icon_image() {
    QImageReader reader(QStringLiteral(":/icon.ico"));
    // QImageReader gives the file's first image, or a null image on failure.
    return reader.read();
}

QIcon default_qicon() { return QIcon(QPixmap::fromImage(default_icon_image())); }

}  // namespace fennick::app
