// The style's pictures read ahead of the first paint: a group box drawn by Fusion then loads no
// image plug-in, and looks as it does when Fusion reads its picture itself.

#include <gtest/gtest.h>

#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <memory>

#include "gui/widget_style.h"

namespace tavrelle {
namespace {

// Whether an image plug-in of Qt's is loaded into this process (Linux's list of mappings).
bool image_plugin_loaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("/imageformats/");
}

QImage drawn(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

TEST(StylePictures, AGroupBoxDrawnByFusionLoadsNoImagePluginAndLooksTheSame) {
#ifndef __linux__
    GTEST_SKIP() << "the loaded libraries are read from Linux's /proc/self/maps";
#endif
    if (image_plugin_loaded()) GTEST_SKIP() << "an earlier test of this process loaded them";
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
    ASSERT_NE(fusion, nullptr);
    QGroupBox box(QStringLiteral("外周の余白"));
    box.setStyle(fusion.get());
    auto* rows = new QVBoxLayout(&box);
    rows->addWidget(new QLabel(QStringLiteral("上:")));
    box.resize(240, 90);

    QPixmapCache::clear();
    cache_style_pictures();
    const QImage ahead = drawn(box);
    EXPECT_FALSE(image_plugin_loaded());

    // Fusion's own reading of the picture, as without the cache.
    QPixmapCache::clear();
    const QImage its_own = drawn(box);
    EXPECT_EQ(ahead, its_own);
}

}  // namespace
}  // namespace tavrelle
