// The request gate and the path and token rules, as tables of what a
// client may send.
#include "monitor/requestgate.h"
#include "monitor/requestpolicy.h"
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using monitor::HeadVerdict;
// Registers HeadVerdict with Qt's meta-type system so QTest::addColumn and QFETCH can carry it as
// a column of the data tables below.
Q_DECLARE_METATYPE(monitor::HeadVerdict)

class TestRequestRules : public QObject
{
    Q_OBJECT
private slots:
    void headVerdicts_data();
    void headVerdicts();
    // Has no _data table: it builds its own request and checks every prefix of it, instead of
    // checking one row per run like the table-driven slots.
    void headArrivingByteByByteIsNeverRefused();
    void pathSegments_data();
    void pathSegments();
    void token_data();
    void token();
    void listenAddress_data();
    void listenAddress();
    void tokenFile_data();
    void tokenFile();
};

// Each row pairs raw head bytes with the verdict checkRequestHead must give. Only GET and HEAD
// with a full blank-line ending are Complete. Well-formed POST, DELETE and OPTIONS heads are
// MethodNotAllowed. Any head that stops early is Incomplete, as long as nothing seen so far is
// already wrong.
void TestRequestRules::headVerdicts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<HeadVerdict>("verdict");
    QTest::newRow("get") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n\r\n") << HeadVerdict::Complete;
    QTest::newRow("head 1.0") << QByteArray("HEAD /api/units HTTP/1.0\r\n\r\n") << HeadVerdict::Complete;
    QTest::newRow("partial line") << QByteArray("GET /api/te") << HeadVerdict::Incomplete;
    QTest::newRow("partial header") << QByteArray("GET / HTTP/1.1\r\nHo") << HeadVerdict::Incomplete;
    QTest::newRow("half crlf") << QByteArray("GET / HTTP/1.1\r") << HeadVerdict::Incomplete;
    QTest::newRow("post") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n")
                          << HeadVerdict::MethodNotAllowed;
    QTest::newRow("delete") << QByteArray("DELETE /api/tests/A HTTP/1.1\r\n\r\n") << HeadVerdict::MethodNotAllowed;
    QTest::newRow("options") << QByteArray("OPTIONS * HTTP/1.1\r\n\r\n") << HeadVerdict::MethodNotAllowed;
    // Control bytes in the method are Malformed, and the next row shows a NUL is refused after
    // three bytes, before the head has any line end, so a bad byte does not wait for the blank
    // line.
    QTest::newRow("binary") << QByteArray("BL\x01\x02 / x\r\n\r\n") << HeadVerdict::Malformed;
    QTest::newRow("binary early") << QByteArray("G\x00T", 3) << HeadVerdict::Malformed;
    // A request line without a version, or with a version other than 1.0 or 1.1, is Malformed, not
    // Incomplete.
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << HeadVerdict::Malformed;
    QTest::newRow("http 2") << QByteArray("GET / HTTP/2.0\r\n\r\n") << HeadVerdict::Malformed;
    QTest::newRow("space in target") << QByteArray("GET /a b HTTP/1.1\r\n\r\n") << HeadVerdict::Malformed;
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nHost a\r\n\r\n") << HeadVerdict::Malformed;
    // A line ending in a bare LF is Malformed, so every head line must end in CRLF.
    QTest::newRow("bare lf") << QByteArray("GET / HTTP/1.1\nHost: a\r\n\r\n") << HeadVerdict::Malformed;
    // A GET that announces a body is refused, whether by a Content-Length or by chunked transfer
    // encoding. A Content-Length that is not a number is refused the same way.
    QTest::newRow("get with body") << QByteArray("GET / HTTP/1.1\r\nContent-Length: 5\r\n\r\n")
                                   << HeadVerdict::Malformed;
    QTest::newRow("chunked get") << QByteArray("GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                                 << HeadVerdict::Malformed;
    QTest::newRow("bad length") << QByteArray("GET / HTTP/1.1\r\nContent-Length: x\r\n\r\n") << HeadVerdict::Malformed;
    // 1 << 20 is 1,048,576 bytes of header value. The head is TooLarge both before and after its
    // blank line, so the size cap applies whether or not the head is complete.
    QTest::newRow("1 MB header, unfinished")
        << QByteArray("GET / HTTP/1.1\r\nX-Big: ") + QByteArray(1 << 20, 'a') << HeadVerdict::TooLarge;
    QTest::newRow("1 MB header, finished") << QByteArray("GET / HTTP/1.1\r\nX-Big: ") + QByteArray(1 << 20, 'a')
            + "\r\n\r\n" << HeadVerdict::TooLarge;
}

// Every Complete row ends exactly at its blank line, so headLength must equal the whole input.
// Every refusal verdict must map, through refusalResponse, to an HTTP/1.1 4xx reply that closes
// the connection.
void TestRequestRules::headVerdicts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(HeadVerdict, verdict);
    const monitor::HeadCheck check = monitor::checkRequestHead(bytes);
    QCOMPARE(check.verdict, verdict);
    if (verdict == HeadVerdict::Complete)
        QCOMPARE(check.headLength, bytes.size());
    if (verdict != HeadVerdict::Complete && verdict != HeadVerdict::Incomplete) {
        const QByteArray reply = monitor::refusalResponse(verdict);
        QVERIFY(reply.startsWith("HTTP/1.1 4"));
        QVERIFY(reply.contains("Connection: close"));
    }
}

// A client whose bytes trickle in must not be cut off mid-head. Each proper prefix, of lengths 1
// to size-1, must be Incomplete, including those that end in a lone CR or in "\r\n\r". Only the
// full request is Complete.
void TestRequestRules::headArrivingByteByByteIsNeverRefused()
{
    const QByteArray request("GET /api/tests/A%20B HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: a=b\r\n\r\n");
    for (qsizetype n = 1; n < request.size(); ++n)
        QCOMPARE(monitor::checkRequestHead(request.first(n)).verdict, HeadVerdict::Incomplete);
    QCOMPARE(monitor::checkRequestHead(request).verdict, HeadVerdict::Complete);
}

// Each row gives a path, whether pathSegments accepts it, and the decoded segments it must return
// when accepted. Any "." or ".." segment is refused, whether written plainly, fully escaped or
// half escaped. So are an escape that decodes to a slash, backslash or NUL, a broken escape, an
// empty segment, a relative path and bytes that are not UTF-8.
void TestRequestRules::pathSegments_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("segments");
    QTest::newRow("root") << QByteArray("/") << true << QStringList{};
    QTest::newRow("asset") << QByteArray("/assets/monitor.js") << true << QStringList{"assets", "monitor.js"};
    // %20 decodes to a space and %C2%B0 is the UTF-8 encoding of the degree sign, so escapes are
    // decoded as UTF-8 into each segment.
    QTest::newRow("encoded name") << QByteArray("/test/HEC%2040%20%C2%B0F") << true << QStringList{"test", "HEC 40 °F"};
    // A single trailing slash is dropped rather than yielding an empty last segment, unlike the
    // double slash refused further down.
    QTest::newRow("trailing slash") << QByteArray("/api/units/") << true << QStringList{"api", "units"};
    QTest::newRow("dot dot") << QByteArray("/assets/../../etc/passwd") << false << QStringList{};
    QTest::newRow("dot") << QByteArray("/./assets") << false << QStringList{};
    QTest::newRow("encoded dot dot") << QByteArray("/assets/%2e%2e/%2E%2E/etc/passwd") << false << QStringList{};
    QTest::newRow("half encoded") << QByteArray("/assets/.%2e/x") << false << QStringList{};
    // One decoding of %252e gives the text "%2e", and that row must still be refused.
    QTest::newRow("double encoded") << QByteArray("/assets/%252e%252e/x") << false << QStringList{};
    QTest::newRow("encoded slash") << QByteArray("/assets/..%2fetc%2fpasswd") << false << QStringList{};
    QTest::newRow("backslash") << QByteArray("/assets/..%5c..%5cx") << false << QStringList{};
    QTest::newRow("nul") << QByteArray("/assets/a%00.js") << false << QStringList{};
    QTest::newRow("broken escape") << QByteArray("/assets/%2") << false << QStringList{};
    QTest::newRow("empty segment") << QByteArray("/assets//x") << false << QStringList{};
    QTest::newRow("relative") << QByteArray("assets/x") << false << QStringList{};
    QTest::newRow("not utf-8") << QByteArray("/test/%ff") << false << QStringList{};
}

// Segments are compared only for accepted paths, because a refused path yields an empty optional
// with no list to compare.
void TestRequestRules::pathSegments()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, accepted);
    QFETCH(QStringList, segments);
    const std::optional<QStringList> got = monitor::pathSegments(path);
    QCOMPARE(got.has_value(), accepted);
    if (accepted)
        QCOMPARE(*got, segments);
}

// Each row gives an Authorization value, a Cookie value and whether they prove the configured
// token "s3cret". The Bearer scheme matches in any case, but the token must match exactly: a
// shorter or longer token fails. Other schemes fail. The cookie must be named rovudaze_monitor and
// may follow other cookies after "; ".
void TestRequestRules::token_data()
{
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QByteArray>("cookie");
    QTest::addColumn<bool>("holds");
    QTest::newRow("nothing") << QByteArray() << QByteArray() << false;
    QTest::newRow("bearer") << QByteArray("Bearer s3cret") << QByteArray() << true;
    QTest::newRow("bearer lower case") << QByteArray("bearer s3cret") << QByteArray() << true;
    QTest::newRow("bearer wrong") << QByteArray("Bearer s3cre") << QByteArray() << false;
    QTest::newRow("bearer longer") << QByteArray("Bearer s3cret2") << QByteArray() << false;
    QTest::newRow("basic") << QByteArray("Basic s3cret") << QByteArray() << false;
    QTest::newRow("cookie") << QByteArray() << QByteArray("a=1; rovudaze_monitor=s3cret") << true;
    QTest::newRow("cookie wrong") << QByteArray() << QByteArray("rovudaze_monitor=nope") << false;
    QTest::newRow("other cookie") << QByteArray() << QByteArray("monitor=s3cret") << false;
    QTest::newRow("empty bearer") << QByteArray("Bearer ") << QByteArray() << false;
}

// Checks each row against the configured token "s3cret", then checks once more with no token
// configured.
void TestRequestRules::token()
{
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, cookie);
    QFETCH(bool, holds);
    QCOMPARE(monitor::holdsToken("s3cret", authorization, cookie), holds);
    // No token configured: nothing matches, not even an empty one.
    QVERIFY(!monitor::holdsToken(QByteArray(), "Bearer ", "rovudaze_monitor="));
}

void TestRequestRules::listenAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("default") << "127.0.0.1:8720" << true << true;
    QTest::newRow("ipv6 loopback") << "[::1]:8080" << true << true;
    QTest::newRow("any") << "0.0.0.0:8720" << true << false;
    QTest::newRow("lan") << "192.168.1.5:80" << true << false;
    QTest::newRow("no port") << "127.0.0.1" << false << false;
    QTest::newRow("port too big") << "127.0.0.1:70000" << false << false;
    QTest::newRow("host name") << "localhost:8720" << false << false;
}

// On refusal the error must name the --listen option and repeat the refused text, so the user can
// see which argument failed.
void TestRequestRules::listenAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(bool, loopback);
    QString error;
    const auto parsed = monitor::parseListenAddress(text, &error);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(monitor::isLoopback(parsed->address), loopback);
    else
        QVERIFY(error.contains(QLatin1String("--listen")) && error.contains(text));
}

// Each row gives file content, permission bits and the token readTokenFile must return, where an
// empty token means refusal. Only a file that no one but the owner can read yields a token. That
// token is the first line with its surrounding spaces trimmed. A file whose first line is empty
// yields nothing.
void TestRequestRules::tokenFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QByteArray>("token");
    // Read and write for the owner only is the base mode that the group and other rows widen by
    // one bit.
    const int owner = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QTest::newRow("private") << QByteArray("  s3cret \nsecond line\n") << owner << QByteArray("s3cret");
    QTest::newRow("group can read") << QByteArray("s3cret\n") << (owner | int(QFileDevice::ReadGroup)) << QByteArray();
    QTest::newRow("others can read") << QByteArray("s3cret\n") << (owner | int(QFileDevice::ReadOther)) << QByteArray();
    QTest::newRow("empty") << QByteArray("\n") << owner << QByteArray();
}

// Writes the content to a file in a QTemporaryDir, which is removed when dir goes out of scope.
// The permissions are set after the file is closed. Both the open and setPermissions are verified,
// so a file that could not be prepared fails the row instead of testing readTokenFile on the wrong
// input.
void TestRequestRules::tokenFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, permissions);
    QFETCH(QByteArray, token);
    QTemporaryDir dir;
    QFile file(dir.filePath("token"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::Permissions(permissions)));
    QString error;
    const std::optional<QByteArray> read = monitor::readTokenFile(file.fileName(), &error);
    // value_or turns a refused read into an empty array, so it compares equal to the row's empty
    // expected token. Each refused read must also name --token-file in its error.
    QCOMPARE(read.value_or(QByteArray()), token);
    if (token.isEmpty())
        QVERIFY2(error.contains(QLatin1String("--token-file")), qPrintable(error));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The moc include is needed because
// this Q_OBJECT class is declared in the .cpp file itself.
QTEST_GUILESS_MAIN(TestRequestRules)
#include "tst_requestrules.moc"
