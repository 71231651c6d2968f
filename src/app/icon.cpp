#include "app/icon.hpp"

#include <QImage>
#include <QPixmap>

#include "app/app_context.hpp"
#include "app/file_scope_global.hpp"

namespace fennick::app {

QIcon default_qicon() {
    const DefaultIcon& rgba = default_window_icon();
    QImage image(rgba.data(), 16, 16, 16 * 4, QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(image.copy()));
}

FileScope& local_file_scope() {
    static FileScope scope;
    return scope;
}

}  // namespace fennick::app
