// SPDX-License-Identifier: GPL-3.0-or-later
// Build-time helper: renders an SVG file into a square PNG for the hicolor icon theme.
// Usage: nms_svg_to_png INPUT.svg SIZE OUTPUT.png

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    // Painting into an image needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 4) {
        std::fputs("usage: nms_svg_to_png INPUT.svg SIZE OUTPUT.png\n", stderr);
        return 2;
    }
    bool bNumber = false;
    const int nSize = args.at(2).toInt(&bNumber);
    if (!bNumber || nSize < 16 || nSize > 1024) {
        std::fprintf(stderr, "nms_svg_to_png: bad size %s\n", qPrintable(args.at(2)));
        return 2;
    }
    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "nms_svg_to_png: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    QImage image(nSize, nSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        renderer.render(&painter);
    }
    if (!image.save(args.at(3), "PNG")) {
        std::fprintf(stderr, "nms_svg_to_png: cannot write %s\n", qPrintable(args.at(3)));
        return 1;
    }
    return 0;
}
