// HTTP fetching against a cpp-httplib server on 127.0.0.1 started by each test.
#ifdef WEB2ARC_HAVE_HTTPLIB

#include "gzipStored.h"
#include "httpTestServer.h"
#include "kvFetcher.h"
#include "kvHttpFetcher.h"
#include "kvMhtError.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace {

// A self-signed certificate for 127.0.0.1 (valid 2000-2100) and its key, made for these tests only.
const char *const testCertificate = "-----BEGIN CERTIFICATE-----\n"
                                    "MIIBaTCCAQ+gAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w\n"
                                    "LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM\n"
                                    "CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABKDnAEN6MtrQ7Dn8\n"
                                    "Ue5z07QEbdpDdOGO/pqpCi4RljD+Zwg8i9zjmqa0Ywsxm50qPHhWE4QE6U5jH+oQ\n"
                                    "b3XFkkCjUDBOMA8GA1UdEQQIMAaHBH8AAAEwDwYDVR0TAQH/BAUwAwEB/zALBgNV\n"
                                    "HQ8EBAMCAoQwHQYDVR0OBBYEFOmaJwEqpedKIp7H8FQJcjsCR5cOMAoGCCqGSM49\n"
                                    "BAMCA0gAMEUCIQCEEIVZOw7w+1JwaZLHMSqvyB6R4bTpfB1O1zc3bbgqbwIgRoDo\n"
                                    "Pgi3VA0+e4iaimZsaTBQIJY0YKwGqSeJWMcC1vw=\n"
                                    "-----END CERTIFICATE-----\n";
const char *const testKey = "-----BEGIN PRIVATE KEY-----\n"
                            "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgfw3V8y3GzlNcdnV0\n"
                            "ucxxbiau739+rYDYerPzNrclu7ShRANCAASg5wBDejLa0Ow5/FHuc9O0BG3aQ3Th\n"
                            "jv6aqQouEZYw/mcIPIvc45qmtGMLMZudKjx4VhOEBOlOYx/qEG91xZJA\n"
                            "-----END PRIVATE KEY-----\n";

class KvFetcherHttpTest : public testing::Test
{
protected:
    KvFetcherHttpTest()
    {
        policy.proxy = QString(QLatin1String("")); // loopback only, whatever the environment says
    }

    std::string errorOf(const QString &url)
    {
        try {
            TkvFetcher(policy).Fetch(url);
        } catch (const EMhtError &e) {
            return e.what();
        }
        return "(no error)";
    }

    TkvHttpTestServer server;
    TkvFetchPolicy policy;
};

} // namespace

TEST_F(KvFetcherHttpTest, FetchesBodyTypeDateAndSendsTheUserAgent)
{
    std::string agent;
    server.Server().Get("/a b.css", [&](const httplib::Request &request, httplib::Response &response) {
        agent = request.get_header_value("User-Agent");
        response.set_header("Last-Modified", "Tue, 15 Nov 1994 08:12:31 GMT");
        response.set_content("body{}", "text/css; charset=utf-8");
    });
    server.Start();
    const TkvFetchResult result = TkvFetcher(policy).Fetch(server.Url(QStringLiteral("/a%20b.css")));
    EXPECT_EQ(result.body, QByteArray("body{}"));
    EXPECT_EQ(result.contentType, QStringLiteral("text/css; charset=utf-8"));
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_EQ(result.finalUrl, server.Url(QStringLiteral("/a%20b.css")));
    EXPECT_EQ(result.lastModified, QDateTime(QDate(1994, 11, 15), QTime(8, 12, 31), Qt::UTC));
    EXPECT_EQ(result.fileSize, -1);
    EXPECT_EQ(agent, "web2arc/2024.16.511.3122");
}

TEST_F(KvFetcherHttpTest, ReportsHttpErrorsWithStatusAndAddress)
{
    server.Server().Get("/gone", [](const httplib::Request &, httplib::Response &response) {
        response.status = 500;
        response.set_content("oops", "text/plain");
    });
    server.Start();
    const QString missing = server.Url(QStringLiteral("/missing.htm"));
    EXPECT_EQ(errorOf(missing), ("HTTP 404 Not Found: " + missing).toStdString());
    const QString gone = server.Url(QStringLiteral("/gone"));
    EXPECT_EQ(errorOf(gone), ("HTTP 500 Internal Server Error: " + gone).toStdString());
}

TEST_F(KvFetcherHttpTest, FollowsRedirectsAndStopsALoop)
{
    server.Server().Get("/old",
                        [](const httplib::Request &, httplib::Response &response) { response.set_redirect("/step"); });
    server.Server().Get(
        "/step", [](const httplib::Request &, httplib::Response &response) { response.set_redirect("/new.png", 301); });
    server.Server().Get("/new.png", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("PNG", "image/png");
    });
    std::atomic<int> loops{0};
    server.Server().Get("/loop", [&](const httplib::Request &, httplib::Response &response) {
        ++loops;
        response.set_redirect("/loop");
    });
    server.Server().Get("/to-file", [](const httplib::Request &, httplib::Response &response) {
        response.set_redirect("file:///etc/hostname");
    });
    server.Start();
    const TkvFetchResult result = TkvFetcher(policy).Fetch(server.Url(QStringLiteral("/old")));
    EXPECT_EQ(result.body, QByteArray("PNG"));
    EXPECT_EQ(result.finalUrl, server.Url(QStringLiteral("/new.png")));

    const std::string loop = errorOf(server.Url(QStringLiteral("/loop")));
    EXPECT_NE(loop.find("Maximum (10) redirects followed"), std::string::npos) << loop;
    EXPECT_EQ(loops.load(), 11);
    // A web page may never lead the fetcher to a local file.
    const std::string toFile = errorOf(server.Url(QStringLiteral("/to-file")));
    EXPECT_EQ(toFile.rfind("Cannot fetch \"" + server.Url(QStringLiteral("/to-file")).toStdString() + "\": ", 0), 0u)
        << toFile;
}

TEST_F(KvFetcherHttpTest, DecodesACompressedResponse)
{
    std::string acceptEncoding;
    std::string plain;
    for (int i = 0; i < 5000; ++i)
        plain += char('a' + i % 26);
    server.Server().Get("/data.bin", [&](const httplib::Request &request, httplib::Response &response) {
        acceptEncoding = request.get_header_value("Accept-Encoding");
        response.set_header("Content-Encoding", "gzip");
        response.set_content(gzipStored(plain), "application/octet-stream");
    });
    server.Start();
    const TkvFetchResult result = TkvFetcher(policy).Fetch(server.Url(QStringLiteral("/data.bin")));
    EXPECT_NE(acceptEncoding.find("gzip"), std::string::npos) << acceptEncoding;
    EXPECT_EQ(result.body.toStdString(), plain);
}

TEST_F(KvFetcherHttpTest, AuthenticatesWithUserAndPassword)
{
    server.Server().Get("/private", [](const httplib::Request &request, httplib::Response &response) {
        // "user:pa:ss" in base64: a colon inside the password must survive.
        if (request.get_header_value("Authorization") == "Basic dXNlcjpwYTpzcw==") {
            response.set_content("secret", "text/plain");
            return;
        }
        response.status = 401;
        response.set_header("WWW-Authenticate", "Basic realm=\"test\"");
    });
    server.Start();
    const QString url = server.Url(QStringLiteral("/private"));
    EXPECT_EQ(errorOf(url), ("HTTP 401 Unauthorized: " + url).toStdString());
    policy.user = QStringLiteral("user");
    policy.password = QStringLiteral("pa:ss");
    EXPECT_EQ(TkvFetcher(policy).Fetch(url).body, QByteArray("secret"));
    policy.password = QStringLiteral("wrong");
    EXPECT_EQ(errorOf(url), ("HTTP 401 Unauthorized: " + url).toStdString());
}

TEST_F(KvFetcherHttpTest, CapsTheResponseSize)
{
    server.Server().Get("/sized", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(std::string(5000, 'x'), "application/octet-stream");
    });
    server.Server().Get("/chunked", [](const httplib::Request &, httplib::Response &response) {
        response.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink &sink) {
            const std::string block(1000, 'y');
            for (int i = 0; i < 5; ++i)
                sink.write(block.data(), block.size());
            sink.done();
            return true;
        });
    });
    server.Start();
    policy.maxBytes = 1000;
    for (const char *path : {"/sized", "/chunked"}) {
        const QString url = server.Url(QString::fromLatin1(path));
        EXPECT_EQ(errorOf(url),
                  ("Cannot fetch \"" + url + "\": The response is larger than 1000 bytes.").toStdString());
    }
    policy.maxBytes = 5000;
    EXPECT_EQ(TkvFetcher(policy).Fetch(server.Url(QStringLiteral("/chunked"))).body.size(), 5000);
}

TEST_F(KvFetcherHttpTest, SaysWhenAResponseHeaderIsTooLarge)
{
    server.Server().Get("/huge-header", [](const httplib::Request &, httplib::Response &response) {
        response.set_header("X-Padding", std::string(1024 * 1024, 'h'));
        response.set_content("body", "text/plain");
    });
    server.Server().Get("/fine", [](const httplib::Request &, httplib::Response &response) {
        response.set_header("X-Padding", std::string(8 * 1024, 'h'));
        response.set_content("body", "text/plain");
    });
    server.Start();
    const QString url = server.Url(QStringLiteral("/huge-header"));
    EXPECT_EQ(errorOf(url), ("Cannot fetch \"" + url + "\": The response header is too large.").toStdString());
    EXPECT_EQ(TkvFetcher(policy).Fetch(server.Url(QStringLiteral("/fine"))).body, QByteArray("body"));
}

TEST_F(KvFetcherHttpTest, ReusesTheConnectionOnTheSameThread)
{
    std::mutex mutex;
    std::set<int> clientPorts;
    server.Server().Get("/r", [&](const httplib::Request &request, httplib::Response &response) {
        std::lock_guard lock(mutex);
        clientPorts.insert(request.remote_port);
        response.set_content("r", "text/plain");
    });
    server.Start();
    TkvFetcher fetcher(policy);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fetcher.Fetch(server.Url(QStringLiteral("/r"))).body, QByteArray("r"));
    EXPECT_EQ(clientPorts.size(), 1u);
}

TEST_F(KvFetcherHttpTest, TimesOutOnAServerThatNeverAnswers)
{
    TkvSilentListener silent;
    policy.totalTimeoutMs = 300;
    const std::string error = errorOf(silent.Url(QStringLiteral("/slow")));
    EXPECT_EQ(error.rfind("Cannot fetch \"" + silent.Url(QStringLiteral("/slow")).toStdString() + "\": ", 0), 0u)
        << error;
    EXPECT_NE(error.find("timed out"), std::string::npos) << error;
}

TEST_F(KvFetcherHttpTest, ReportsAnUnreachablePort)
{
    const QString url = QStringLiteral("http://127.0.0.1:%1/a.htm").arg(TkvSilentListener::UnusedPort());
    const std::string error = errorOf(url);
    EXPECT_EQ(error.rfind("Cannot fetch \"" + url.toStdString() + "\": ", 0), 0u) << error;
    EXPECT_NE(error.find("onnect"), std::string::npos) << error;
}

TEST_F(KvFetcherHttpTest, ReachesLoopbackDirectlyDespiteAProxyInTheEnvironment)
{
    server.Server().Get("/direct", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("direct", "text/plain");
    });
    server.Start();
    const QByteArray saved = qgetenv("http_proxy");
    const bool hadProxy = qEnvironmentVariableIsSet("http_proxy");
    qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(TkvSilentListener::UnusedPort()).toLatin1());
    TkvFetchPolicy environment; // proxy left unset: the environment decides
    std::string error;
    QByteArray body;
    try {
        body = TkvFetcher(environment).Fetch(server.Url(QStringLiteral("/direct"))).body;
    } catch (const EMhtError &e) {
        error = e.what();
    }
    if (hadProxy)
        qputenv("http_proxy", saved);
    else
        qunsetenv("http_proxy");
    EXPECT_EQ(error, "");
    EXPECT_EQ(body, QByteArray("direct"));
}

TEST_F(KvFetcherHttpTest, VerifiesTheServerCertificate)
{
    QTemporaryDir dir;
    const QString certificate = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    for (const auto &[path, text] : {std::pair{certificate, testCertificate}, std::pair{key, testKey}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    TkvHttpTestServer secure(certificate, key);
    secure.Server().Get("/s.css", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("secure{}", "text/css");
    });
    secure.Start();
    const QString url = secure.Url(QStringLiteral("/s.css"));
    ASSERT_TRUE(url.startsWith(QLatin1String("https://")));
    // Not signed by a trusted authority: refused.
    const std::string error = errorOf(url);
    EXPECT_EQ(error.rfind("Cannot fetch \"" + url.toStdString() + "\": ", 0), 0u) << error;
    EXPECT_NE(error.find("certificate"), std::string::npos) << error;
    // Trusted: fetched.
    policy.caFile = certificate;
    EXPECT_EQ(TkvFetcher(policy).Fetch(url).body, QByteArray("secure{}"));
}

#endif // WEB2ARC_HAVE_HTTPLIB
