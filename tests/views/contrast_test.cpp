// Every text of the strip and the open bubble reads on the surface actually drawn behind it:
// 4.5:1 for body text, 3:1 for large text (WCAG 2), measured from rendered pixels, in every demo
// scenario, light and dark, on the translucent surface over the desktop that shows through it
// least kindly and on the opaque surface drawn where no compositing manager runs.

#include "bubble/bubble_controller.h"
#include "bubble/bubble_model.h"
#include "core/face.h"
#include "look/view_engine.h"
#include "proxy/demo.h"
#include "support/demo_store.h"
#include "support/patience.h"
#include "support/quick_scene.h"
#include "support/strip_scene.h"

#include <QFont>
#include <QPainter>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace brindle {
namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(QColor c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(QColor a, QColor b) {
    const auto [dark, light] = std::minmax(luminance(a), luminance(b));
    return (light + 0.05) / (dark + 0.05);
}

TEST(contrast, ratio_follows_wcag) {
    EXPECT_NEAR(21.0, contrast(Qt::black, Qt::white), 1e-9);
    EXPECT_NEAR(1.0, contrast(QColor("#777777"), QColor("#777777")), 1e-9);
    // #767676 on white is the lightest grey that reaches 4.5:1.
    EXPECT_NEAR(4.54, contrast(QColor("#767676"), Qt::white), 0.01);
}

// The window's pixels as they show over an opaque backdrop.
QImage over(QImage window, QColor backdrop) {
    // The software renderer labels its premultiplied pixels RGB32.
    window.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(window.size(), QImage::Format_RGB32);
    out.fill(backdrop);
    QPainter painter(&out);
    painter.drawImage(QPoint(0, 0), window);
    return out;
}

// WCAG's large text: 18 points, or 14 points bold (24 and 18.7 pixels).
bool large(const QFont& font) {
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
    return pixels >= 24 || (pixels >= 18.66 && font.weight() >= QFont::DemiBold);
}

// The part of the item that shows: its bounds cut by every clipping item above it.
QRectF shownRect(QQuickItem* item) {
    QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem* above = item->parentItem(); above; above = above->parentItem()) {
        if (above->clip())
            rect &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
    }
    return rect;
}

double opacityOf(QQuickItem* item) {
    double opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

struct Reading {
    QString text;
    double ratio = 0;
    double needed = 0;
};

// Each shown text under `root`: its colour, at the opacity it is drawn with, over the colour
// most of its box shows in the rendered pixels (the surface behind it), against that surface.
// The declared colour rather than the darkest pixel of a glyph: antialiasing thins small text
// by amounts that vary with the font, which WCAG leaves out.
std::vector<Reading> readings(QQuickItem* root, const QImage& image) {
    std::vector<Reading> out;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (!item->isVisible() || item->opacity() <= 0.01)
            return;
        const double opacity = opacityOf(item);
        if (item->inherits("QQuickText") &&
            !item->property("text").toString().trimmed().isEmpty() && opacity > 0.01) {
            const QRect box = shownRect(item).toAlignedRect() & image.rect();
            if (box.width() > 2 && box.height() > 2) {
                std::map<QRgb, int> counts;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x)
                        ++counts[image.pixel(x, y)];
                const QColor surface(std::max_element(counts.begin(), counts.end(),
                                                      [](const auto& a, const auto& b) {
                                                          return a.second < b.second;
                                                      })
                                         ->first);
                QColor ink = item->property("color").value<QColor>();
                ink.setAlphaF(ink.alphaF() * opacity);
                const QColor drawn = test::over(ink, surface);
                const QFont font = item->property("font").value<QFont>();
                out.push_back({item->property("text").toString(), contrast(drawn, surface),
                               large(font) ? 3.0 : 4.5});
            }
        }
        for (QQuickItem* child : item->childItems())
            visit(child);
    };
    visit(root);
    return out;
}

struct Look {
    bool dark;
    bool opaque;
    // What shows through a translucent surface least kindly; black where no compositor runs.
    QColor backdrop() const { return opaque || !dark ? QColor(Qt::black) : QColor(Qt::white); }
    std::string name() const {
        return std::string(dark ? "dark" : "light") + (opaque ? ", opaque" : ", translucent");
    }
};

const Look looks[] = {{false, false}, {false, true}, {true, false}, {true, true}};

void setTheme(QQmlEngine& engine, const char* property, bool value) {
    QQmlComponent probe(&engine);
    probe.setData("import QtQml\nimport Brindle\nQtObject { property QtObject theme: Theme }",
                  QUrl(QStringLiteral("qrc:/brindle/ContrastProbe.qml")));
    const std::unique_ptr<QObject> holder(probe.create());
    QObject* theme = holder ? holder->property("theme").value<QObject*>() : nullptr;
    ASSERT_TRUE(theme);
    theme->setProperty(property, value);
}

class contrast_scenario : public testing::TestWithParam<std::string> {};

TEST_P(contrast_scenario, every_text_of_the_open_bubble_reads) {
    const auto reset = qScopeGuard([] {
        setViewsDark(false);
        setTheme(viewEngine(), "opaque", false);
    });
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name());
        setViewsDark(look.dark);
        setTheme(viewEngine(), "opaque", look.opaque);
        test::BubbleDemoStore demo(GetParam());
        BubbleController bubble(demo.store(), {});
        bubble.show(QRectF(290, 540, 220, 44), std::nullopt, std::nullopt, nullptr);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !bubble.model().clock().running(); }, test::patience));
        QQuickWindow* window = bubble.window();
        ASSERT_TRUE(window);
        const QImage image = over(window->grabWindow(), look.backdrop());
        const auto found = readings(window->contentItem(), image);
        EXPECT_GE(found.size(), 10u);
        for (const Reading& r : found)
            EXPECT_GE(r.ratio, r.needed) << '"' << r.text.toStdString() << '"';
        bubble.hide();
    }
}

TEST_P(contrast_scenario, every_text_of_the_strip_reads) {
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name());
        test::BubbleDemoStore demo(GetParam());
        test::StripScene s(Face(demo.store().summary(), demo.store().stale()), look.dark);
        ASSERT_TRUE(s.root);
        s.root->setProperty("opaque", look.opaque);
        s.scene.window().setColor(look.backdrop());
        ASSERT_TRUE(s.appeared());
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.strip->opacity() > 0.999; }, test::patience));
        const QImage image = s.scene.grab();
        const auto found = readings(s.strip, image);
        EXPECT_GE(found.size(), 2u);
        for (const Reading& r : found)
            EXPECT_GE(r.ratio, r.needed) << '"' << r.text.toStdString() << '"';
    }
}

INSTANTIATE_TEST_SUITE_P(, contrast_scenario, testing::ValuesIn(Demo::scenarios()),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace brindle
