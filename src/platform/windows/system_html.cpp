// The clipboard's own "HTML Format" block, header included, as Qt hands it on.
#include "platform/qt/system_html.hpp"

#include <QMimeData>
#include <QString>

namespace fennick::platform {

std::optional<ClipboardHtmlData> system_html_block(const QMimeData& data) {
    const QString cf_html = QStringLiteral("application/x-qt-windows-mime;value=\"HTML Format\"");
    if (!data.hasFormat(cf_html)) return std::nullopt;
    return ClipboardHtmlData{ClipboardHtmlForm::windows_cf_html, data.data(cf_html).toStdString()};
}

}  // namespace fennick::platform
