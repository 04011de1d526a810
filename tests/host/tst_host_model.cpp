// The host without a display: App, the tray menu and the camera submenu over
// the real tray table and bound-call decoding, with the toolkit and the
// shell's runtime faked at their edges (fakes.h). Bound calls go through the
// Dispatcher as the JSON text the page sends.
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <random>
#include <thread>

#include "app.h"
#include "fakes.h"
#include "orbel/app_icon.h"
#include "shell/dispatcher.h"
#include "tray.h"
#include "tray/facility.h"
#include "tray/systray.h"
#include "tst_host_model.h"

using tray::detail::entryCount;
using tray::detail::entryInfo;
using tray::detail::menuEntries;

namespace {

// Id of "Select Camera" in a host started with Start::Full, where it is the sixth fixed entry; in
// a Bare host that got cameras before startUp, the fixed entries shift and it becomes 8.
constexpr uint32_t kSelectCamera = 6;
// Entries the fixed menu makes, so camera entries made after it take ids from 12 on.
constexpr uint32_t kFixedEntries = 11;

// Turns std::string lists into QStringList so QCOMPARE prints both sides readably on failure.
QStringList qs(const std::vector<std::string>& v) {
    QStringList out;
    for (const std::string& s : v) out << QString::fromStdString(s);
    return out;
}

// Looks up each id's title in the tray table; every id given must exist there, since entryInfo's
// result is used without a check.
QStringList titles(const std::vector<uint32_t>& ids) {
    QStringList out;
    for (uint32_t id : ids) out << QString::fromStdString(entryInfo(id)->title);
    return out;
}

// One App over a fresh tray table, as the program wires it.
struct Host {
    // Shared by the fake Runtime and the fake Backend, so window operations, events and tray quits
    // land in one ordered log.
    hostfake::Log log;
    // Declared before app and dispatcher, so the UI thread is destroyed after them.
    hostfake::UiThread ui;
    // Set by the factory below when the facility builds its backend; the facility owns that
    // backend.
    hostfake::Backend* backend = nullptr;
    std::unique_ptr<App> app;
    std::unique_ptr<shell::Dispatcher> dispatcher;

    // Full runs startUp in the constructor; Bare leaves it to the test, so bound calls can arrive
    // before the context and the tray exist.
    enum class Start { Full, Bare };

    explicit Host(Start start = Start::Full) {
        // The camera entries of an earlier host belong to the table that goes
        // now: let the host forget them while that table is still current.
        {
            App forget;
            updateCameraMenu(forget, {});
        }
        // A fresh table restarts ids at 1, which lets each test name entries by fixed numbers.
        tray::detail::resetForTest();
        tray::detail::registerWith(
            [this]() -> platform::Result<std::unique_ptr<tray::detail::Backend>> {
                auto b = std::make_unique<hostfake::Backend>(log);
                backend = b.get();
                return std::unique_ptr<tray::detail::Backend>(std::move(b));
            },
            {}, {});
        app = NewApp();
        // The dispatcher is built with the app's binding as its only binding.
        dispatcher = std::make_unique<shell::Dispatcher>(std::vector<shell::Binding>{app->binding()});
        if (start == Start::Full) startUp();
    }

    // What the shell's start-up callback does.
    void startUp() {
        // Start-up gets its context first and the tray is built after it, as in the program;
        // setupTray makes the fixed entries and writes the icon file.
        app->startup(shell::Context(std::make_shared<hostfake::Runtime>(ui, log)));
        setupTray(*app);
    }

    // A bound call from the page, off the UI thread like the shell's tasks.
    // The result's JSON, or the error text the page would get.
    platform::Result<std::string> call(const QString& op, const QString& args) {
        // The args text is spliced in unchecked, so malformed argument lists reach the
        // dispatcher's decoder exactly as the page would send them.
        const std::string msg =
            QStringLiteral(R"({"id":"t-1","name":"main.App.%1","args":%2})").arg(op, args).toStdString();
        auto parsed = dispatcher->parse(msg);
        if (!parsed) return platform::fail("unparsed: " + parsed.error());
        auto reply = dispatcher->run(*parsed);
        if (!reply) return platform::fail("no reply: " + reply.error());
        // The reply's result is passed back as is, so a method's own refusal keeps its text
        // without a prefix here.
        return reply->result;
    }
    // Wraps the list as the single argument; a successful call gives "null", so tests compare
    // against that text.
    QString setCameras(const QString& list) {
        const platform::Result<std::string> r = call("SetCameras", "[" + list + "]");
        return QString::fromStdString(r ? *r : r.error());
    }

    // The user picks an entry: its action runs on the UI thread.
    void pick(uint32_t id) {
        // run waits until the action has finished, so anything it logs is already in the log when
        // pick returns.
        ui.run([id] { tray::detail::activate(id); });
    }
};

}  // namespace

void HostModel::initTestCase() {
    QVERIFY(tmp_.isValid());
    // Must be set before any Host is built; fixedMenu expects the icon file inside this temporary
    // folder.
    qputenv("XDG_RUNTIME_DIR", tmp_.path().toUtf8());  // setupTray leaves its icon file there
}

// Runs first: "Select Camera" must not have been stored yet in this process.
void HostModel::camerasBeforeTheMenuLandInTheRoot() {
    Host h(Host::Start::Bare);
    // With no "Select Camera" yet, both entries are placed at the root and get ids 1 and 2.
    QCOMPARE(h.setCameras(R"([{"id":"early0","label":"E0"},{"id":"early1","label":"E1"}])"), "null");
    QCOMPARE(menuEntries(0), (std::vector<uint32_t>{1, 2}));
    h.pick(1);  // no context yet: nobody to tell
    QVERIFY(h.log.take().empty());

    h.startUp();  // fixed entries 3..13, "Select Camera" is 8
    // Empty titles are the two separators; E0 and E1 come first because the root lists entries by
    // ascending id.
    QCOMPARE(titles(menuEntries(0)), (QStringList{"E0", "E1", "Size", "Toggle Fullscreen", "Select Camera", "",
                                                  "Toggle Mirror", "Troubleshoot Camera", "", "Quit"}));
    // The action reads the context when it runs, not when it was made.
    h.pick(2);
    QCOMPARE(qs(h.log.take()), QStringList{R"(emit select-camera "early1")"});

    // The new list hides entries 1 and 2 and puts entry 14 under "Select Camera" (8); the root
    // keeps only the visible fixed ones, and 4 to 6 sit under Size (3).
    QCOMPARE(h.setCameras(R"([{"id":"late","label":"L"}])"), "null");
    QCOMPARE(menuEntries(0), (std::vector<uint32_t>{3, 7, 8, 9, 10, 11, 12, 13}));
    QCOMPARE(menuEntries(8), (std::vector<uint32_t>{14}));
    QVERIFY(entryInfo(1)->hidden && entryInfo(2)->hidden);
    // The toolkit's root no longer shows E0 or E1, so hiding removed them from the backend's menu
    // too.
    QCOMPARE(qs(h.backend->shown(0)), (QStringList{"Size", "Toggle Fullscreen", "Select Camera", "---", "Toggle Mirror",
                                                   "Troubleshoot Camera", "---", "Quit"}));
    // Hidden entry 1 stays silent; only 14 sends its id.
    h.pick(1);
    h.pick(14);
    QCOMPARE(qs(h.log.take()), QStringList{R"(emit select-camera "late")"});
}

void HostModel::fixedMenu() {
    Host h;
    struct Row {
        uint32_t id, parent;
        const char *title, *tooltip;
        bool action;
    };
    const Row rows[] = {
        {1, 0, "Size", "Change window size", false},
        {2, 1, "Small (150px)", "Set size to 150px", true},
        {3, 1, "Medium (220px)", "Set size to 220px", true},
        {4, 1, "Large (350px)", "Set size to 350px", true},
        {5, 0, "Toggle Fullscreen", "Switch to full screen mode", true},
        {6, 0, "Select Camera", "Choose which camera to display", false},
        {7, 0, nullptr, nullptr, false},
        {8, 0, "Toggle Mirror", "Flip the camera feed horizontally", true},
        {9, 0, "Troubleshoot Camera", "Reload the camera stream", true},
        {10, 0, nullptr, nullptr, false},
        {11, 0, "Quit", "Exit Orbel", true},
    };
    // Exactly 11 entries means no camera entry has been made yet.
    QCOMPARE(entryCount(), size_t(kFixedEntries));
    for (const Row& r : rows) {
        const auto e = entryInfo(r.id);
        QVERIFY(e && e->inMenu && !e->hidden);
        QCOMPARE(e->parent, r.parent);
        // An entry is a separator exactly when its row has no title.
        QCOMPARE(e->separator, r.title == nullptr);
        if (r.title) {
            QCOMPARE(QString::fromStdString(e->title), QString(r.title));
            QCOMPARE(QString::fromStdString(e->tooltip), QString(r.tooltip));
        }
        QCOMPARE(e->hasAction, r.action);
    }
    QVERIFY(entryInfo(1)->submenu);
    QVERIFY(!entryInfo(kSelectCamera)->submenu);  // until the first camera arrives
    // Only root children: the three sizes (2 to 4) are under entry 1.
    QCOMPARE(menuEntries(0), (std::vector<uint32_t>{1, 5, 6, 7, 8, 9, 10, 11}));
    QCOMPARE(qs(h.backend->shown(1)), (QStringList{"Small (150px)", "Medium (220px)", "Large (350px)"}));

    QCOMPARE(QString::fromStdString(h.backend->tooltip()), QString("Orbel Floating Camera"));
    const std::string_view icon = orbel::appIcon();
    const QByteArray bytes(icon.data(), qsizetype(icon.size()));
    // Expected name: "orbel-tray-icon-" followed by the MD5 hex of the embedded icon bytes, inside
    // XDG_RUNTIME_DIR.
    const QString file =
        tmp_.filePath("orbel-tray-icon-" + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    QCOMPARE(QString::fromStdString(h.backend->iconPath()), file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

// Each row: SetCameras arguments sent one after the other, then what the
// submenu shows and what its entries send when picked.
void HostModel::rebuilds_data() {
    QTest::addColumn<QStringList>("lists");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("ids");
    // Entries are hidden rather than removed, so "made" adds up every list: "same list twice" is 2
    // + 2 = 4, "lists of 2, 3 and 2" is 7, and "[]" adds 0.
    QTest::addColumn<int>("made");  // camera entries made in all

    const QString one = R"([{"id":"a","label":"A"}])";
    const QString two = R"([{"id":"d0","label":"Front"},{"id":"d1","label":"Back"}])";
    QTest::newRow("empty array") << QStringList{one, "[]"} << QStringList{} << QStringList{} << 1;
    QTest::newRow("null") << QStringList{one, "null"} << QStringList{} << QStringList{} << 1;
    QTest::newRow("empty, never filled") << QStringList{"[]"} << QStringList{} << QStringList{} << 0;
    QTest::newRow("same list twice") << QStringList{two, two} << QStringList{"Front", "Back"} << QStringList{"d0", "d1"}
                                     << 4;
    QTest::newRow("equal labels") << QStringList{R"([{"id":"x","label":"Cam"},{"id":"y","label":"Cam"}])"}
                                  << QStringList{"Cam", "Cam"} << QStringList{"x", "y"} << 2;
    QTest::newRow("empty label and empty id") << QStringList{R"([{"id":"","label":"No id"},{"id":"z","label":""}])"}
                                              << QStringList{"No id", ""} << QStringList{"", "z"} << 2;
    QTest::newRow("null element, null member")
        << QStringList{R"([null,{"id":null,"label":"L"}])"} << QStringList{"", "L"} << QStringList{"", ""} << 2;
    QTest::newRow("member names regardless of case")
        << QStringList{R"([{"ID":"u","LABEL":"U"},{"Id":"v","Label":"V","extra":7}])"} << QStringList{"U", "V"}
        << QStringList{"u", "v"} << 2;
    QTest::newRow("later duplicate wins")
        << QStringList{R"([{"id":"a","label":"A","id":"b"}])"} << QStringList{"A"} << QStringList{"b"} << 1;
    QTest::newRow("text as written") << QStringList{R"([{"id":"\u00e9 x","label":"Kamera \u263a"}])"}
                                     << QStringList{"Kamera \u263a"} << QStringList{"\u00e9 x"} << 1;
    QTest::newRow("lists of 2, 3 and 2")
        << QStringList{two, R"([{"id":"1","label":"One"},{"id":"2","label":"Two"},{"id":"3","label":"Three"}])",
                       R"([{"id":"p","label":"Last A"},{"id":"q","label":"Last B"}])"}
        << QStringList{"Last A", "Last B"} << QStringList{"p", "q"} << 7;
}

void HostModel::rebuilds() {
    QFETCH(QStringList, lists);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, ids);
    QFETCH(int, made);
    Host h;
    for (const QString& list : lists) QCOMPARE(h.setCameras(list), "null");

    // The table keeps every entry ever made, hidden ones included.
    QCOMPARE(entryCount(), size_t(kFixedEntries + made));
    // Once a camera has been added, "Select Camera" stays a submenu even after an empty list.
    QCOMPARE(entryInfo(kSelectCamera)->submenu, made > 0);  // stays a submenu once it was one
    const std::vector<uint32_t> visible = menuEntries(kSelectCamera);
    QCOMPARE(titles(visible), shown);
    QCOMPARE(qs(h.backend->shown(kSelectCamera)), shown);
    // Camera entries from 12 on, all under "Select Camera"; the latest list's
    // are the newest ones and every earlier one is hidden.
    for (uint32_t id = kFixedEntries + 1; id <= kFixedEntries + made; ++id) {
        // The latest list's entries are the last shown.size() ids; for "lists of 2, 3 and 2", made
        // is 7, ids run 12 to 18, and only ids above 11 + 7 - 2 = 16, i.e. 17 and 18, are visible.
        const bool latest = id > kFixedEntries + made - shown.size();
        QCOMPARE(entryInfo(id)->hidden, !latest);
        QCOMPARE(entryInfo(id)->parent, kSelectCamera);
        // The log check below counts only the picks of visible entries, so any line from these
        // picks would fail it.
        if (!latest) h.pick(id);  // stays silent
    }
    QCOMPARE(menuEntries(0), (std::vector<uint32_t>{1, 5, 6, 7, 8, 9, 10, 11}));

    for (uint32_t id : visible) h.pick(id);
    QStringList sent;
    for (const QString& id : ids)
        sent << "emit select-camera " + QString::fromStdString(nlohmann::json(id.toStdString()).dump());
    QCOMPARE(qs(h.log.take()), sent);
}

// A refused call never reaches SetCameras: the menu stays as it was.
void HostModel::refusedLists_data() {
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("error");  // the whole text, or its start ending in "..."
    const QString any = "error parsing arguments: ...";
    QTest::newRow("number as id") << R"([[{"id":5,"label":"x"}]])" << any;
    QTest::newRow("boolean as label") << R"([[{"id":"a","label":true}]])" << any;
    QTest::newRow("object as id") << R"([[{"id":{},"label":"x"}]])" << any;
    QTest::newRow("bad second element") << R"([[{"id":"ok","label":"ok"},{"id":[1],"label":"x"}]])" << any;
    QTest::newRow("element not an object") << R"([[{"id":"a","label":"A"},"cam"]])" << any;
    QTest::newRow("object, not a list") << R"([{"id":"a","label":"A"}])" << any;
    QTest::newRow("text, not a list") << R"(["cams"])" << any;
    QTest::newRow("no argument")
        << "[]"
        << "error parsing arguments: received 0 arguments to method 'main.App.SetCameras', expected 1";
    QTest::newRow("two arguments")
        << "[[],[]]"
        << "error parsing arguments: received 2 arguments to method 'main.App.SetCameras', expected 1";
}

void HostModel::refusedLists() {
    QFETCH(QString, args);
    QFETCH(QString, error);
    Host h;
    // Entries 12 and 13 are made here; the refused call must neither add entries nor hide these.
    QCOMPARE(h.setCameras(R"([{"id":"k0","label":"Kept 0"},{"id":"k1","label":"Kept 1"}])"), "null");
    const platform::Result<std::string> r = h.call("SetCameras", args);
    const QString got = QString::fromStdString(r ? std::string() : r.error());
    // "..." means prefix match: "error parsing arguments: " is 25 characters and the expected text
    // with dots is 28, so the received text must be at least 29 characters long, with some detail
    // after the prefix.
    if (error.endsWith("..."))
        QVERIFY2(got.startsWith(error.chopped(3)) && got.size() > error.size(), qPrintable(got));
    else
        QCOMPARE(got, error);
    QCOMPARE(entryCount(), size_t(kFixedEntries + 2));
    QCOMPARE(titles(menuEntries(kSelectCamera)), (QStringList{"Kept 0", "Kept 1"}));
}

// The facility refuses a title with a NUL; the rebuild carries on, and the
// refused entry is hidden with the rest next time.
void HostModel::titleWithNulIsSkipped() {
    Host h;
    // The entry for the NUL title is still made, as 12, but never placed, so only 13 shows.
    QCOMPARE(h.setCameras(R"([{"id":"n","label":"a\u0000b"},{"id":"ok","label":"Fine"}])"), "null");
    QCOMPARE(titles(menuEntries(kSelectCamera)), QStringList{"Fine"});
    QVERIFY(!entryInfo(12)->inMenu);
    // The empty list hides both entries, including the one that never reached the menu.
    QCOMPARE(h.setCameras("[]"), "null");
    QVERIFY(entryInfo(12)->hidden && entryInfo(13)->hidden);
    QVERIFY(menuEntries(kSelectCamera).empty());
}

// Window operations and events in the order the shell is asked for them.
// "Op [args]" is a bound call from a task; "pick N" a tray entry chosen.
void HostModel::windowOperations_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("asked");
    const QString on = "emit set-fullscreen true", off = "emit set-fullscreen false";
    QTest::newRow("size outside full screen") << QStringList{"SetSize [150]"} << QStringList{"setSize 150 150"};
    // A null size is taken as 0, and the host passes every whole number through as both width and
    // height.
    QTest::newRow("sizes unclamped by the host")
        << QStringList{"SetSize [0]", "SetSize [-20]", "SetSize [1000]", "SetSize [null]"}
        << QStringList{"setSize 0 0", "setSize -20 -20", "setSize 1000 1000", "setSize 0 0"};
    QTest::newRow("toggles alternate") << QStringList{"ToggleFullscreen []", "ToggleFullscreen []",
                                                      "ToggleFullscreen []"}
                                       << QStringList{"fullscreen", on, "unfullscreen", off, "fullscreen", on};
    // Only the first size leaves full screen; the second goes straight to setSize.
    QTest::newRow("size in full screen leaves it first")
        << QStringList{"ToggleFullscreen []", "SetSize [350]", "SetSize [220]"}
        << QStringList{"fullscreen", on, "unfullscreen", off, "setSize 350 350", "setSize 220 220"};
    QTest::newRow("refused size does nothing") << QStringList{"SetSize [150.5]", "SetSize [\"150\"]"} << QStringList{};
    QTest::newRow("tray sizes") << QStringList{"pick 2", "pick 3", "pick 4"}
                                << QStringList{"setSize 150 150", "setSize 220 220", "setSize 350 350"};
    QTest::newRow("tray small in full screen")
        << QStringList{"pick 5", "pick 2"} << QStringList{"fullscreen", on, "unfullscreen", off, "setSize 150 150"};
    QTest::newRow("tray full screen, then a task")
        << QStringList{"pick 5", "ToggleFullscreen []", "pick 5"}
        << QStringList{"fullscreen", on, "unfullscreen", off, "fullscreen", on};
    QTest::newRow("tray mirror and refresh")
        << QStringList{"pick 8", "pick 8", "pick 9"}
        << QStringList{"emit toggle-mirror", "emit toggle-mirror", "emit refresh-camera"};
    QTest::newRow("headers and separators do nothing")
        << QStringList{"pick 1", "pick 6", "pick 7", "pick 10"} << QStringList{};
    // The tray is told to quit before the shell is.
    QTest::newRow("tray quit ends the tray first") << QStringList{"pick 11"} << QStringList{"tray quit", "quit"};
    QTest::newRow("bound quit leaves the tray") << QStringList{"Quit []"} << QStringList{"quit"};
}

void HostModel::windowOperations() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, asked);
    Host h;
    for (const QString& step : steps) {
        // The first word is the operation; the rest, possibly empty, is the argument array text or
        // the entry id.
        const QString op = step.section(' ', 0, 0), arg = step.section(' ', 1);
        if (op == "pick") {
            h.pick(arg.toUInt());
            continue;
        }
        const platform::Result<std::string> r = h.call(op, arg);
        // In these rows only refused arguments contain a '.' or a '"', so the step's expected
        // outcome is read from its text.
        const bool refused = arg.contains('.') || arg.contains('"');
        QVERIFY2(refused == !r, r ? "" : r.error().c_str());
        if (!refused) QCOMPARE(QString::fromStdString(*r), QString("null"));
    }
    QCOMPARE(qs(h.log.take()), asked);
    // The fake Runtime records whether setSize, fullscreen and unfullscreen ran on the UI thread;
    // quit and emits always count as on it, so this checks the window operations only.
    QCOMPARE(qs(h.log.offUi()), QStringList{});  // window operations run on the UI thread
}

// Overlapping rebuilds from many tasks, while the UI thread picks entries
// and a reader walks the table: one whole list ends up shown.
void HostModel::concurrentRebuilds() {
    Host h;
    constexpr int kTasks = 8, kCalls = 15;
    // Each call sends 1 to 4 cameras; for task 1 and call 2, 1 + (7 + 2) % 4 = 2.
    auto size = [](int t, int k) { return 1 + (t * 7 + k) % 4; };
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kTasks; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < kCalls; ++k) {
                QString list = "[";
                for (int i = 0; i < size(t, k); ++i)
                    list +=
                        QString(R"(%1{"id":"id-%2.%3/%4","label":"%2.%3/%4"})").arg(i ? "," : "").arg(t).arg(k).arg(i);
                if (h.setCameras(list + "]") != "null") ++failures;
            }
        });
    }
    std::thread picker([&] {
        std::mt19937 rng(7);
        while (!done) {
            const uint32_t n = uint32_t(entryCount());
            // Picks any camera id made so far, hidden or not; std::max keeps the range from 12 to
            // 12 before the count passes 11.
            h.pick(std::uniform_int_distribution<uint32_t>(kFixedEntries + 1, std::max(n, kFixedEntries + 1))(rng));
        }
    });
    std::thread reader([&] {
        while (!done)
            for (uint32_t id : menuEntries(kSelectCamera)) (void)entryInfo(id);
    });
    for (auto& t : threads) t.join();
    // Set only after every writer has joined, so the picker and reader overlap all the rebuilds.
    done = true;
    picker.join();
    reader.join();
    QCOMPARE(failures.load(), 0);

    int made = 0;
    for (int t = 0; t < kTasks; ++t)
        for (int k = 0; k < kCalls; ++k) made += size(t, k);
    QCOMPARE(entryCount(), size_t(kFixedEntries + made));

    const std::vector<uint32_t> visible = menuEntries(kSelectCamera);
    const QStringList shown = titles(visible);
    QVERIFY(!shown.isEmpty());
    // The first visible title is "t.k/0"; the part before '/' names the list, and all size(t, k)
    // of its entries must be shown in order.
    const QString list = shown.first().section('/', 0, 0);
    const int t = list.section('.', 0, 0).toInt(), k = list.section('.', 1).toInt();
    QStringList whole;
    for (int i = 0; i < size(t, k); ++i) whole << QString("%1/%2").arg(list).arg(i);
    QCOMPARE(shown, whole);
    QCOMPARE(qs(h.backend->shown(kSelectCamera)), whole);
    // Every entry outside the shown list is hidden, and every shown entry is not.
    for (uint32_t id = kFixedEntries + 1; id <= kFixedEntries + made; ++id)
        QCOMPARE(entryInfo(id)->hidden, std::find(visible.begin(), visible.end(), id) == visible.end());
    for (const std::string& line : h.log.take())
        QVERIFY2(line.rfind(R"(emit select-camera "id-)", 0) == 0, line.c_str());
}

// GUI-less main, so these tests need no display.
QTEST_GUILESS_MAIN(HostModel)
