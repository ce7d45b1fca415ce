// The HTTP client's text rules, checked without a socket: address parsing, the request header
// block, status and header lines, the header list and the two encoders.
#include <QBuffer>
#include <QTest>

#include "http/HttpRules.h"
#include "http/SockExceptions.h"
#include "http/TExStringList.h"
#include "http/TNMURL.h"
#include "http/TNMUUProcessor.h"

namespace {
const QByteArray Accept1 = "Accept: www/source, text/html, video/mpeg, image/jpeg, image/x-tiff";
const QByteArray Accept2 = "Accept: image/x-rgb, image/x-xbm, image/gif, */*, application/postscript";
const QByteArray ContentType = "Content-type: application/x-www-form-urlencoded";

RequestShape ShapeFor(const QByteArray& url, CmdType kind = cmdGet, const QByteArray& proxy = {})
{
    UrlTarget target;
    target.Url = url;
    ParseUrlRule(target);
    RequestShape shape;
    shape.Kind = kind;
    shape.Url = target.Url;
    shape.RequestPath = target.RequestPath;
    shape.Host = target.Host;
    shape.Proxy = proxy;
    shape.Port = target.Port;
    shape.Tls = target.Tls;
    return shape;
}
}  // namespace

class TestHttpRules : public QObject {
    Q_OBJECT
private slots:
    void parseUrl_data();
    void parseUrl();
    void parseUrlFailures();
    void controlBytesInRequests_data();
    void controlBytesInRequests();
    void schemes_data();
    void schemes();
    void requestLinesOfGet();
    void requestLinesPerCommand_data();
    void requestLinesPerCommand();
    void optionalHeaderLines();
    void statusCode_data();
    void statusCode();
    void headerLines_data();
    void headerLines();
    void contentLength_data();
    void contentLength();
    void cutBodies_data();
    void cutBodies();
    void checkedBodies();
    void redirectUrl();
    void headerList();
    void urlDecode_data();
    void urlDecode();
    void encoders();
};

void TestHttpRules::parseUrl_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<int>("portBefore");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("urlAfter");
    // Host before the call is "old"; a port of 0 becomes 80 first.
    QTest::newRow("full address") << QByteArray("http://h/a/b.html") << 0 << QByteArray("h") << 80
                                  << QByteArray("/a/b.html") << QByteArray("http://h/a/b.html");
    QTest::newRow("port without path") << QByteArray("http://h:8080") << 0 << QByteArray("h") << 8080 << QByteArray("/")
                                       << QByteArray("http://h:8080/");
    QTest::newRow("host only") << QByteArray("http://h") << 0 << QByteArray("h") << 80 << QByteArray("/")
                               << QByteArray("http://h/");
    QTest::newRow("trailing slash doubles")
        << QByteArray("http://h/") << 0 << QByteArray("h") << 80 << QByteArray("/") << QByteArray("http://h//");
    QTest::newRow("path keeps host and port")
        << QByteArray("/x.htm") << 81 << QByteArray("old") << 81 << QByteArray("/x.htm") << QByteArray("/x.htm");
    QTest::newRow("host without scheme keeps port")
        << QByteArray("h/a.htm") << 81 << QByteArray("h") << 81 << QByteArray("/a.htm") << QByteArray("h/a.htm");
    QTest::newRow("ftp scheme") << QByteArray("FTP://h/f") << 81 << QByteArray("h") << 21 << QByteArray("/f")
                                << QByteArray("FTP://h/f");
    QTest::newRow("gopher scheme") << QByteArray("gopher://h/f") << 0 << QByteArray("h") << 70 << QByteArray("/f")
                                   << QByteArray("gopher://h/f");
    QTest::newRow("port on a bare host") << QByteArray("h:8080/x") << 0 << QByteArray("h") << 8080 << QByteArray("/x")
                                         << QByteArray("h:8080/x");
    QTest::newRow("name only") << QByteArray("page.html") << 81 << QByteArray("page.html") << 81 << QByteArray("/")
                               << QByteArray("page.html/");
    const QByteArray longPath = "/" + QByteArray(299, 'p');
    QTest::newRow("path cut to 256") << "http://h" + longPath << 0 << QByteArray("h") << 80 << longPath.left(256)
                                     << "http://h" + longPath;
}

void TestHttpRules::parseUrl()
{
    QFETCH(QByteArray, url);
    QFETCH(int, portBefore);
    UrlTarget t;
    t.Url = url;
    t.Host = "old";
    t.Port = portBefore;
    ParseUrlRule(t);
    QTEST(t.Host, "host");
    QTEST(t.Port, "port");
    QTEST(t.RequestPath, "path");
    QTEST(t.Url, "urlAfter");
}

void TestHttpRules::parseUrlFailures()
{
    UrlTarget t;
    try {
        ParseUrlRule(t);
        QFAIL("an empty address was accepted");
    } catch (const ESockError&) {
        QFAIL("an empty address must raise the general exception");
    } catch (const Exception& e) {
        QCOMPARE(e.Message, QByteArray("Empty URL"));
    }
    t.Url = "http://h:8o/x";
    QVERIFY_THROWS_EXCEPTION(EConvertError, ParseUrlRule(t));
    t.Url = "http://h:/x";
    QVERIFY_THROWS_EXCEPTION(EConvertError, ParseUrlRule(t));
    t.Url = "http://h:70000/x";
    QVERIFY_THROWS_EXCEPTION(ERangeError, ParseUrlRule(t));
    // A host holding a control byte is refused before anything connects.
    for (const QByteArray& url : {QByteArray("http://h\r\nX-Injected: yes/x"), QByteArray("http://h\0st/x", 14),
                                  QByteArray("h\tx/a.htm"), QByteArray("http://h\x7f:81/")}) {
        t.Url = url;
        try {
            ParseUrlRule(t);
            QFAIL(qPrintable("accepted: " + url.toPercentEncoding()));
        } catch (const ESockError& e) {
            QCOMPARE(e.Message, QByteArray("Invalid host"));
        }
    }
}

// Whatever an address or a value holds, the request's lines end only where the client ends them:
// control bytes are percent-encoded, other bytes pass unchanged.
void TestHttpRules::controlBytesInRequests_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<bool>("viaProxy");
    QTest::addColumn<QByteArray>("requestLine");
    QTest::newRow("CR LF in a link") << QByteArray("http://h/pic\r\nX-Injected:yes\r\nA.jpg") << false
                                     << QByteArray("GET /pic%0D%0AX-Injected:yes%0D%0AA.jpg HTTP/1.0");
    QTest::newRow("bare CR, NUL, tab, DEL")
        << QByteArray("http://h/a\rb\0c\td\x7f", 17) << false << QByteArray("GET /a%0Db%00c%09d%7F HTTP/1.0");
    QTest::newRow("through a proxy") << QByteArray("http://h/x\ny") << true
                                     << QByteArray("GET http://h/x%0Ay HTTP/1.0");
    QTest::newRow("other bytes unchanged")
        << QByteArray("http://h/%41 b\xe9.jpg") << false << QByteArray("GET /%41 b\xe9.jpg HTTP/1.0");
}

void TestHttpRules::controlBytesInRequests()
{
    QFETCH(QByteArray, url);
    QFETCH(bool, viaProxy);
    UrlTarget t;
    t.Url = url;
    ParseUrlRule(t);
    RequestShape shape;
    shape.Url = t.Url;
    shape.RequestPath = t.RequestPath;
    shape.Host = t.Host;
    if (viaProxy)
        shape.Proxy = "127.0.0.1";
    shape.Info.Referer = "http://h/ref\r\nX-Ref: 1";
    shape.Info.Cookie = "c=1\nX-Cookie: 2";
    const TExStringList lines = BuildHeaderLines(shape);
    QTEST(lines.first(), "requestLine");
    QVERIFY(lines.contains("Referer: http://h/ref%0D%0AX-Ref: 1"));
    QVERIFY(lines.contains("Cookie: c=1%0AX-Cookie: 2"));
    const QByteArray block = JoinHeaderBlock(lines);
    QCOMPARE(block.count('\n'), lines.size());
    QCOMPARE(block.count('\r'), lines.size());
    QVERIFY(std::none_of(block.cbegin(), block.cend(), [](char c) { return c == 0 || c == '\t' || c == 0x7F; }));
}

// The scheme decides TLS and the default port; an address without a scheme keeps both.
void TestHttpRules::schemes_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<bool>("tlsBefore");
    QTest::addColumn<int>("portBefore");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("host");
    QTest::newRow("https default port") << QByteArray("https://h/a") << false << 0 << true << 443 << QByteArray("h");
    QTest::newRow("https own port") << QByteArray("https://h:8443/a") << false << 0 << true << 8443 << QByteArray("h");
    QTest::newRow("http after https") << QByteArray("http://h/a") << true << 443 << false << 80 << QByteArray("h");
    QTest::newRow("other scheme is plain") << QByteArray("ftp://h/a") << true << 443 << false << 21 << QByteArray("h");
    QTest::newRow("path keeps https") << QByteArray("/x.htm") << true << 8443 << true << 8443 << QByteArray("old");
}

void TestHttpRules::schemes()
{
    QFETCH(QByteArray, url);
    QFETCH(bool, tlsBefore);
    QFETCH(int, portBefore);
    UrlTarget t;
    t.Url = url;
    t.Host = "old";
    t.Port = portBefore;
    t.Tls = tlsBefore;
    ParseUrlRule(t);
    QTEST(t.Tls, "tls");
    QTEST(t.Port, "port");
    QTEST(t.Host, "host");
}

void TestHttpRules::requestLinesOfGet()
{
    // Direct form.
    RequestShape direct = ShapeFor("http://h/a/b.html");
    QCOMPARE(JoinHeaderBlock(BuildHeaderLines(direct)),
             "GET /a/b.html HTTP/1.0\r\nHost: h\r\n" + Accept1 + "\r\n" + Accept2 + "\r\n" + ContentType + "\r\n\r\n");
    // Through a proxy: the whole address, the proxy line, then Host.
    RequestShape proxied = ShapeFor("http://h/a/b.html", cmdGet, "proxy");
    QCOMPARE(BuildHeaderLines(proxied),
             TExStringList({"GET http://h/a/b.html HTTP/1.0", "Proxy-Connection: Keep-Alive", "Host: h", Accept1,
                            Accept2, ContentType, ""}));
    // A port shows in the Host line when it is not the scheme's default, in both forms; the
    // request bytes over TLS are otherwise those of plain HTTP.
    QCOMPARE(BuildHeaderLines(ShapeFor("http://h:8080/x")).mid(0, 2),
             TExStringList({"GET /x HTTP/1.0", "Host: h:8080"}));
    QCOMPARE(BuildHeaderLines(ShapeFor("https://h/a/b.html")), BuildHeaderLines(direct));
    QCOMPARE(BuildHeaderLines(ShapeFor("https://h:8443/x", cmdGet, "proxy")).mid(0, 3),
             TExStringList({"GET https://h:8443/x HTTP/1.0", "Proxy-Connection: Keep-Alive", "Host: h:8443"}));
    // A path-only address through a proxy with no host sends no Host line at all.
    RequestShape noHost = ShapeFor("/x.htm", cmdGet, "proxy");
    QCOMPARE(BuildHeaderLines(noHost).IndexOfHeader("Host"), -1);
    QCOMPARE(BuildHeaderLines(noHost).first(), QByteArray("GET /x.htm HTTP/1.0"));
    // 300 characters of path: cut directly, whole through a proxy.
    const QByteArray path = "/" + QByteArray(299, 'q');
    QCOMPARE(BuildHeaderLines(ShapeFor("http://h" + path)).first(), "GET " + path.left(256) + " HTTP/1.0");
    QCOMPARE(BuildHeaderLines(ShapeFor("http://h" + path, cmdGet, "p")).first(), "GET http://h" + path + " HTTP/1.0");
}

void TestHttpRules::requestLinesPerCommand_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("extra");  // the lines between Content-type and the empty line
    QTest::newRow("head") << int(cmdHead) << QByteArray("HEAD /p HTTP/1.0") << QByteArray();
    QTest::newRow("options") << int(cmdOptions) << QByteArray("OPTIONS /p HTTP/1.0") << QByteArray();
    QTest::newRow("delete") << int(cmdDelete) << QByteArray("DELETE /p HTTP/1.0") << QByteArray();
    QTest::newRow("post") << int(cmdPost) << QByteArray("POST /p HTTP/1.0") << QByteArray("Content-Length: 7");
    QTest::newRow("put") << int(cmdPut) << QByteArray("PUT /p HTTP/1.0") << QByteArray("Content-Length: 7");
    QTest::newRow("patch") << int(cmdPatch) << QByteArray("PATCH /p HTTP/1.0") << QByteArray("Content-Length: 7");
    QTest::newRow("trace") << int(cmdTrace) << QByteArray("TRACE /p HTTP/1.0") << QByteArray("Content-Length: 7");
    QTest::newRow("copy") << int(cmdCopy) << QByteArray("COPY /p HTTP/1.0") << QByteArray("URI-header: /t");
    QTest::newRow("move") << int(cmdMove) << QByteArray("MOVE /p HTTP/1.0") << QByteArray("URI-header: /t");
    QTest::newRow("link") << int(cmdLink) << QByteArray("LINK /p HTTP/1.0") << QByteArray("Link: /t|Content-Length: 7");
    QTest::newRow("unlink") << int(cmdUnlink) << QByteArray("UNLINK /p HTTP/1.0")
                            << QByteArray("Link: /t|Content-Length: 7");
    QTest::newRow("raw: no request line") << int(cmdRaw) << QByteArray("Host: h") << QByteArray("Content-Length: 7");
}

void TestHttpRules::requestLinesPerCommand()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, extra);
    RequestShape shape = ShapeFor("http://h/p", CmdType(kind));
    shape.TargetUri = "/t";
    shape.ContentLength = 7;
    TExStringList expected{first};
    if (kind != cmdRaw)
        expected.append("Host: h");
    expected << Accept1 << Accept2 << ContentType;
    if (!extra.isEmpty())
        expected.append(extra.split('|'));
    expected.append("");
    QCOMPARE(BuildHeaderLines(shape), expected);
    // Through a proxy the raw kind starts with the proxy line.
    if (kind == cmdRaw) {
        shape.Proxy = "p";
        QCOMPARE(BuildHeaderLines(shape).first(), QByteArray("Proxy-Connection: Keep-Alive"));
    }
}

void TestHttpRules::optionalHeaderLines()
{
    RequestShape shape = ShapeFor("http://h/");
    shape.Info.LocalProgram = "Agent/1";
    shape.Info.LocalMailAddress = "me@h";
    shape.Info.Cookie = "a=b";
    shape.Info.Referer = "http://r/";
    shape.Info.UserId = "Aladdin";
    shape.Info.Password = "open sesame";
    QCOMPARE(BuildHeaderLines(shape),
             TExStringList({"GET / HTTP/1.0", "Host: h", Accept1, Accept2, "User-Agent: Agent/1", "From: me@h",
                            "Cookie: a=b", "Referer: http://r/",
                            "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", ContentType, ""}));
    // Credentials go only as a pair.
    shape.Info.Password.clear();
    QCOMPARE(BuildHeaderLines(shape).IndexOfHeader("Authorization"), -1);
}

void TestHttpRules::statusCode_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code");
    QTest::newRow("ok") << QByteArray("HTTP/1.0 200 OK\r\n") << 200;
    QTest::newRow("not found") << QByteArray("HTTP/1.0 404 Not Found\r\n") << 404;
    QTest::newRow("code then line end") << QByteArray("HTTP/1.0 404\r\n") << 0;
    QTest::newRow("code then bare LF") << QByteArray("HTTP/1.1 302\n") << 0;
    QTest::newRow("no code") << QByteArray("HTTP/1.0\r\n") << 0;
    QTest::newRow("two spaces") << QByteArray("HTTP/1.0  200 OK\r\n") << 0;
    QTest::newRow("letters") << QByteArray("HTTP/1.0 2x0 OK\r\n") << 0;
    QTest::newRow("beyond 16 bits") << QByteArray("HTTP/1.0 70000 Odd\r\n") << 0;
    QTest::newRow("negative") << QByteArray("HTTP/1.0 -5 Odd\r\n") << -5;
    QTest::newRow("binary junk") << QByteArray("\x00\xff\x01 \x80\x90 \x07\n", 10) << 0;
    QTest::newRow("empty") << QByteArray() << 0;
}

void TestHttpRules::statusCode()
{
    QFETCH(QByteArray, line);
    QTEST(int(StatusCode(line)), "code");
}

void TestHttpRules::headerLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("value");
    const int other = int(HeaderLineKind::Other);
    const int cookie = int(HeaderLineKind::SetCookie);
    const int location = int(HeaderLineKind::Location);
    QTest::newRow("cookie") << QByteArray("Set-Cookie: a=b\r\n") << cookie << QByteArray("a=b");
    QTest::newRow("cookie any case") << QByteArray("SET-cookie: x=1; path=/\n") << cookie << QByteArray("x=1; path=/");
    QTest::newRow("location") << QByteArray("Location: http://h2/y\r\n") << location << QByteArray("http://h2/y");
    QTest::newRow("location 1000 chars cut") << "Location: " + QByteArray(1000, 'L') + "\r\n"
                                             << location << QByteArray(256, 'L');
    QTest::newRow("no space after colon") << QByteArray("Location:http://h/\r\n") << other << QByteArray();
    QTest::newRow("space before colon") << QByteArray("Location : x\r\n") << other << QByteArray();
    QTest::newRow("other header") << QByteArray("Server: x\r\n") << other << QByteArray();
    QTest::newRow("content length") << QByteArray("Content-Length: 5\r\n") << int(HeaderLineKind::ContentLength)
                                    << QByteArray();
    QTest::newRow("location: bare CR ends the value")
        << QByteArray("Location: /pic\rX-Injected: yes\r\n") << location << QByteArray("/pic");
    QTest::newRow("cookie: CR LF inside ends the value")
        << QByteArray("Set-Cookie: a=b\r\nX-Injected: yes\r\n") << cookie << QByteArray("a=b");
    QTest::newRow("location: bare LF without line end")
        << QByteArray("Location: /a\nb") << location << QByteArray("/a");
}

void TestHttpRules::headerLines()
{
    QFETCH(QByteArray, line);
    QFETCH(int, kind);
    QCOMPARE(int(ClassifyHeaderLine(line)), kind);
    if (kind == int(HeaderLineKind::SetCookie) || kind == int(HeaderLineKind::Location))
        QTEST(HeaderLineValue(line, HeaderLineKind(kind)), "value");
    QVERIFY(!IsHeaderBlockEnd(line));
    QVERIFY(IsHeaderBlockEnd("\r\n") && IsHeaderBlockEnd("\n") && IsHeaderBlockEnd(""));
    QVERIFY(!IsHeaderBlockEnd(" \r\n"));
}

void TestHttpRules::contentLength_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << QByteArray("Content-Length: 1234\r\n") << qint64(1234);
    QTest::newRow("upper case") << QByteArray("CONTENT-LENGTH: 5\r\n") << qint64(5);
    QTest::newRow("junk before digits") << QByteArray("Content-Length: abc 12\r\n") << qint64(12);
    QTest::newRow("digits then junk") << QByteArray("Content-Length: 12abc\r\n") << qint64(12);
    QTest::newRow("not a number") << QByteArray("Content-Length: many\r\n") << qint64(0);
    QTest::newRow("negative") << QByteArray("Content-Length: -5\r\n") << qint64(0);
    QTest::newRow("largest 32-bit") << QByteArray("Content-Length: 2147483647\r\n") << qint64(2147483647);
    QTest::newRow("beyond 32 bits: 2.5 GiB") << QByteArray("Content-Length: 2684354560\r\n") << qint64(2684354560);
    QTest::newRow("largest 64-bit") << QByteArray("Content-Length: 9223372036854775807\r\n")
                                    << qint64(9223372036854775807);
    QTest::newRow("beyond 64 bits") << QByteArray("Content-Length: 9223372036854775808\r\n") << qint64(0);
    QTest::newRow("far beyond") << QByteArray("Content-Length: 99999999999999999999999\r\n") << qint64(0);
    QTest::newRow("empty value") << QByteArray("Content-Length: \r\n") << qint64(0);
}

void TestHttpRules::contentLength()
{
    QFETCH(QByteArray, line);
    QTEST(ContentLengthValue(line), "value");
}

void TestHttpRules::cutBodies_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("announced");  // 0: none
    QTest::addColumn<QByteArray>("brokenEnd");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("whole, orderly") << qint64(100000) << qint64(100000) << QByteArray() << QByteArray();
    QTest::newRow("whole, then reset") << qint64(100000) << qint64(100000) << QByteArray("Connection reset by peer")
                                       << QByteArray();
    QTest::newRow("short, orderly close") << qint64(51200) << qint64(100000) << QByteArray()
                                          << QByteArray("Connection closed after 51,200 of 100,000 bytes");
    QTest::newRow("short, reset") << qint64(0) << qint64(999) << QByteArray("Connection reset by peer")
                                  << QByteArray("Connection closed after 0 of 999 bytes");
    QTest::newRow("beyond 32 bits") << qint64(2684354559) << qint64(2684354560) << QByteArray()
                                    << QByteArray("Connection closed after 2,684,354,559 of 2,684,354,560 bytes");
    QTest::newRow("no length, orderly") << qint64(5) << qint64(0) << QByteArray() << QByteArray();
    QTest::newRow("no length, broken") << qint64(1234567) << qint64(0) << QByteArray("Connection reset by peer")
                                       << QByteArray("Connection reset by peer after 1,234,567 bytes");
}

void TestHttpRules::cutBodies()
{
    QFETCH(qint64, received);
    QFETCH(qint64, announced);
    QFETCH(QByteArray, brokenEnd);
    QTEST(CutBodyReason(received, announced, brokenEnd), "reason");
}

void TestHttpRules::checkedBodies()
{
    QVERIFY(BodyIsChecked(200, false));
    QVERIFY(BodyIsChecked(206, false));
    QVERIFY(!BodyIsChecked(200, true));   // the answer to HEAD has no body
    QVERIFY(!BodyIsChecked(204, false));  // No Content
    QVERIFY(!BodyIsChecked(302, false));
    QVERIFY(!BodyIsChecked(404, false));
    QCOMPARE(GroupedNumber(0), QByteArray("0"));
    QCOMPARE(GroupedNumber(999), QByteArray("999"));
    QCOMPARE(GroupedNumber(1000), QByteArray("1,000"));
    QCOMPARE(GroupedNumber(-1048576), QByteArray("-1,048,576"));
}

void TestHttpRules::redirectUrl()
{
    QCOMPARE(RedirectUrl("page.html", "h", 80), QByteArray("http://h/page.html"));
    QCOMPARE(RedirectUrl("page.html", "h", 8080), QByteArray("http://h:8080/page.html"));
    QCOMPARE(RedirectUrl("/y", "h", 8080), QByteArray("/y"));
    QCOMPARE(RedirectUrl("http://h2/y", "h", 80), QByteArray("http://h2/y"));
    // Over https a relative Location keeps the scheme, host and port; an absolute one may
    // change the scheme either way.
    QCOMPARE(RedirectUrl("page.html", "h", 443, true), QByteArray("https://h/page.html"));
    QCOMPARE(RedirectUrl("page.html", "h", 8443, true), QByteArray("https://h:8443/page.html"));
    QCOMPARE(RedirectUrl("/a:b/y", "h", 8443, true), QByteArray("https://h:8443/a:b/y"));
    QCOMPARE(RedirectUrl("http://h2/y", "h", 443, true), QByteArray("http://h2/y"));
    QCOMPARE(RedirectUrl("https://h2/y", "h", 80), QByteArray("https://h2/y"));
}

void TestHttpRules::headerList()
{
    TExStringList list{"GET / HTTP/1.0", "host: a", "X: 1:2", "Host: b"};
    QCOMPARE(list.IndexOfHeader("HOST"), 1);
    QCOMPARE(list.IndexOfHeader("X"), 2);
    QCOMPARE(list.IndexOfHeader("GET / HTTP/1.0"), -1);  // no colon: not a header line
    QCOMPARE(list.IndexOfHeader("Missing"), -1);
    list.SetHeader("Host", "c");  // replaces the first only, with the given spelling
    QCOMPARE(list, TExStringList({"GET / HTTP/1.0", "Host: c", "X: 1:2", "Host: b"}));
    list.SetHeader("New", "v");
    QCOMPARE(list.last(), QByteArray("New: v"));
    list.SetHeader("host", "");
    QCOMPARE(list, TExStringList({"GET / HTTP/1.0", "X: 1:2", "Host: b", "New: v"}));
    list.SetHeader("Gone", "");  // nothing to delete
    QCOMPARE(list.size(), 4);
}

void TestHttpRules::urlDecode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("decoded");  // the input itself when decoding fails
    QTest::addColumn<bool>("fails");
    QTest::newRow("plus and escapes") << QByteArray("a+b%41%3d%3D") << QByteArray("a bA==") << false;
    QTest::newRow("high byte") << QByteArray("%ff%00x") << QByteArray("\xff\x00x", 3) << false;
    QTest::newRow("plain") << QByteArray("abc") << QByteArray("abc") << false;
    QTest::newRow("bad hex") << QByteArray("a%zzb") << QByteArray("a%zzb") << true;
    QTest::newRow("cut escape") << QByteArray("a%4") << QByteArray("a%4") << true;
    QTest::newRow("percent at end") << QByteArray("a+%") << QByteArray("a+%") << true;
}

void TestHttpRules::urlDecode()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, fails);
    TNMURL url;
    url.InputString = input;
    QByteArray operation;
    url.OnError = [&](TNMURL*, const QByteArray& op, const QByteArray& msg) {
        operation = op;
        QVERIFY(!msg.isEmpty());
    };
    QTEST(url.Decode(), "decoded");
    QCOMPARE(operation, fails ? QByteArray("Error during decode") : QByteArray());
    url.OnError = nullptr;  // without a handler a failure only leaves the text undecoded
    QTEST(url.Decode(), "decoded");
}

void TestHttpRules::encoders()
{
    QCOMPARE(MimeEncode("user:pw"), QByteArray("dXNlcjpwdw=="));
    QCOMPARE(MimeEncode("ab"), QByteArray("YWI="));
    QCOMPARE(MimeEncode(QByteArray(100, 'x')).contains('\n'), false);
    QCOMPARE(UUEncode("Cat"), QByteArray("#0V%T\r\n`\r\n"));
    QVERIFY_THROWS_EXCEPTION(EConvertError, MimeDecode("@@@"));
    QVERIFY_THROWS_EXCEPTION(EConvertError, UUDecode("M~~~\r\n"));

    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    all += all.left(57);  // several lines with a short last group
    for (UUMethods method : {uuMime, uuCode}) {
        TNMUUProcessor processor;
        processor.Method = method;
        QStringList events;
        processor.OnBeginEncode = [&](TNMUUProcessor*) { events << "begin"; };
        processor.OnEndEncode = [&](TNMUUProcessor*) { events << "end"; };
        QBuffer in, out, back;
        in.setData(all);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        processor.InputStream = &in;
        processor.OutputStream = &out;
        processor.Encode();
        QCOMPARE(events, QStringList({"begin", "end"}));
        out.close();
        out.open(QIODevice::ReadOnly);
        back.open(QIODevice::WriteOnly);
        processor.InputStream = &out;
        processor.OutputStream = &back;
        processor.Decode();
        QCOMPARE(back.data(), all);
    }
    TNMUUProcessor noStreams;
    QVERIFY_THROWS_EXCEPTION(EConvertError, noStreams.Encode());
}

QTEST_GUILESS_MAIN(TestHttpRules)
#include "test_http_rules.moc"
