// Bound calls: decoding of the page's arguments, the results, and the channel
// messages that are dropped.
#include <QtTest>

#include "probe.h"
#include "shell/dispatcher.h"
#include "shell/log_text.h"
#include "shell/page_runtime.h"

namespace {

// A Runtime whose window operations do nothing and whose runOnUiThread calls fn at once on the
// calling thread; contextResult installs it so a Context holds a runtime without any window or UI
// thread.
class NullRuntime : public shell::Runtime {
public:
    void setSize(int64_t, int64_t) override {}
    void fullscreen() override {}
    void unfullscreen() override {}
    void quit() override {}
    void emitEvent(const std::string&, const std::optional<nlohmann::json>&) override {}
    void runOnUiThread(const std::function<void()>& fn) override { fn(); }
};

std::string message(const std::string& name, const std::string& args) {
    return R"({"id":"t-1","name":")" + name + R"(","args":)" + args + "}";
}

// Renders each camera as [ID|Label] so one QString comparison checks the whole decoded list, order
// included; an empty list gives "". Example: the row "cams missing and null members" yields
// [a|][|B][|].
QString cameraText(const std::vector<ProbeCamera>& cams) {
    QString out;
    for (const ProbeCamera& c : cams) {
        auto show = [](const std::string& s) {
            // The size is passed explicitly so bytes after an embedded zero are kept, and each
            // zero is shown as the two characters \0 so it stays visible in the compared text and
            // in failure output.
            return QString::fromUtf8(s.data(), qsizetype(s.size())).replace(QChar(0), QStringLiteral("\\0"));
        };
        out += "[" + show(c.ID) + "|" + show(c.Label) + "]";
    }
    return out;
}

// The prefix every argument refusal carries in the rows below; messages() also looks for it inside
// the text answerCall produces.
const QString kPre = QStringLiteral("error parsing arguments: ");

// The outcome's error text, or "" when it succeeded.
template <class R>
std::string errorOf(const R& r) {
    // Used on parse and run outcomes and on reply->result alike, so one comparison against ""
    // covers "it ran" and a non-empty string gives QVERIFY2 its failure text.
    return r ? std::string() : r.error();
}

}  // namespace

// Each private slot is one test; decoding_data and messages_data feed the like-named slot one row
// at a time, and the other slots take no rows.
class TestBind : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decoding_data();
    void decoding();
    void contextResult();
    void resultEncoding();
    void noAnswer();
    void descriptions();
    void messages_data();
    void messages();
    void loneSurrogates();
    void wellFormedMessages();
    void memberFolding();
    void loggedText();
};

// Each row gives the call name, the raw args array, the exact refusal text (empty when the call
// must run), what the probe must hold afterwards, and the reply's JSON. For refused SetSize rows,
// decoded is "-1" because probe.size must still read its untouched value.
void TestBind::decoding_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QString>("error");    // exact text; empty: the call ran
    QTest::addColumn<QString>("decoded");  // what the operation received
    QTest::addColumn<QString>("result");   // the reply's JSON when it ran

    const QString size = "main.App.SetSize";
    const QString sizeArg = " (argument 1 of main.App.SetSize)";
    // extra is ", out of range" for integers past the signed 64-bit ends. Example:
    // intRefused("number 150.5") gives "error parsing arguments: cannot decode number 150.5 into a
    // signed 64-bit integer (argument 1 of main.App.SetSize)".
    auto intRefused = [&](const char* what, const char* extra = "") {
        return kPre + "cannot decode " + what + " into a signed 64-bit integer" + extra + sizeArg;
    };
    QTest::newRow("int 150") << size << QByteArray("[150]") << ""
                             << "150"
                             << "null";
    QTest::newRow("int 0") << size << QByteArray("[0]") << ""
                           << "0"
                           << "null";
    QTest::newRow("int -20") << size << QByteArray("[-20]") << ""
                             << "-20"
                             << "null";
    // -0 is accepted as 0, yet 150.0 and 1e2 are refused below: the integer rule goes by the
    // literal's form, not its value, so a fraction or exponent is refused even when the value is
    // whole.
    QTest::newRow("int -0") << size << QByteArray("[-0]") << ""
                            << "0"
                            << "null";
    // null is accepted and decodes to 0, the integer's zero value.
    QTest::newRow("int null") << size << QByteArray("[null]") << ""
                              << "0"
                              << "null";
    // Both ends of the signed 64-bit range are accepted; one past either end, and 2^64, are
    // refused with ", out of range", and the message repeats the literal's digits.
    QTest::newRow("int max") << size << QByteArray("[9223372036854775807]") << ""
                             << "9223372036854775807"
                             << "null";
    QTest::newRow("int min") << size << QByteArray("[-9223372036854775808]") << ""
                             << "-9223372036854775808"
                             << "null";
    QTest::newRow("int 150.5") << size << QByteArray("[150.5]") << intRefused("number 150.5") << "-1"
                               << "";
    QTest::newRow("int 150.0") << size << QByteArray("[150.0]") << intRefused("number 150.0") << "-1"
                               << "";
    QTest::newRow("int 1e2") << size << QByteArray("[1e2]") << intRefused("number 1e2") << "-1"
                             << "";
    // No coercion from a numeric string. Strings, arrays and objects are named only by kind in the
    // message, while numbers and booleans also show their value.
    QTest::newRow("int \"150\"") << size << QByteArray("[\"150\"]") << intRefused("string") << "-1"
                                 << "";
    QTest::newRow("int true") << size << QByteArray("[true]") << intRefused("boolean true") << "-1"
                              << "";
    QTest::newRow("int []") << size << QByteArray("[[]]") << intRefused("array") << "-1"
                            << "";
    QTest::newRow("int {}") << size << QByteArray("[{}]") << intRefused("object") << "-1"
                            << "";
    QTest::newRow("int 2^63") << size << QByteArray("[9223372036854775808]")
                              << intRefused("number 9223372036854775808", ", out of range") << "-1"
                              << "";
    QTest::newRow("int -2^63-1") << size << QByteArray("[-9223372036854775809]")
                                 << intRefused("number -9223372036854775809", ", out of range") << "-1"
                                 << "";
    QTest::newRow("int 2^64") << size << QByteArray("[18446744073709551616]")
                              << intRefused("number 18446744073709551616", ", out of range") << "-1"
                              << "";
    // The argument count must match exactly; a wrong count is refused before any argument is
    // decoded, as "received N arguments ... expected M".
    QTest::newRow("int 0 args") << size << QByteArray("[]")
                                << kPre + "received 0 arguments to method 'main.App.SetSize', expected 1"
                                << "-1"
                                << "";
    QTest::newRow("int 2 args") << size << QByteArray("[150,200]")
                                << kPre + "received 2 arguments to method 'main.App.SetSize', expected 1"
                                << "-1"
                                << "";
    // decoded stays empty here because decoding() checks it only for SetSize and SetCameras.
    QTest::newRow("no-arg op given 1") << QString("main.App.Quit") << QByteArray("[1]")
                                       << kPre + "received 1 arguments to method 'main.App.Quit', expected 0"
                                       << ""
                                       << "";

    const QString cams = "main.App.SetCameras";
    // where is the path inside the argument, innermost first, such as "field Camera.id of element
    // 1 of "; it is empty when the argument itself has the wrong kind. Elements are numbered from
    // 1.
    auto camRefused = [&](const char* what, const char* into, const char* where) {
        return kPre + "cannot decode " + what + " into " + into + " (" + where + "argument 1 of main.App.SetCameras)";
    };
    QTest::newRow("cams objects") << cams << QByteArray(R"([[{"id":"a","label":"A"},{"label":"B","id":"b"}]])") << ""
                                  << "[a|A][b|B]"
                                  << "null";
    QTest::newRow("cams empty") << cams << QByteArray("[[]]") << ""
                                << ""
                                << "null";
    // A null list decodes as an empty list; below, a null element becomes a camera with empty id
    // and label, shown as [|].
    QTest::newRow("cams null") << cams << QByteArray("[null]") << ""
                               << ""
                               << "null";
    QTest::newRow("cams null element") << cams << QByteArray(R"([[null,{"id":"b","label":"B"}]])") << ""
                                       << "[|][b|B]"
                                       << "null";
    // A missing member or a null one leaves that field an empty string, and members the record
    // lacks are skipped.
    QTest::newRow("cams missing and null members")
        << cams << QByteArray(R"([[{"id":"a"},{"label":"B","id":null},{}]])") << ""
        << "[a|][|B][|]"
        << "null";
    QTest::newRow("cams other members ignored")
        << cams << QByteArray(R"([[{"id":"a","kind":"usb","label":"A","extra":{"id":5},"ids":[1]}]])") << ""
        << "[a|A]"
        << "null";
    // Keys are matched to id and label without regard to case, by the folding memberFolding
    // checks.
    QTest::newRow("cams upper case") << cams << QByteArray(R"([[{"ID":"x","LABEL":"X"}]])") << ""
                                     << "[x|X]"
                                     << "null";
    QTest::newRow("cams mixed case") << cams << QByteArray(R"([[{"Id":"x","Label":"X"},{"iD":"y","lAbEl":"Y"}]])") << ""
                                     << "[x|X][y|Y]"
                                     << "null";
    // When several keys fold to the same field, the later one wins whatever its case ("id" then
    // "ID" gives b, the reverse gives a), but a later null does not overwrite an earlier string,
    // as "cams later null keeps" shows.
    QTest::newRow("cams duplicate later wins") << cams << QByteArray(R"([[{"id":"a","id":"b"}]])") << ""
                                               << "[b|]"
                                               << "null";
    QTest::newRow("cams id then ID") << cams << QByteArray(R"([[{"id":"a","ID":"b"}]])") << ""
                                     << "[b|]"
                                     << "null";
    QTest::newRow("cams ID then id") << cams << QByteArray(R"([[{"ID":"b","id":"a"}]])") << ""
                                     << "[a|]"
                                     << "null";
    QTest::newRow("cams later null keeps") << cams << QByteArray(R"([[{"label":"a","LABEL":null}]])") << ""
                                           << "[|a]"
                                           << "null";
    // The escaped zero is kept as a real byte inside the label; cameraText shows it as \0.
    QTest::newRow("cams NUL in label") << cams << QByteArray(R"([[{"id":"a","label":"x\u0000y"}]])") << ""
                                       << "[a|x\\0y]"
                                       << "null";
    // An escaped surrogate pair decodes to one code point, not two replacements.
    QTest::newRow("cams unicode") << cams << QByteArray(R"([[{"id":"\u00e9","label":"Cam\u00e9ra \ud83d\udcf7"}]])")
                                  << "" << QString::fromUtf8("[é|Caméra 📷]") << "null";
    QTest::newRow("cams empty strings, same labels")
        << cams << QByteArray(R"([[{"id":"","label":""},{"id":"1","label":"C"},{"id":"2","label":"C"}]])") << ""
        << "[|][1|C][2|C]"
        << "null";
    // A member of the wrong kind refuses the whole call, and the path names the field and the
    // 1-based element it sits in.
    QTest::newRow("cams id number") << cams << QByteArray(R"([[{"id":5,"label":"A"}]])")
                                    << camRefused("number 5", "a string", "field Camera.id of element 1 of ") << ""
                                    << "";
    QTest::newRow("cams label boolean") << cams << QByteArray(R"([[{"id":"a","label":false}]])")
                                        << camRefused("boolean false", "a string",
                                                      "field Camera.label of element 1 of ")
                                        << ""
                                        << "";
    QTest::newRow("cams ID object") << cams << QByteArray(R"([[{"id":"a"},{"ID":{}}]])")
                                    << camRefused("object", "a string", "field Camera.id of element 2 of ") << ""
                                    << "";
    QTest::newRow("cams label array") << cams << QByteArray(R"([[{"label":["x"]}]])")
                                      << camRefused("array", "a string", "field Camera.label of element 1 of ") << ""
                                      << "";
    QTest::newRow("cams element string") << cams << QByteArray(R"([[{"id":"a"},"b"]])")
                                         << camRefused("string", "a Camera record", "element 2 of ") << ""
                                         << "";
    QTest::newRow("cams element number") << cams << QByteArray("[[1]]")
                                         << camRefused("number 1", "a Camera record", "element 1 of ") << ""
                                         << "";
    QTest::newRow("cams element array") << cams << QByteArray("[[[]]]")
                                        << camRefused("array", "a Camera record", "element 1 of ") << ""
                                        << "";
    QTest::newRow("cams element true") << cams << QByteArray("[[true]]")
                                       << camRefused("boolean true", "a Camera record", "element 1 of ") << ""
                                       << "";
    // A non-list argument is refused with an empty path, so the text ends "(argument 1 of
    // main.App.SetCameras)".
    QTest::newRow("cams object") << cams << QByteArray(R"([{"id":"a"}])") << camRefused("object", "a list", "") << ""
                                 << "";
    QTest::newRow("cams string") << cams << QByteArray(R"(["[]"])") << camRefused("string", "a list", "") << ""
                                 << "";
    QTest::newRow("cams number") << cams << QByteArray("[0]") << camRefused("number 0", "a list", "") << ""
                                 << "";
    QTest::newRow("cams 0 args") << cams << QByteArray("[]")
                                 << kPre + "received 0 arguments to method 'main.App.SetCameras', expected 1"
                                 << ""
                                 << "";
    QTest::newRow("cams 2 args") << cams << QByteArray("[[],[]]")
                                 << kPre + "received 2 arguments to method 'main.App.SetCameras', expected 1"
                                 << ""
                                 << "";

    // Strings, booleans, nested records and lists of lists.
    const QString shelve = "main.App.Shelve";
    // The expected reply shows what Shelve returns: name is "n/s", joining the first argument with
    // the record's NAME (matched to name by folding); a null camera gets empty strings and a null
    // grid row becomes []. Result keys come out in field order.
    QTest::newRow("nested ok")
        << shelve
        << QByteArray(R"(["n",true,{"NAME":"s","count":3,"cameras":[{"id":"a"},null],"grid":[[1,2],null,[]]}])") << ""
        << ""
        << R"({"name":"n/s","count":3,"open":true,"cameras":[{"id":"a","label":""},{"id":"","label":""}],"grid":[[1,2],[],[]]})";
    // With every argument null, the strings are empty, the boolean false and the record empty, so
    // name becomes "/" and the lists [].
    QTest::newRow("nested nulls") << shelve << QByteArray("[null,null,null]") << ""
                                  << ""
                                  << R"({"name":"/","count":0,"open":false,"cameras":[],"grid":[]})";
    QTest::newRow("string refused") << shelve << QByteArray("[5,true,null]")
                                    << kPre + "cannot decode number 5 into a string (argument 1 of main.App.Shelve)"
                                    << ""
                                    << "";
    QTest::newRow("bool refused") << shelve << QByteArray(R"(["n","yes",null])")
                                  << kPre + "cannot decode string into a boolean (argument 2 of main.App.Shelve)"
                                  << ""
                                  << "";
    // The path reads innermost first: the second number of the second grid row, in field grid of
    // the third argument.
    QTest::newRow("deep refusal") << shelve << QByteArray(R"(["n",false,{"grid":[[1],[2,1.5]]}])")
                                  << kPre +
                                         "cannot decode number 1.5 into a signed 64-bit integer (element 2 of "
                                         "element 2 of field Shelf.grid of argument 3 of main.App.Shelve)"
                                  << ""
                                  << "";
    QTest::newRow("record refused") << shelve << QByteArray(R"(["n",false,[]])")
                                    << kPre + "cannot decode array into a Shelf record (argument 3 of main.App.Shelve)"
                                    << ""
                                    << "";
}

// parse and run must both succeed even for refused arguments: the refusal is carried in
// reply->result, not in the run outcome, and the reply keeps the call's id "t-1".
void TestBind::decoding() {
    QFETCH(QString, call);
    QFETCH(QByteArray, args);
    QFETCH(QString, error);
    QFETCH(QString, decoded);
    QFETCH(QString, result);

    Probe probe;
    const shell::Dispatcher d({probe.binding()});
    const auto parsed = d.parse(message(call.toStdString(), args.toStdString()));
    QVERIFY2(parsed, errorOf(parsed).c_str());
    const auto reply = d.run(*parsed);
    QVERIFY2(reply, errorOf(reply).c_str());
    QCOMPARE(QString::fromStdString(reply->id), QString("t-1"));
    QCOMPARE(QString::fromStdString(errorOf(reply->result)), error);
    if (error.isEmpty()) {
        QCOMPARE(probe.calls, 1);
        QCOMPARE(QString::fromStdString(*reply->result), result);
    } else {
        QCOMPARE(probe.calls, 0);  // a refused call never runs
    }
    // These checks also run for refused rows, proving the refused operation left the probe's state
    // untouched.
    if (call.endsWith("SetSize")) QCOMPARE(QString::number(probe.size), decoded);
    if (call.endsWith("SetCameras")) QCOMPARE(cameraText(probe.cameras), decoded);
}

// Ctx's result encodes as null while probe.ctx holds a default Context and as {} once a Context
// wraps a runtime. The same parsed call is run twice, so run can be repeated with the same parsed
// call.
void TestBind::contextResult() {
    Probe probe;
    const shell::Dispatcher d({probe.binding()});
    const auto call = d.parse(message("main.App.Ctx", "[]"));
    QVERIFY(call);
    QCOMPARE(*d.run(*call)->result, std::string("null"));
    probe.ctx = shell::Context(std::make_shared<NullRuntime>());
    QCOMPARE(*d.run(*call)->result, std::string("{}"));
}

void TestBind::resultEncoding() {
    Probe probe;
    probe.cameras = {{"a", std::string("x\0y", 3)}, {"\xC3\xA9", "\xFF"}};  // the last is not UTF-8
    const shell::Dispatcher d({probe.binding()});
    // The parse outcome is dereferenced unchecked; this message is expected to parse.
    const auto reply = d.run(*d.parse(message("main.App.Cameras", "[]")));
    QVERIFY(reply);
    QCOMPARE(QString::fromStdString(*reply->result),
             QString::fromUtf8(R"([{"id":"a","label":"x\u0000y"},{"id":"é","label":"�"}])"));
}

// A failing operation makes run itself fail, with an error naming the call and carrying the
// operation's own text "boom"; argument refusals instead succeed with an error result.
void TestBind::noAnswer() {
    Probe probe;
    const shell::Dispatcher d({probe.binding()});
    const auto fail = d.parse(message("main.App.Fail", "[]"));
    QVERIFY(fail);
    const auto faulted = d.run(*fail);
    QVERIFY(!faulted);
    const std::string why = faulted.error();
    QVERIFY2(why.find("main.App.Fail") != std::string::npos && why.find("boom") != std::string::npos, why.c_str());

    // parse accepts any name; lookup happens in run and is exact: wrong case, a missing scope, an
    // empty name and a name not listed by callNames all fail there, and none runs an operation.
    for (const char* name : {"main.App.Nope", "main.App.setSize", "App.SetSize", "", "main.App.startup"}) {
        const auto call = d.parse(message(name, "[1]"));
        QVERIFY(call);
        const auto unknown = d.run(*call);
        QVERIFY(!unknown);
        QVERIFY(!unknown.error().empty());
    }
    QCOMPARE(probe.calls, 0);
}

// callNames lists the calls in the order of b.methods, which the index checks below depend on: 0
// Ctx, 1 Quit, 2 SetCameras, 3 SetSize, 4 Shelve.
void TestBind::descriptions() {
    Probe probe;
    const shell::Binding b = probe.binding();
    QCOMPARE(QString::fromStdString(b.scope), QString("main"));
    QCOMPARE(QString::fromStdString(b.record), QString("App"));
    const shell::Dispatcher d({b});
    const std::vector<std::string> names = {"main.App.Ctx",     "main.App.Quit",   "main.App.SetCameras",
                                            "main.App.SetSize", "main.App.Shelve", "main.App.Cameras",
                                            "main.App.Fail"};
    QCOMPARE(d.callNames(), names);

    using K = shell::TypeDesc::Kind;
    QCOMPARE(b.methods[0].result.kind, K::Context);
    QCOMPARE(b.methods[1].result.kind, K::Void);
    QVERIFY(b.methods[1].params.empty());
    const shell::TypeDesc& list = b.methods[2].params.at(0);
    QCOMPARE(list.kind, K::List);
    QCOMPARE(list.element->kind, K::Record);
    QCOMPARE(QString::fromStdString(list.element->recordName), QString("Camera"));
    QCOMPARE(list.element->fields.size(), size_t(2));
    QCOMPARE(QString::fromStdString(list.element->fields[0].name), QString("ID"));
    // The field's name and its JSON key differ; the key is the one messages and results use.
    QCOMPARE(QString::fromStdString(list.element->fields[0].jsonKey), QString("id"));
    QCOMPARE(list.element->fields[1].type.kind, K::String);
    QCOMPARE(b.methods[3].params.at(0).kind, K::Integer);
    const auto& shelve = b.methods[4];
    QCOMPARE(shelve.params.size(), size_t(3));
    QCOMPARE(shelve.params[1].kind, K::Boolean);
    QCOMPARE(shelve.result.kind, K::Record);
    // Index 4 of Shelf is grid, the fifth key in the reply seen in decoding, a list of lists of
    // integers, hence element->element.
    QCOMPARE(shelve.result.fields[4].type.element->element->kind, K::Integer);
}

// Escaped lone surrogates, in the id and in arguments, are replaced by one three-byte sequence
// each instead of refusing the message, while a proper pair keeps its code point.
void TestBind::loneSurrogates() {
    Probe probe;
    const shell::Dispatcher d({probe.binding()});
    // The unknown name "n" parses fine; only run looks names up.
    const auto parsed =
        d.parse(R"({"id":"a\ud800b","name":"n","args":["\udc00","\ud83d\ude00","\\ud800","\ud800\n"]})");
    QVERIFY2(parsed, parsed ? "" : parsed.error().c_str());
    QCOMPARE(parsed->id, std::string("a\xEF\xBF\xBD"
                                     "b"));
    const auto& args = *parsed->args;
    QCOMPARE(args.at(0).text, std::string("\xEF\xBF\xBD"));
    QCOMPARE(args.at(1).text, std::string("\xF0\x9F\x98\x80"));  // a pair stays a pair
    QCOMPARE(args.at(2).text, std::string("\\ud800"));           // an escaped backslash, not an escape
    QCOMPARE(args.at(3).text, std::string("\xEF\xBF\xBD\n"));

    // Without a usable id there is nobody to answer.
    QVERIFY(!shell::answerCall(d, R"({"name":"n","args":)" + std::string(100, '[')));
}

// Each row is an envelope parse must refuse, with a fragment its reason must contain.
void TestBind::messages_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("why");  // a part of the reason

    const QByteArray ok = R"({"id":"x","name":"main.App.SetSize","args":[1]})";
    QTest::newRow("empty") << QByteArray() << "not valid JSON";
    QTest::newRow("not json") << QByteArray("hello") << "not valid JSON";
    // Drops the closing brace, leaving the object unfinished.
    QTest::newRow("truncated") << ok.left(ok.size() - 1) << "not valid JSON";
    // Text after the one top-level value makes the whole message invalid.
    QTest::newRow("trailing") << ok + " {}"
                              << "not valid JSON";
    QTest::newRow("array") << QByteArray("[1,2]") << "not a JSON object";
    QTest::newRow("string") << QByteArray("\"x\"") << "not a JSON object";
    QTest::newRow("no id") << QByteArray(R"({"name":"main.App.Quit","args":[]})") << "\"id\"";
    QTest::newRow("id number") << QByteArray(R"({"id":1,"name":"main.App.Quit","args":[]})") << "\"id\"";
    QTest::newRow("no name") << QByteArray(R"({"id":"x","args":[]})") << "\"name\"";
    QTest::newRow("name null") << QByteArray(R"({"id":"x","name":null,"args":[]})") << "\"name\"";
    QTest::newRow("no args") << QByteArray(R"({"id":"x","name":"main.App.Quit"})") << "\"args\"";
    QTest::newRow("args object") << QByteArray(R"({"id":"x","name":"main.App.Quit","args":{}})") << "\"args\"";
    QTest::newRow("args null") << QByteArray(R"({"id":"x","name":"main.App.Quit","args":null})") << "\"args\"";
    QTest::newRow("args string") << QByteArray(R"({"id":"x","name":"main.App.Quit","args":"[]"})") << "\"args\"";
    // A raw zero inside a string, invalid or overlong UTF-8 and encoded surrogate bytes are
    // refused outright, unlike the escaped surrogates loneSurrogates shows being replaced.
    QTest::newRow("raw NUL") << QByteArray(R"({"id":"x)") + QByteArray(1, '\0') + R"(","name":"n","args":[]})"
                             << "not valid JSON";
    QTest::newRow("invalid UTF-8") << QByteArray("{\"id\":\"\xFF\",\"name\":\"n\",\"args\":[]}") << "not valid JSON";
    QTest::newRow("overlong UTF-8") << QByteArray("{\"id\":\"\xC0\xAF\",\"name\":\"n\",\"args\":[]}")
                                    << "not valid JSON";
    QTest::newRow("UTF-16 surrogate bytes")
        << QByteArray("{\"id\":\"\xED\xA0\x80\",\"name\":\"n\",\"args\":[]}") << "not valid JSON";
    QTest::newRow("comment") << QByteArray(R"({"id":"x",/*c*/"name":"n","args":[]})") << "not valid JSON";
    // The depth limit cuts the parse off, so this refusal also carries "nesting deeper than 64".
    QTest::newRow("deep 100000") << QByteArray(R"({"id":"x","name":"main.App.SetSize","args":)") +
                                        QByteArray(100000, '[')
                                 << "nesting deeper than 64";
    // The object is one level, args and the arrays in it 64 more.
    QTest::newRow("depth 65") << QByteArray(R"({"id":"x","name":"n","args":)") + QByteArray(64, '[') +
                                     QByteArray(64, ']') + "}"
                              << "nesting deeper than 64";
    // The filler is limit minus the prefix, minus the 3 closing bytes "\"]}", plus 1, so the
    // message is exactly one byte over kMaxMessageBytes.
    QByteArray big = R"({"id":"x","name":"main.App.SetCameras","args":[")";
    big += QByteArray(int(shell::kMaxMessageBytes) - big.size() - 3 + 1, 'a') + "\"]}";
    QTest::newRow("over 1 MiB") << big << "over the limit";
}

// Every refusal reason must be a single line and contain the row's fragment.
void TestBind::messages() {
    QFETCH(QByteArray, text);
    QFETCH(QString, why);
    Probe probe;
    const shell::Dispatcher d({probe.binding()});
    const auto parsed = d.parse(std::string_view(text.constData(), size_t(text.size())));
    QVERIFY(!parsed);
    const std::string reason = parsed.error();
    QVERIFY2(QString::fromStdString(reason).contains(why), reason.c_str());
    QVERIFY2(reason.find('\n') == std::string::npos, "one line");
    // A readable call id gets an answer all the same, so the page's promise
    // settles; the rows over a limit all carry one.
    const auto answer = shell::answerCall(d, std::string_view(text.constData(), size_t(text.size())));
    const QByteArray tag = QTest::currentDataTag();
    // In these three rows the id "x" comes before the point of failure, so an answer is required;
    // it is a settle call with the id, a null result and the refusal text.
    if (tag == "deep 100000" || tag == "depth 65" || tag == "over 1 MiB") QVERIFY(answer);
    if (answer)
        QVERIFY2(answer->find("settle(\"x\",null,\"error parsing arguments: ") != std::string::npos, answer->c_str());
}

// Member order, unknown members such as "extra", and white space between tokens do not affect
// parsing; the id is an opaque string even when it looks like a call name.
void TestBind::wellFormedMessages() {
    Probe probe;
    const shell::Dispatcher d({probe.binding()});
    // Member order is free, unknown members are ignored, white space allowed.
    auto call =
        d.parse(R"( { "args" : [ 7 ] , "extra":{"x":[1]}, "name":"main.App.SetSize", "id":"main.App.SetSize-42" } )");
    QVERIFY2(call, errorOf(call).c_str());
    QCOMPARE(call->id, std::string("main.App.SetSize-42"));
    QCOMPARE(call->name, std::string("main.App.SetSize"));
    QCOMPARE(errorOf(d.run(*call)->result), std::string());
    QCOMPARE(probe.size, int64_t(7));

    // Depth 64 exactly is accepted; the array argument is then refused by decoding.
    std::string deep =
        R"({"id":"x","name":"main.App.SetSize","args":)" + std::string(63, '[') + std::string(63, ']') + "}";
    // The object is one level and the 63 arrays make 64, the limit itself, so parsing succeeds;
    // the single argument is then a 62-deep array and SetSize refuses it in decoding.
    call = d.parse(deep);
    QVERIFY2(call, errorOf(call).c_str());
    QVERIFY(errorOf(d.run(*call)->result).starts_with("error parsing arguments: cannot decode array"));

    // Exactly 1 MiB is accepted.
    std::string big = R"({"id":"x","name":"main.App.SetCameras","args":[[{"label":")";
    // 5 is the length of the closing "\"}]]}", so the finished message is exactly
    // kMaxMessageBytes, which the comparison below confirms.
    const size_t label = shell::kMaxMessageBytes - big.size() - 5;
    big += std::string(label, 'a') + "\"}]]}";
    QCOMPARE(big.size(), shell::kMaxMessageBytes);
    call = d.parse(big);
    QVERIFY2(call, errorOf(call).c_str());
    QCOMPARE(errorOf(d.run(*call)->result), std::string());
    QCOMPARE(probe.cameras.at(0).Label.size(), label);
}

// equalFold is the case-insensitive comparison used for record keys; it folds whole code points,
// so lengths may differ in bytes, but a missing or extra character or a different letter fails.
void TestBind::memberFolding() {
    using shell::detail::equalFold;
    QVERIFY(equalFold("label", "LABEL"));
    QVERIFY(equalFold("id", "iD"));
    QVERIFY(equalFold("kind", "\xE2\x84\xAAind"));  // KELVIN SIGN folds onto k
    QVERIFY(equalFold("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"));
    QVERIFY(!equalFold("id", "ids"));
    QVERIFY(!equalFold("id", "i"));
    QVERIFY(!equalFold("id",
                       "\xC4\xB1"
                       "d"));  // dotless i is another letter
    // Two different invalid bytes do not fold together.
    QVERIFY(!equalFold("a\xFF", "a\xFE"));
}

// What the page sends reaches the log as one line of plain ASCII.
void TestBind::loggedText() {
    // printable leaves plain ASCII as it is and writes control bytes, non-ASCII bytes and the
    // backslash as lowercase \xNN, so an escape in the output cannot be mistaken for a backslash
    // in the input: newline becomes \x0a, escape \x1b, backslash \x5c.
    QCOMPARE(shell::printable("main.App.SetSize"), std::string("main.App.SetSize"));
    QCOMPARE(shell::printable("a\nloom: forged\x1b[2K"), std::string("a\\x0aloom: forged\\x1b[2K"));
    QCOMPARE(shell::printable("\xC3\xA9\\"), std::string("\\xc3\\xa9\\x5c"));
    Probe probe;
    const shell::Dispatcher d({probe.binding()});
    // The name carries escaped control characters; the error that names it must contain none of
    // them raw.
    const auto unknown = d.run(*d.parse(message(R"(main.App.\u001b[31mX\n)", "[]")));
    QVERIFY(!unknown);
    QVERIFY2(unknown.error().find_first_of("\n\x1b") == std::string::npos, unknown.error().c_str());
}

// No application object is created; nothing here needs an event loop, and NullRuntime runs work
// inline.
QTEST_APPLESS_MAIN(TestBind)
#include "tst_shell_bind.moc"
