// The icon built into the host: the committed file's bytes, and a picture that
// Qt's icon reader (what the tray loads it with) decodes at all nine sizes.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include "orbel/app_icon.h"

namespace {

enum class Part { Clear, Dark, Ring, Glass };

struct Probe {
    double x, y;  // canvas units, y down
    Part part;
    int minSize;  // below this the spot is smaller than a pixel
};

// Where a person looks: outside the square, the square itself, the circle
// around the camera, the camera body and stand, the two greens of the lens,
// the highlight.
const Probe kProbes[] = {
    {0.004, 0.004, Part::Clear, 16}, {0.996, 0.996, Part::Clear, 16}, {0.5, 0.06, Part::Dark, 24},
    {0.06, 0.5, Part::Dark, 24},     {0.5, 0.2, Part::Clear, 16},     {0.25, 0.72, Part::Clear, 16},
    {0.32, 0.455, Part::Dark, 32},   {0.5, 0.718, Part::Dark, 48},    {0.5, 0.3625, Part::Ring, 48},
    {0.54, 0.47, Part::Glass, 32},   {0.468, 0.423, Part::Clear, 64},
};

int lightness(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); }

}  // namespace

class AppIcon : public QObject {
    Q_OBJECT
private slots:
    void bytesAreTheCommittedFile() {
        QFile f(QStringLiteral(ORBEL_SOURCE_DIR "/resources/orbel.ico"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        const std::string_view icon = orbel::appIcon();
        QCOMPARE(icon.size(), size_t(204769));
        QVERIFY(QByteArray(icon.data(), qsizetype(icon.size())) == file);
    }

    void pictureAtEverySize() {
        const std::string_view icon = orbel::appIcon();
        QByteArray bytes = QByteArray::fromRawData(icon.data(), qsizetype(icon.size()));
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QImageReader reader(&buffer, "ico");
        QCOMPARE(reader.imageCount(), 9);
        const int sizes[] = {16, 24, 32, 48, 64, 72, 96, 128, 256};
        for (int k = 0; k < 9; ++k) {
            QVERIFY(reader.jumpToImage(k));
            const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
            const int size = sizes[k];
            QCOMPARE(image.size(), QSize(size, size));
            QRgb dark = 0, ring = 0, glass = 0;
            for (const Probe& p : kProbes) {
                if (size < p.minSize) continue;
                const QRgb c = image.pixel(int(p.x * size), int(p.y * size));
                const QByteArray where = QByteArray::number(size) + " px at " + QByteArray::number(p.x) + "," +
                                         QByteArray::number(p.y) + ": " + QByteArray::number(c, 16);
                if (p.part == Part::Clear) {
                    QVERIFY2(qAlpha(c) == 0, where);
                    continue;
                }
                QVERIFY2(qAlpha(c) == 255, where);
                // Teal green: green leads, red trails.
                QVERIFY2(qGreen(c) > qRed(c) + 30 && qGreen(c) >= qBlue(c), where);
                (p.part == Part::Dark ? dark : p.part == Part::Ring ? ring : glass) = c;
            }
            if (dark) QVERIFY2(lightness(dark) < 250, QByteArray::number(size));
            if (dark && glass) QVERIFY(lightness(glass) > lightness(dark) + 150);
            if (ring && glass)
                QVERIFY(lightness(glass) > lightness(ring) + 60 && lightness(ring) > lightness(dark) + 60);
        }
    }
};

QTEST_GUILESS_MAIN(AppIcon)
#include "tst_app_icon.moc"
