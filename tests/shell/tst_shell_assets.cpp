// Built-in file serving: root resolution, paths, content types, refusals and
// the insertion of the shell's two scripts.
#include <QtTest>

#include "shell/assets.h"

namespace {

// Builds an AssetTree from pairs of path and content, with paths relative to the tree's top.
shell::AssetTree treeOf(std::initializer_list<std::pair<const char*, const char*>> files) {
    shell::AssetTree t;
    for (const auto& [path, data] : files) t.files.emplace(path, data);
    return t;
}

// The index has "<head>" followed by a newline; the scripts are expected right after the tag.
const char* const kIndex =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n</head><body></body></html>\n";
// The exact markup expected for the insertion: two script tags whose only attribute is src.
const char* const kScripts = R"(<script src="/loom/channel.js"></script><script src="/loom/runtime.js"></script>)";

// Every page file sits under frontend/; secret.txt sits at the top, outside that root, so climbing
// paths have a real target to miss.
shell::AssetTree pageTree() {
    return treeOf({
        {"frontend/index.html", kIndex},
        {"frontend/style.css", "body{}"},
        {"frontend/main.js", "import './bridge/main/App.js';"},
        {"frontend/bridge/main/App.js", "// stubs"},
        {"frontend/bridge/main/App.d.ts", "// declarations"},
        {"frontend/bridge/models.ts", "// models"},
        {"frontend/sub/index.html", "<html><body>sub</body></html>"},
        {"frontend/data.json", "{}"},
        {"frontend/icon.png", "\x89PNG"},
        {"frontend/favicon.ico", "ico"},
        {"frontend/art.svg", "<svg/>"},
        {"frontend/blob.bin", "bin"},
        {"frontend/README", "plain"},
        {"frontend/Upper.JS", "// upper"},
        {"secret.txt", "outside the root"},
    });
}

// Splices kScripts in at character offset at; with at 0 the scripts come first.
QString withScripts(const QString& html, int at) { return html.left(at) + kScripts + html.mid(at); }

}  // namespace

class TestAssets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void root_data();
    void root();
    void serving_data();
    void serving();
    void methods();
    void headInsertion_data();
    void headInsertion();
};

void TestAssets::root_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("root");  // "<none>" when there is no index
    // An index.html at the top gives the empty root, even when deeper ones exist.
    QTest::newRow("top") << QStringList{"index.html", "frontend/index.html"} << "";
    QTest::newRow("nested") << QStringList{"frontend/index.html", "frontend/main.js"} << "frontend";
    QTest::newRow("deep only") << QStringList{"a/b/c/index.html"} << "a/b/c";
    // web/index.html is both the shortest and the least deep candidate, so it wins.
    QTest::newRow("shortest") << QStringList{"zz/deeper/index.html", "frontend/x/index.html", "web/index.html"}
                              << "web";
    // All three candidates are equally long and deep; B wins because 'B' sorts before 'a' and 'b'
    // in byte order.
    QTest::newRow("tie by bytes") << QStringList{"b/index.html", "a/index.html", "B/index.html"} << "B";
    QTest::newRow("none") << QStringList{"frontend/main.js", "frontend/myindex.html", "frontend/index.htm",
                                         "frontend/index.html/x", "Index.html"}
                          << "<none>";
    QTest::newRow("empty tree") << QStringList{} << "<none>";
}

void TestAssets::root() {
    QFETCH(QStringList, paths);
    QFETCH(QString, root);
    shell::AssetTree t;
    for (const QString& p : paths) t.files.emplace(p.toStdString(), "x");
    const platform::Result<std::string> got = shell::resolveRoot(t);
    QCOMPARE(got ? QString::fromStdString(*got) : QString("<none>"), root);
}

void TestAssets::serving_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("body");

    const QString html = "text/html;charset=utf-8", js = "text/javascript;charset=utf-8";
    // "<head>" is 6 characters long, so adding 6 places the scripts right after the tag.
    const QString indexBody = withScripts(kIndex, QString(kIndex).indexOf("<head>") + 6);
    QTest::newRow("root") << "/" << 200 << html << indexBody.toUtf8();
    // An empty path is served like "/".
    QTest::newRow("empty") << "" << 200 << html << indexBody.toUtf8();
    QTest::newRow("index by name") << "/index.html" << 200 << html << indexBody.toUtf8();
    // /sub/ serves sub/index.html. That page has no head, so the scripts go right after <html>.
    QTest::newRow("sub folder") << "/sub/" << 200 << html
                                << (QString("<html>") + kScripts + "<body>sub</body></html>").toUtf8();
    QTest::newRow("css") << "/style.css" << 200 << "text/css;charset=utf-8" << QByteArray("body{}");
    QTest::newRow("module") << "/main.js" << 200 << js << QByteArray("import './bridge/main/App.js';");
    QTest::newRow("stubs") << "/bridge/main/App.js" << 200 << js << QByteArray("// stubs");
    // The extension is matched without regard to case.
    QTest::newRow("upper-case extension") << "/Upper.JS" << 200 << js << QByteArray("// upper");
    QTest::newRow("d.ts") << "/bridge/main/App.d.ts" << 200 << "text/plain;charset=utf-8"
                          << QByteArray("// declarations");
    QTest::newRow("ts") << "/bridge/models.ts" << 200 << "text/plain;charset=utf-8" << QByteArray("// models");
    QTest::newRow("json") << "/data.json" << 200 << "application/json;charset=utf-8" << QByteArray("{}");
    QTest::newRow("png") << "/icon.png" << 200 << "image/png" << QByteArray("\x89PNG");
    QTest::newRow("ico") << "/favicon.ico" << 200 << "image/x-icon" << QByteArray("ico");
    QTest::newRow("svg") << "/art.svg" << 200 << "image/svg+xml;charset=utf-8" << QByteArray("<svg/>");
    QTest::newRow("unknown ext") << "/blob.bin" << 200 << "application/octet-stream" << QByteArray("bin");
    QTest::newRow("no ext") << "/README" << 200 << "application/octet-stream" << QByteArray("plain");
    // %79 is the escape for 'y', so the name is decoded before lookup; the query in the next row
    // is ignored.
    QTest::newRow("encoded name") << "/st%79le.css" << 200 << "text/css;charset=utf-8" << QByteArray("body{}");
    QTest::newRow("query ignored") << "/main.js?v=2" << 200 << js << QByteArray("import './bridge/main/App.js';");

    // Each of these is refused: climbing paths, raw or escaped; dot segments, even those that
    // would stay inside; doubled slashes; escaped slashes and backslashes; NUL; malformed escapes;
    // and files outside the root, including the root's own folder name used as a path.
    const QStringList missing = {
        "/missing.js",
        "/bridge",
        "/bridge/",
        "/frontend/index.html",
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E/secret.txt",
        "/bridge/../../secret.txt",
        "/bridge/../main.js",
        "/./main.js",
        "//main.js",
        "/bridge//main/App.js",
        "/bridge%2Fmain/App.js",
        "/bridge%2fmain%2FApp.js",
        "/..%2Fsecret.txt",
        "/bridge%5Cmain%5CApp.js",
        "/bridge\\main\\App.js",
        "/main.js%00",
        "/main.js%00.png",
        "/%00",
        "/%zz",
        "/main.js%",
        "/main.js%4",
        "/%2",
        "/ma%in.js",
        "/secret.txt",
    };
    // Each refused path expects status 404 with an empty content type and an empty body.
    for (const QString& p : missing) QTest::newRow(qPrintable("404 " + p)) << p << 404 << "" << QByteArray();
}

void TestAssets::serving() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, type);
    QFETCH(QByteArray, body);
    const shell::AssetTree t = pageTree();
    // value() assumes the root resolves, which for pageTree gives "frontend".
    const std::string root = shell::resolveRoot(t).value();
    // The last two arguments are the script paths that get inserted into HTML responses.
    const shell::Response r = shell::serve(t, root, "GET", path.toStdString(), "/loom/channel.js", "/loom/runtime.js");
    QCOMPARE(r.status, status);
    QCOMPARE(QString::fromStdString(r.contentType), type);
    QCOMPARE(QByteArray(r.body.data(), qsizetype(r.body.size())), body);
}

void TestAssets::methods() {
    const shell::AssetTree t = pageTree();
    // The method is compared exactly: lower-case "get" and the empty string are refused with 405
    // and an empty body.
    for (const char* m : {"POST", "HEAD", "PUT", "DELETE", "OPTIONS", "get", ""}) {
        const shell::Response r = shell::serve(t, "frontend", m, "/", "/a.js", "/b.js");
        QCOMPARE(r.status, 405);
        QVERIFY(r.body.empty());
    }
    // Refusing the method comes before looking at the path.
    QCOMPARE(shell::serve(t, "frontend", "POST", "/../secret.txt", "/a.js", "/b.js").status, 405);
}

void TestAssets::headInsertion_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("at");  // where the scripts go

    // Returns the offset just past the first occurrence of tag.
    auto after = [](const QString& html, const QString& tag) { return int(html.indexOf(tag) + tag.size()); };
    QString h;
    h = "<!DOCTYPE html><html><head><title>x</title></head></html>";
    QTest::newRow("plain") << h << after(h, "<head>");
    h = "<html><head lang=\"en\" data-x='a>b'><meta charset=\"UTF-8\"></head></html>";
    // A '>' inside a quoted attribute value does not end the head tag.
    QTest::newRow("attributes with >") << h << after(h, "'a>b'>");
    h = "<HTML><HEAD>\n<TITLE>x</TITLE></HEAD></HTML>";
    QTest::newRow("upper case") << h << after(h, "<HEAD>");
    h = "<html><HeAd\n  id=h><title>x</title></HeAd></html>";
    // The head tag is matched without regard to case, and a newline may separate the name from its
    // attributes.
    QTest::newRow("mixed case, newline") << h << after(h, "id=h>");
    h = "<!-- <head> --><html><head><title>x</title></head></html>";
    // A <head> inside a comment is skipped, so the insertion goes after the real one.
    QTest::newRow("commented head skipped") << h << after(h, "<html><head>");
    h = "<html lang=\"en\"><header>x</header><body></body></html>";
    // <header> is not taken for <head>; with no head, the scripts go right after the opening html
    // tag.
    QTest::newRow("header is not head") << h << after(h, "<html lang=\"en\">");
    h = "<!DOCTYPE html><p>no html tag</p>";
    // With neither head nor html, they go after the doctype; with none of these at all, at offset
    // 0.
    QTest::newRow("doctype only") << h << after(h, "<!DOCTYPE html>");
    h = "<p>bare</p>";
    QTest::newRow("bare") << h << 0;
    h = "";
    QTest::newRow("empty") << h << 0;
}

void TestAssets::headInsertion() {
    QFETCH(QString, html);
    QFETCH(int, at);
    // The output must equal the input with the scripts spliced in at the expected offset and
    // nothing else changed.
    const std::string out = shell::insertHeadScripts(html.toStdString(), "/loom/channel.js", "/loom/runtime.js");
    QCOMPARE(QString::fromStdString(out), withScripts(html, at));
}

QTEST_APPLESS_MAIN(TestAssets)
#include "tst_shell_assets.moc"
