#include <gtest/gtest.h>

#include "app/icon.hpp"

namespace fennick::app {
namespace {

// The icon comes from the embedded icon group: a missing resource or image reader would leave
// every window and the tray without one.
TEST(DefaultIcon, IsTheFirstImageOfTheIconGroup) {
    const QImage image = default_icon_image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(image.size(), QSize(16, 16));
    struct Pixel {
        int x, y;
        QRgb rgba;
    };
    for (const Pixel& p : {Pixel{0, 0, qRgba(0, 0, 0, 0)}, Pixel{2, 1, qRgba(20, 184, 166, 40)},
                           Pixel{3, 1, qRgba(20, 184, 166, 179)}, Pixel{4, 1, qRgba(20, 184, 166, 255)}})
        EXPECT_EQ(image.pixel(p.x, p.y), qPremultiply(p.rgba)) << p.x << "," << p.y;
}

}  // namespace
}  // namespace fennick::app
