// The tray facility's table without a display, over a recording backend that
// places entries the way a menu does (by ascending id within each menu).
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "tray/facility.h"
#include "tray/md5.h"
#include "tray/systray.h"

using namespace tray;
using Done = platform::Result<>;
using namespace std::string_literals;

namespace {

class FakeBackend : public detail::Backend {
public:
    Done setIcon(const std::string& path) override {
        std::lock_guard<std::mutex> g(m);
        iconPath = path;
        return {};
    }
    Done setTooltip(const std::string& text) override {
        std::lock_guard<std::mutex> g(m);
        tooltip = text;
        return {};
    }
    Done addEntry(uint32_t id, uint32_t parent, const std::string& title) override {
        std::lock_guard<std::mutex> g(m);
        if (title == "FAIL") return platform::fail("refused by the toolkit");
        if (title == "ENDED") return platform::fail(detail::kLoopEnded);
        if (parent && !placed.count(parent)) return platform::fail("parent not placed");
        insert(parent, id);
        titles[id] = title;
        return {};
    }
    Done addSeparator(uint32_t id) override {
        std::lock_guard<std::mutex> g(m);
        insert(0, id);
        return {};
    }
    Done removeEntry(uint32_t id) override {
        std::lock_guard<std::mutex> g(m);
        ++removals;
        for (auto& [parent, ids] : menus) {
            auto it = std::find(ids.begin(), ids.end(), id);
            if (it != ids.end()) {
                ids.erase(it);
                return {};
            }
        }
        return platform::fail("not in any menu");
    }
    void quit() override { ++quits; }

    std::vector<uint32_t> menu(uint32_t parent) {
        std::lock_guard<std::mutex> g(m);
        return menus[parent];
    }

    std::mutex m;
    std::map<uint32_t, std::vector<uint32_t>> menus;
    std::map<uint32_t, std::string> titles;
    std::set<uint32_t> placed;
    std::string iconPath, tooltip;
    int removals = 0;
    std::atomic<int> quits{0};

private:
    void insert(uint32_t parent, uint32_t id) {
        auto& ids = menus[parent];
        ids.insert(std::upper_bound(ids.begin(), ids.end(), id), id);
        placed.insert(id);
    }
};

// A fresh table registered over a fake backend; null backend: registration failed.
FakeBackend* freshTray(bool working = true, std::function<void()> onReady = {}, std::function<void()> onExit = {}) {
    detail::resetForTest();
    FakeBackend* fake = nullptr;
    detail::registerWith(
        [&]() -> platform::Result<std::unique_ptr<detail::Backend>> {
            if (!working) return platform::fail("no display");
            auto b = std::make_unique<FakeBackend>();
            fake = b.get();
            return std::unique_ptr<detail::Backend>(std::move(b));
        },
        std::move(onReady), std::move(onExit));
    return fake;
}

// Collects what is written to the standard error stream meanwhile.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = dup(2);
        file_ = std::tmpfile();
        dup2(fileno(file_), 2);
    }
    ~StderrCapture() { restore(); }
    QStringList lines() {
        restore();
        std::rewind(file_);
        QByteArray all;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) all.append(buf, qsizetype(n));
        QStringList out = QString::fromUtf8(all).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return out;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    FILE* file_ = nullptr;
};

std::vector<uint32_t> ids(std::initializer_list<uint32_t> l) { return l; }

}  // namespace

class TrayModel : public QObject {
    Q_OBJECT
private slots:
    void fixedEntrySequence();
    void ascendingOrderPerMenu();
    void hiddenEntries();
    void picking();
    void failuresLogOneLineAndReturnEntries_data();
    void failuresLogOneLineAndReturnEntries();
    void loopEndedIsSaidOnce();
    void notReadyStillReturnsEntriesAndWritesIcon();
    void registration();
    void iconFile();
    void md5MatchesReference();
    void tooltipEndsAtNul();
    void quitActsOnce();
    void concurrentAddsAndHides();
};

void TrayModel::fixedEntrySequence() {
    FakeBackend* fake = freshTray();
    MenuItem* size = AddMenuItem("Size", "Change window size");
    MenuItem* small = AddSubMenuItem(size, "Small (150px)", "Set size to 150px");
    AddSubMenuItem(size, "Medium (220px)", "Set size to 220px");
    MenuItem* large = AddSubMenuItem(size, "Large (350px)", "Set size to 350px");
    MenuItem* full = AddMenuItem("Toggle Fullscreen", "Switch to full screen mode");
    MenuItem* camera = AddMenuItem("Select Camera", "Choose which camera to display");
    AddSeparator();
    MenuItem* mirror = AddMenuItem("Toggle Mirror", "Flip the camera feed horizontally");
    AddMenuItem("Troubleshoot Camera", "Reload the camera stream");
    AddSeparator();
    MenuItem* quit = AddMenuItem("Quit", "Exit Orbel");

    QCOMPARE(size->id(), 1u);
    QCOMPARE(small->id(), 2u);
    QCOMPARE(large->id(), 4u);
    QCOMPARE(full->id(), 5u);
    QCOMPARE(camera->id(), 6u);
    QCOMPARE(mirror->id(), 8u);
    QCOMPARE(quit->id(), 11u);
    QVERIFY(detail::entryInfo(7)->separator);
    QVERIFY(detail::entryInfo(10)->separator);
    QCOMPARE(detail::entryInfo(5)->tooltip, std::string("Switch to full screen mode"));

    QCOMPARE(detail::menuEntries(0), ids({1, 5, 6, 7, 8, 9, 10, 11}));
    QCOMPARE(detail::menuEntries(1), ids({2, 3, 4}));
    QVERIFY(detail::entryInfo(1)->submenu);
    QVERIFY(!detail::entryInfo(6)->submenu);  // until its first sub-entry

    MenuItem* first = AddSubMenuItem(camera, "fake_device_0", "");
    QCOMPARE(first->id(), 12u);
    QVERIFY(detail::entryInfo(6)->submenu);
    QCOMPARE(detail::menuEntries(6), ids({12}));
    // What the toolkit was told matches the table.
    QCOMPARE(fake->menu(0), detail::menuEntries(0));
    QCOMPARE(fake->menu(1), detail::menuEntries(1));
    QCOMPARE(fake->menu(6), ids({12}));
    QCOMPARE(fake->titles[12], std::string("fake_device_0"));
}

void TrayModel::ascendingOrderPerMenu() {
    FakeBackend* fake = freshTray();
    MenuItem* a = AddMenuItem("A", "");                           // 1
    MenuItem* b = AddMenuItem("B", "");                           // 2
    AddSubMenuItem(a, "a1", "");                                  // 3
    AddMenuItem("C", "");                                         // 4
    AddSubMenuItem(b, "b1", "");                                  // 5
    AddSubMenuItem(a, "a2", "");                                  // 6
    AddSeparator();                                               // 7: always in the root menu
    MenuItem* orphan = AddSubMenuItem(nullptr, "no parent", "");  // 8: root menu
    AddSubMenuItem(orphan, "o1", "");                             // 9

    QCOMPARE(detail::menuEntries(0), ids({1, 2, 4, 7, 8}));
    QCOMPARE(detail::menuEntries(1), ids({3, 6}));
    QCOMPARE(detail::menuEntries(2), ids({5}));
    QCOMPARE(detail::menuEntries(8), ids({9}));
    QCOMPARE(detail::entryInfo(8)->parent, 0u);
    for (uint32_t menu : {0u, 1u, 2u, 8u}) QCOMPARE(fake->menu(menu), detail::menuEntries(menu));
}

void TrayModel::hiddenEntries() {
    FakeBackend* fake = freshTray();
    MenuItem* parent = AddMenuItem("Select Camera", "");
    MenuItem* x = AddSubMenuItem(parent, "X", "");
    MenuItem* y = AddSubMenuItem(parent, "Y", "");
    int runs = 0;
    x->SetAction([&] { ++runs; });
    x->Hide();

    auto info = detail::entryInfo(x->id());
    QVERIFY(info);  // still in the table,
    QVERIFY(info->hidden);
    QVERIFY(info->hasAction);                                     // with its action,
    QCOMPARE(detail::menuEntries(parent->id()), ids({y->id()}));  // but out of its menu
    QCOMPARE(fake->menu(parent->id()), ids({y->id()}));
    detail::activate(x->id());
    QCOMPARE(runs, 0);

    // Hiding again changes nothing; nothing brings it back.
    x->Hide();
    QCOMPARE(fake->removals, 1);
    MenuItem* z = AddSubMenuItem(parent, "Z", "");
    QCOMPARE(detail::menuEntries(parent->id()), ids({y->id(), z->id()}));

    // A header whose sub-entries are all hidden stays a (now empty) submenu.
    y->Hide();
    z->Hide();
    QVERIFY(detail::entryInfo(parent->id())->submenu);
    QVERIFY(detail::menuEntries(parent->id()).empty());
    QVERIFY(fake->menu(parent->id()).empty());
    QCOMPARE(detail::menuEntries(0), ids({parent->id()}));

    // A hidden header takes its sub-entries out with it: one added under it
    // later stays in the table but never reaches the toolkit, and hiding
    // either asks nothing of the toolkit and logs nothing.
    MenuItem* header = AddMenuItem("Header", "");
    MenuItem* below = AddSubMenuItem(header, "below", "");
    header->Hide();
    StderrCapture err;
    MenuItem* late = AddSubMenuItem(header, "late", "");
    QCOMPARE(detail::entryInfo(late->id())->parent, header->id());
    QVERIFY(!fake->titles.count(late->id()));
    below->Hide();
    late->Hide();
    QCOMPARE(fake->removals, 4);  // x, y, z and the header
    QCOMPARE(err.lines(), QStringList());
}

void TrayModel::picking() {
    freshTray();
    MenuItem* plain = AddMenuItem("no action", "");
    MenuItem* self = AddMenuItem("hides itself", "");
    std::vector<std::string> ran;
    // An action may call the facility: the table's lock is not held meanwhile.
    self->SetAction([&] {
        ran.push_back("self");
        self->Hide();
        AddMenuItem("added by an action", "");
    });
    detail::activate(plain->id());
    detail::activate(999);
    AddSeparator();
    detail::activate(3);  // a separator
    QVERIFY(ran.empty());

    detail::activate(self->id());
    QCOMPARE(ran.size(), size_t(1));
    QVERIFY(detail::entryInfo(self->id())->hidden);
    QCOMPARE(detail::entryCount(), size_t(4));

    // A later SetAction replaces the earlier one whole.
    plain->SetAction([&] { ran.push_back("first"); });
    plain->SetAction([&] { ran.push_back("second"); });
    detail::activate(plain->id());
    QCOMPARE(ran.back(), std::string("second"));

    // An action that throws is logged, not fatal.
    plain->SetAction([] { throw std::runtime_error("boom"); });
    StderrCapture err;
    detail::activate(plain->id());
    QCOMPARE(err.lines(), QStringList{"tray: action of entry 1: boom"});
}

void TrayModel::loopEndedIsSaidOnce() {
    freshTray();
    StderrCapture err;
    for (int i = 0; i < 50; ++i) QVERIFY(AddMenuItem("ENDED", ""));
    QCOMPARE(err.lines(), QStringList{"tray: add entry 1: the UI thread's loop has ended"});
}

void TrayModel::failuresLogOneLineAndReturnEntries_data() {
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QString>("line");
    QTest::newRow("NUL in the title") << QByteArray("Cam\0era", 7)
                                      << "tray: add entry 2: the title holds a NUL character";
    QTest::newRow("toolkit refuses") << QByteArray("FAIL") << "tray: add entry 2: refused by the toolkit";
}

void TrayModel::failuresLogOneLineAndReturnEntries() {
    QFETCH(QByteArray, title);
    QFETCH(QString, line);
    FakeBackend* fake = freshTray();
    AddMenuItem("before", "");
    StderrCapture err;
    MenuItem* bad = AddMenuItem(std::string_view(title.constData(), size_t(title.size())), "");
    QVERIFY(bad);
    QCOMPARE(bad->id(), 2u);  // the id is taken all the same
    QCOMPARE(err.lines(), QStringList{line});
    QVERIFY(!detail::entryInfo(2)->inMenu);
    QCOMPARE(detail::menuEntries(0), ids({1}));

    // Its sub-entries cannot show either; the action can be set but never runs.
    StderrCapture err2;
    MenuItem* child = AddSubMenuItem(bad, "child", "");
    QCOMPARE(err2.lines(), QStringList{"tray: add sub-entry 3: the parent entry 2 is not in the menu"});
    bool ran = false;
    bad->SetAction([&] { ran = true; });
    QVERIFY(detail::entryInfo(2)->hasAction);
    child->Hide();  // nothing to take out of a menu: no line, no toolkit call
    QCOMPARE(fake->removals, 0);
    AddMenuItem("after", "");
    QCOMPARE(detail::menuEntries(0), ids({1, 4}));
    Q_UNUSED(ran);
}

void TrayModel::notReadyStillReturnsEntriesAndWritesIcon() {
    QTemporaryDir tmp;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp.path()));
    StderrCapture err;
    QVERIFY(!freshTray(false));
    SetIcon("icon bytes");
    SetTooltip("Orbel Floating Camera");
    MenuItem* a = AddMenuItem("Size", "");
    MenuItem* b = AddSubMenuItem(a, "Small (150px)", "");
    AddSeparator();
    a->SetAction([] {});
    b->Hide();
    Quit();
    const QStringList lines = err.lines();

    QVERIFY(a && b);
    QCOMPARE(a->id(), 1u);
    QCOMPARE(b->id(), 2u);
    QVERIFY(detail::menuEntries(0).empty());
    const QString notReady = QStringLiteral(": the tray is not ready (its registration failed or never ran)");
    QCOMPARE(lines,
             QStringList({"tray: register: no display", "tray: set icon" + notReady, "tray: set tooltip" + notReady,
                          "tray: add entry 1" + notReady, "tray: add sub-entry 2" + notReady,
                          "tray: add separator 3" + notReady, "tray: quit" + notReady}));
    QVERIFY(QFile::exists(tmp.filePath("orbel-tray-icon-" + QString::fromStdString(detail::md5Hex("icon bytes")))));
}

void TrayModel::registration() {
    std::atomic<int> readyRuns{0};
    std::thread::id readyThread;
    std::mutex m;
    StderrCapture err;
    freshTray(false, [&] { ++readyRuns; });
    freshTray(true, [&] {
        std::lock_guard<std::mutex> g(m);
        readyThread = std::this_thread::get_id();
        ++readyRuns;
    });
    // A second registration of the same table is refused.
    detail::registerWith(
        []() -> platform::Result<std::unique_ptr<detail::Backend>> {
            return std::unique_ptr<detail::Backend>(std::make_unique<FakeBackend>());
        },
        [&] { readyRuns += 10; }, {});
    QTRY_COMPARE(readyRuns.load(), 1);
    {
        std::lock_guard<std::mutex> g(m);
        QVERIFY(readyThread != std::this_thread::get_id());  // on a task of its own
    }
    QTest::qWait(50);
    QCOMPARE(readyRuns.load(), 1);
    QCOMPARE(err.lines(), QStringList({"tray: register: no display", "tray: register: already registered"}));
}

void TrayModel::iconFile() {
    QTemporaryDir tmp;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp.path()));
    FakeBackend* fake = freshTray();
    const std::string bytesA = "\x00\x00\x01\x00 first icon"s, bytesB = "\x00\x00\x01\x00 other icon"s;
    const QString nameA = "orbel-tray-icon-" +
                          QCryptographicHash::hash(QByteArray::fromStdString(bytesA), QCryptographicHash::Md5).toHex();
    const QString pathA = tmp.filePath(nameA);

    SetIcon(bytesA);
    QCOMPARE(QString::fromStdString(fake->iconPath), pathA);
    QFile a(pathA);
    QVERIFY(a.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), QByteArray::fromStdString(bytesA));
    a.close();
    struct stat before {};
    QCOMPARE(stat(QFile::encodeName(pathA).constData(), &before), 0);

    // Present already: neither rewritten nor replaced.
    QTest::qWait(20);
    SetIcon(bytesA);
    struct stat after {};
    QCOMPARE(stat(QFile::encodeName(pathA).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

    SetIcon(bytesB);
    QVERIFY(fake->iconPath != pathA.toStdString());
    // Exactly the two named files: nothing half-written is left behind.
    QStringList names = QDir(tmp.path()).entryList(QDir::Files);
    names.sort();
    QStringList expected{nameA, "orbel-tray-icon-" + QString::fromStdString(detail::md5Hex(bytesB))};
    expected.sort();
    QCOMPARE(names, expected);

    // No folder to write to: one line, the caller carries on.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp.filePath("missing")));
    qputenv("TMPDIR", QFile::encodeName(tmp.filePath("missing")));
    StderrCapture err;
    SetIcon("third");
    const QStringList lines = err.lines();
    qunsetenv("TMPDIR");
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("tray: set icon: "), qPrintable(lines[0]));
}

void TrayModel::md5MatchesReference() {
    QCOMPARE(detail::md5Hex(""), std::string("d41d8cd98f00b204e9800998ecf8427e"));
    QCOMPARE(detail::md5Hex("The quick brown fox jumps over the lazy dog"),
             std::string("9e107d9d372bb6826bd81d3542a419d6"));
    // Every length around the padding boundaries, and a long one.
    QRandomGenerator rng(7);
    for (int n : {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 204769}) {
        QByteArray data(n, Qt::Uninitialized);
        for (char& c : data) c = char(rng.bounded(256));
        QCOMPARE(QByteArray::fromStdString(detail::md5Hex(std::string_view(data.constData(), size_t(n)))),
                 QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
    }
}

void TrayModel::tooltipEndsAtNul() {
    FakeBackend* fake = freshTray();
    SetTooltip("Orbel Floating Camera");
    QCOMPARE(fake->tooltip, std::string("Orbel Floating Camera"));
    SetTooltip(std::string_view("Orbel\0hidden", 12));
    QCOMPARE(fake->tooltip, std::string("Orbel"));
}

void TrayModel::quitActsOnce() {
    int exits = 0;
    FakeBackend* fake = freshTray(true, {}, [&] { ++exits; });
    Quit();
    Quit();
    QCOMPARE(fake->quits.load(), 1);
    detail::runExit();
    detail::runExit();
    QCOMPARE(exits, 1);
}

// Many threads add root entries, sub-entries and separators and hide some of
// theirs while a "UI" thread picks entries at random.
void TrayModel::concurrentAddsAndHides() {
    FakeBackend* fake = freshTray();
    MenuItem* parent = AddMenuItem("Select Camera", "");
    constexpr int kThreads = 8, kPerThread = 200;
    std::atomic<bool> stop{false};
    std::atomic<int> actionRuns{0};
    std::thread picker([&] {
        uint32_t id = 1;
        while (!stop) {
            detail::activate(id);
            id = id % (kThreads * kPerThread) + 1;
        }
    });
    std::vector<std::vector<MenuItem*>> made(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                MenuItem* item;
                if (i % 10 == 9) {
                    AddSeparator();
                    continue;
                }
                item = (i % 2) ? AddSubMenuItem(parent, "cam", "") : AddMenuItem("root", "");
                item->SetAction([&] { ++actionRuns; });
                made[t].push_back(item);
                if (i % 3 == 0) item->Hide();
            }
        });
    for (auto& w : workers) w.join();
    stop = true;
    picker.join();

    const size_t total = 1 + kThreads * kPerThread;
    QCOMPARE(detail::entryCount(), total);
    std::set<uint32_t> seen;
    for (auto& list : made)
        for (MenuItem* item : list) QVERIFY(seen.insert(item->id()).second);  // never given twice
    QCOMPARE(seen.size(), size_t(kThreads * (kPerThread - kPerThread / 10)));
    for (uint32_t id = 2; id <= total; ++id)  // one counter: no gaps, separators included
        QCOMPARE(seen.count(id) + detail::entryInfo(id)->separator, size_t(1));
    for (uint32_t menu : {0u, parent->id()}) {
        const std::vector<uint32_t> shown = detail::menuEntries(menu);
        QVERIFY(std::is_sorted(shown.begin(), shown.end()));
        QCOMPARE(fake->menu(menu), shown);
        for (uint32_t id : shown) QVERIFY(!detail::entryInfo(id)->hidden);
    }
    size_t hidden = 0;
    for (uint32_t id = 1; id <= total; ++id) hidden += detail::entryInfo(id)->hidden;
    QCOMPARE(detail::menuEntries(0).size() + detail::menuEntries(parent->id()).size() + hidden, total);
}

QTEST_GUILESS_MAIN(TrayModel)
#include "tst_tray_model.moc"
