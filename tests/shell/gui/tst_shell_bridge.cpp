// Bound calls and host events in the real page, through the binding
// namespace alone (no generated stubs).
#include <QTest>

#include "fixture.h"

using namespace orbeltest;

namespace {
const QString App = QStringLiteral("window.loom.main.App");

// Whether the promise settles within ms: "pending", or {"ok"}/{"err"}.
QString settleWithin(const QString& expr, int ms) {
    return QStringLiteral(
               "Promise.race([(%1).then(v => ({ok: v}), e => ({err: e})),"
               " new Promise(r => setTimeout(() => r('pending'), %2))])")
        .arg(expr)
        .arg(ms);
}
}  // namespace

class ShellBridgeTest : public QObject {
    Q_OBJECT
    Hosted host;

    QJsonValue evalAwait(const QString& js) { return host.eval(js, true); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(host.start(), qPrintable(host.devtools.lastError()));
        // The start-up callback has stored the context once Ctx gives one.
        QTRY_VERIFY(host.call(App + ".Ctx()").value("ok").isObject());
    }
    void cleanupTestCase() { QVERIFY(host.quit()); }

    void callsSettle_data() {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QJsonObject>("want");
        const auto ok = [](QJsonValue v) { return QJsonObject{{"ok", v}}; };
        const auto err = [](QString e) { return QJsonObject{{"err", e}}; };
        QTest::newRow("int") << App + ".Echo(150)" << ok(150);
        QTest::newRow("negative") << App + ".Echo(-20)" << ok(-20);
        QTest::newRow("null is 0") << App + ".Echo(null)" << ok(0);
        QTest::newRow("undefined travels as null") << App + ".Echo(undefined)" << ok(0);
        QTest::newRow("void") << App + ".Nothing()" << ok(QJsonValue::Null);
        QTest::newRow("list") << App + ".Count([{name: 'a', size: 2}, null, {SIZE: 3}])" << ok(5);
        QTest::newRow("null list") << App + ".Count(null)" << ok(0);
        QTest::newRow("context carries nothing") << App + ".Ctx()" << ok(QJsonObject{});
        QTest::newRow("too many") << App + ".Echo(150, 200)"
                                  << err("error parsing arguments: received 2 arguments to method "
                                         "'main.App.Echo', expected 1");
        QTest::newRow("too few") << App + ".Echo()"
                                 << err("error parsing arguments: received 0 arguments to method "
                                        "'main.App.Echo', expected 1");
    }
    void callsSettle() {
        QFETCH(QString, expr);
        QFETCH(QJsonObject, want);
        QCOMPARE(host.call(expr), want);
    }

    // The rejection reason is the host's text itself, not an error object.
    void refusedArgumentsReject_data() {
        QTest::addColumn<QString>("expr");
        QTest::newRow("fraction") << App + ".Echo(150.5)";
        QTest::newRow("string") << App + ".Echo('150')";
        QTest::newRow("boolean") << App + ".Echo(true)";
        QTest::newRow("not a list") << App + ".Count({})";
        QTest::newRow("wrong member type") << App + ".Count([{size: 'x'}])";
    }
    void refusedArgumentsReject() {
        QFETCH(QString, expr);
        const QJsonValue reason = host.call(expr).value("err");
        QVERIFY2(reason.isString(), qPrintable(expr));
        QVERIFY2(reason.toString().startsWith("error parsing arguments: "), qPrintable(reason.toString()));
    }

    void answersOutOfOrderSettleTheirOwnCalls() {
        const QJsonValue order = evalAwait(QStringLiteral(R"((async () => {
            const done = [];
            const slow = %1.Slow(800).then(v => done.push(['slow', v]));
            const fast = %1.Slow(10).then(v => done.push(['fast', v]));
            await Promise.all([slow, fast]);
            return done;
        })())")
                                               .arg(App));
        QCOMPARE(order.toArray(), (QJsonArray{QJsonArray{"fast", 10}, QJsonArray{"slow", 800}}));
    }

    // Ids are drawn again while a pending call holds the same one.
    void takenIdsAreDrawnAgain() {
        const QJsonValue got = evalAwait(QStringLiteral(R"((async () => {
            const real = crypto.getRandomValues;
            const draws = [7, 7, 8];
            crypto.getRandomValues = (a) => { a[0] = draws.shift(); return a; };
            try {
                const a = %1.Slow(300), b = %1.Slow(20);
                return [await a, await b, draws.length];
            } finally { crypto.getRandomValues = real; }
        })())")
                                             .arg(App));
        QCOMPARE(got.toArray(), (QJsonArray{300, 20, 0}));
    }

    void eventOfACallArrivesBeforeItsReply() {
        const QJsonValue got = evalAwait(QStringLiteral(R"((async () => {
            window.seen = [];
            const atReply = await %1.Ping(7).then(v => [v, window.seen.slice()]);
            return atReply;
        })())")
                                             .arg(App));
        QCOMPARE(got.toArray(), (QJsonArray{7, QJsonArray{QJsonArray{"ping", 7}}}));
    }

    void listenersRunLastFirstAndCanBeRemoved() {
        const QJsonValue got = evalAwait(QStringLiteral(R"((async () => {
            const { EventsOn, EventsOff } = await import('/runtime/runtime.js');
            const log = [];
            const offA = EventsOn('ping', (n) => log.push('a' + n));
            EventsOn('ping', (n) => log.push('b' + n));
            EventsOn('ping', () => { throw new Error('a failing listener'); });
            await %1.Ping(1);
            offA();
            offA();
            await %1.Ping(2);
            EventsOff('ping');
            await %1.Ping(3);
            let typeError = false;
            try { EventsOn('ping', 'not a function'); } catch (e) { typeError = e instanceof TypeError; }
            return [log, typeError];
        })())")
                                             .arg(App));
        QCOMPARE(got.toArray(), (QJsonArray{QJsonArray{"b1", "a1", "b2"}, true}));
    }

    void emitFromTheUiThreadReachesTheListener() {
        const QJsonValue got = evalAwait(QStringLiteral(R"((async () => {
            const { EventsOn } = await import('/runtime/runtime.js');
            const heard = new Promise(r => { const off = EventsOn('ping', (t) => { off(); r(typeof t); }); });
            await %1.PingFromUi();
            return heard;
        })())")
                                             .arg(App));
        QCOMPARE(got.toString(), QString("number"));
    }

    void faultsAndUnsendableCallsStayPending() {
        QCOMPARE(evalAwait(settleWithin(App + ".Fail()", 1000)).toString(), QString("pending"));
        QCOMPARE(evalAwait(settleWithin("(() => { const a = []; a.push(a); return " + App + ".Echo(a); })()", 500))
                     .toString(),
                 QString("pending"));
        QTRY_VERIFY(host.program->stderrText().contains("a test fault"));
    }

    // A call the decoder refuses (too large, too deep, a lone surrogate is
    // not one) still settles the page's promise.
    void refusedCallsAreAnswered() {
        const QVariant big = evalAwait(settleWithin(App + ".Echo('x'.repeat(2 << 20))", 5000));
        QVERIFY2(big.toMap().value("err").toString().startsWith("error parsing arguments: "),
                 qPrintable(big.toString()));
        const QVariant tooDeep =
            evalAwait(settleWithin(App + ".Echo(JSON.parse('['.repeat(70) + ']'.repeat(70)))", 5000));
        QVERIFY2(tooDeep.toMap().value("err").toString().startsWith("error parsing arguments: "),
                 qPrintable(tooDeep.toString()));
        // Echo takes a number: the refusal is the argument's, so the message
        // itself, lone surrogate and all, was read.
        const QVariant lone = evalAwait(settleWithin(App + ".Echo('a\\ud800b')", 5000));
        const QString loneErr = lone.toMap().value("err").toString();
        QVERIFY2(loneErr.startsWith("error parsing arguments: ") && !loneErr.contains("JSON"), qPrintable(loneErr));
    }

    // Messages without a usable call id are dropped with one line each, and
    // so is a call of no bound name; the host carries on.
    void malformedMessagesAreDropped() {
        const QString before = host.program->stderrText();
        const QStringList bad = {
            "'not json'",
            "JSON.stringify({id: 1, name: 'main.App.Echo', args: [1]})",
            "JSON.stringify({id: 'x-2', name: 'main.App.Nope', args: []})",
            "'[' .repeat(100000)",
        };
        for (const QString& msg : bad) host.eval("window.loom._channel.call(" + msg + "), 1");
        QTRY_COMPARE(host.program->stderrText().mid(before.size()).count('\n'), bad.size());
        QCOMPARE(host.call(App + ".Echo(5)"), (QJsonObject{{"ok", 5}}));
    }
};

QTEST_GUILESS_MAIN(ShellBridgeTest)
#include "tst_shell_bridge.moc"
