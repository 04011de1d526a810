// The one line about transparency, on a desktop with and without a
// compositing manager (tests/desktop.sh --no-compositor).
#include <QTest>

#include "fixture.h"

using namespace orbeltest;

class ShellCompositorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void transparencyNeedsACompositor() {
        const bool composited = qEnvironmentVariable("ORBEL_DESKTOP_COMPOSITOR") != "0";
        Hosted host;
        QVERIFY2(host.start(), qPrintable(host.devtools.lastError()));
        QVERIFY(host.quit());
        const QString err = host.program->stderrText();
        const QString line =
            "loom: no compositing manager runs, so the window's transparent parts show black; "
            "transparency needs a compositor\n";
        QCOMPARE(err.count(line), composited ? 0 : 1);
    }
};

QTEST_GUILESS_MAIN(ShellCompositorTest)
#include "tst_shell_compositor.moc"
