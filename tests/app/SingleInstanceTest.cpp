#include "app/SingleInstance.h"

#include "ShellFixture.h"
#include "app/ShellRequest.h"

#include <QLocalSocket>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corla {
namespace {

using Verb = CShellRequest::Verb;

// One text and what parsing it must give. An empty `request` means that the text is refused as a
// whole, not read in part.
struct RequestCase
{
    const char* name;
    const char* text;
    std::optional<CShellRequest> request;
};

// Inside quotes a doubled quote stands for one, and commas and brackets are plain text: `"/x/say
// ""hi"", ok).txt"` is the single argument `/x/say "hi", ok).txt`. The number of arguments is
// fixed by the verb: one for open and four for printto.
const RequestCase kRequestCases[] = {
    {"Open", R"([open("/home/u/a.txt")])", CShellRequest {Verb::Open, {"/home/u/a.txt"}}},
    {"Print", R"([print("/a b/c.txt")])", CShellRequest {Verb::Print, {"/a b/c.txt"}}},
    {"PrintTo", R"([printto("/a","Office","drv","lpt1")])",
        CShellRequest {Verb::PrintTo, {"/a", "Office", "drv", "lpt1"}}},
    {"DoubledQuotesAndCommasInside", R"([open("/x/say ""hi"", ok).txt")])",
        CShellRequest {Verb::Open, {R"(/x/say "hi", ok).txt)"}}},
    {"CommandAfterIsRefused", R"([open(x)]; rm)", std::nullopt},
    {"TrailingTextIsRefused", R"([open("x")]; rm -rf ~)", std::nullopt},
    {"UnquotedIsRefused", R"([open(x)])", std::nullopt},
    {"MissingQuoteIsRefused", R"([open("x)])", std::nullopt},
    {"UnknownVerbIsRefused", R"([exec("x")])", std::nullopt},
    {"VerbCaseMatters", R"([OPEN("x")])", std::nullopt},
    {"WrongArgumentCountIsRefused", R"([open("x","y")])", std::nullopt},
    {"PrintToNeedsFour", R"([printto("x","y")])", std::nullopt},
    {"EmptyPathIsRefused", R"([open("")])", std::nullopt},
    {"BlankBetweenIsRefused", R"([open( "x")])", std::nullopt},
    {"TwoRequestsInOneAreRefused", R"([open("x")][open("y")])", std::nullopt},
    {"Empty", "", std::nullopt},
};

class ShellRequestTest : public testing::TestWithParam<RequestCase>
{ };

TEST_P(ShellRequestTest, Parses)
{
    EXPECT_EQ(ParseShellRequest(QString::fromUtf8(GetParam().text)), GetParam().request);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(CShellRequest, ShellRequestTest, testing::ValuesIn(kRequestCases),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CShellRequest, FormattedRequestsReadBackWhateverThePathHolds)
{
    // The second path holds a lone quote and two in a row. Since the parser reads a doubled quote
    // as one, the pair comes back whole only if the formatter escapes each of the two.
    for (const QString& path : {QStringLiteral("/plain.txt"), QStringLiteral("/q\"uo\"\"te"),
             QStringLiteral("/$(rm -rf ~)/a;b`c`"), QStringLiteral("/line\nbreak"),
             QStringLiteral("/Привет, мир.txt")}) {
        const CShellRequest request {Verb::Open, {path}};
        EXPECT_EQ(ParseShellRequest(FormatShellRequest(request)), request) << path.toStdString();
    }
}

TEST(InstanceSocketPath, DisplaysAndProgramFoldersAreInstancesOfTheirOwn)
{
    // The environment belongs to the whole process, so the value is kept and put back at the end.
    // The checks between are EXPECTs: a failed one still lets the test reach that last line.
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":1");
    const QString one = InstanceSocketPath("/opt/corla/");
    EXPECT_EQ(InstanceSocketPath("/opt/corla"), one) << "the folder's final slash does not count";
    // The user's id is in the file name, as in "corla-1000-", so two users with the same display
    // and folder get different sockets.
    EXPECT_TRUE(QFileInfo(one).fileName().startsWith("corla-" + QString::number(::getuid()) + "-"));
    EXPECT_NE(InstanceSocketPath("/home/u/corla/"), one);
    qputenv("DISPLAY", ":2");
    EXPECT_NE(InstanceSocketPath("/opt/corla/"), one);
    qputenv("DISPLAY", display);
}

class SingleInstanceTest : public ShellTest
{
protected:
    QString Socket() const { return InstanceSocketPath(m_dir.path() + "/"); }

    /// Runs `send` on a thread of its own, as a later start would, while this thread's
    /// events (the server's among them) go on.
    template <typename Send> auto FromAnotherStart(Send send)
    {
        // The launch policy is needed: a deferred call would run only inside `get()`, and the
        // polling below would never see it ready.
        std::future<decltype(send())> result = std::async(std::launch::async, send);
        // Polls without blocking, and qWaitFor handles events between the polls. Calling `get()`
        // straight away would stop the server, and the sender would wait for an answer that could
        // not come. If the 10 seconds run out the test is marked as failed, but `get()` still
        // waits for the thread to end.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            10000));
        return result.get();
    }

    /// Sends raw bytes and returns the answer.
    QByteArray SendRaw(const QByteArray& bytes)
    {
        // Worked out on the test's thread and copied into the lambda, so that the other thread
        // does not touch the fixture.
        const QString path = Socket();
        return FromAnotherStart([path, bytes] {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(5000)) {
                return QByteArray();
            }
            socket.write(bytes);
            socket.waitForBytesWritten(5000);
            QByteArray answer;
            // Reads up to the line end that closes an answer, or until 5 seconds pass with nothing
            // new. The result may therefore be empty or cut short, which the caller's comparison
            // shows as a failure.
            while (!answer.contains('\n') && socket.waitForReadyRead(5000)) {
                answer += socket.readAll();
            }
            return answer;
        });
    }
};

TEST_F(SingleInstanceTest, RequestsOpenInTheRunningWindowAndMalformedOnesChangeNothing)
{
    ASSERT_TRUE(Start({MakeFile("first.txt", "1")}));
    ASSERT_TRUE(WaitForLoads());
    const QString second = MakeFile("second \"quoted\".txt", "2");
    const QString path = Socket();
    ASSERT_TRUE(FromAnotherStart([path, second] {
        return SendToRunningInstance(path, {{Verb::Open, {second}}});
    }));
    // The sender may be done before the document exists, so wait for the second document first and
    // for its loading after that.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Template().Documents().size() == 2; }, 5000));
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(ActiveDocument()->GetTitle(), "second \"quoted\".txt");

    const QString third = MakeFile("third.txt", "3");
    const QByteArray name = third.toUtf8();
    // Each request ends with a zero byte and one more zero byte follows the last. The file name is
    // real in all four, so a request taken by mistake would open a third document.
    QByteArray bad;
    for (const QByteArray& request : {"[open(" + name + ")]; rm", "[exec(\"" + name + "\")]",
             "[open(\"" + name + ")]", "[open(\"x\")] [open(\"" + name + "\")]"}) {
        bad += request + '\0';
    }
    bad += '\0';
    // "ok" confirms that the bytes arrived, not that something was opened.
    EXPECT_EQ(SendRaw(bad), "ok\n");
    // There is no event to wait for when nothing should happen, so a wrongly accepted request gets
    // some time to show itself.
    QTest::qWait(200);
    Settle();
    EXPECT_EQ(Template().Documents().size(), 2u);
}

TEST_F(SingleInstanceTest, StaleSocketOfAnEndedInstanceIsReplaced)
{
    // A socket file nobody listens on, as a crashed instance leaves it.
    const QByteArray path = QFile::encodeName(Socket());
    // Closing a bound socket does not remove its file, which is how the stale file comes about
    // without a crash.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Strictly less, so that at least one zero of the cleared address remains behind the copied
    // path.
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(Socket()));
    EXPECT_FALSE(InstanceRuns(Socket()));

    ASSERT_TRUE(Start({MakeFile("first.txt", "1")}));
    const QString socketPath = Socket();
    EXPECT_TRUE(FromAnotherStart([socketPath] { return InstanceRuns(socketPath); }));
}

TEST_F(SingleInstanceTest, AnotherUsersSocketIsNeverUsed)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the socket file to another user";
    }
    ASSERT_TRUE(Start({MakeFile("first.txt", "1")}));
    // The instance goes on listening behind the socket; only the owner of the file has changed.
    // That must be enough for both calls below to refuse it.
    ASSERT_EQ(::chown(QFile::encodeName(Socket()).constData(), 65534, 65534), 0);
    EXPECT_FALSE(InstanceRuns(Socket()));
    const QString path = Socket();
    const QString file = Path("first.txt");
    EXPECT_FALSE(FromAnotherStart([path, file] {
        return SendToRunningInstance(path, {{Verb::Open, {file}}});
    }));
}

TEST_F(SingleInstanceTest, SecondStartOfTheProgramHandsItsFilesOverAndEnds)
{
    // The program copied beside this test's settings: both starts are the same program.
    const QString program = QString::fromStdString(m_exe);
    ASSERT_TRUE(QFile::copy(CORLA_BIN_DIR "/Corla", program));
    ASSERT_TRUE(Start({MakeFile("first.txt", "1")}));
    ASSERT_TRUE(WaitForLoads());

    // The file lies only in the second start's working directory. Its relative name has to be made
    // absolute there, as the running instance would look for it in a different folder.
    QDir(m_dir.path()).mkdir("elsewhere");
    const QString elsewhere = Path("elsewhere");
    QFile relative(elsewhere + "/relative.txt");
    ASSERT_TRUE(relative.open(QIODevice::WriteOnly));
    relative.write("relative");
    relative.close();

    QProcess second;
    second.setWorkingDirectory(elsewhere);
    second.start(program, {"relative.txt", Path("first.txt")});
    // The running instance must answer while the second start waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Template().Documents().size() == 2; }, 5000));
    ASSERT_TRUE(WaitForLoads());
    // Three names were given over both starts, but "first.txt" was open already, so it must not
    // appear twice.
    EXPECT_EQ(Titles(), (std::vector<QString> {"first.txt", "relative.txt"}));
    EXPECT_EQ(Template().Documents().back()->GetPathName(), elsewhere + "/relative.txt");
}

/// Raw connections that say nothing, as a stuck or hostile client leaves them.
std::vector<int> IdleConnections(const QString& path, int count)
{
    std::vector<int> fds;
    const QByteArray name = QFile::encodeName(path);
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        fds.push_back(fd);
    }
    return fds;
}

bool ClosedByPeer(int fd)
{
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

int OpenDescriptors()
{
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
        std::filesystem::directory_iterator()));
}

TEST_F(SingleInstanceTest, IdleConnectionsAndAShortageOfDescriptorsDoNotStopTheHandOvers)
{
    std::vector<CShellRequest> received;
    CInstanceServer server(
        [&](const CShellRequest& request) { received.push_back(request); }, nullptr, 300);
    const QString path = Socket();
    ASSERT_TRUE(server.Claim(path));

    // Connections that say nothing are closed after the idle time.
    const auto allClosed = [&](const std::vector<int>& idle) {
        return QTest::qWaitFor(
            [&] {
                return server.ConnectionCount() == 0
                    && std::all_of(idle.begin(), idle.end(), ClosedByPeer);
            },
            20000);
    };
    std::vector<int> idle = IdleConnections(path, 12);
    EXPECT_TRUE(allClosed(idle));
    for (const int fd : idle) {
        ::close(fd);
    }

    // Again while this thread is busy; then the process may open only two more descriptors,
    // so accepting fails until the idle ones are closed.
    idle = IdleConnections(path, 12);
    rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit tight = limit;
    tight.rlim_cur = static_cast<rlim_t>(OpenDescriptors() + 2);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const bool drained = allClosed(idle);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_TRUE(drained) << "the server stopped taking connections";
    for (const int fd : idle) {
        ::close(fd);
    }

    const QString file = MakeFile("late.txt", "late");
    EXPECT_TRUE(FromAnotherStart([path, file] {
        return SendToRunningInstance(path, {{Verb::Open, {file}}});
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 5000));
    EXPECT_EQ(received[0], (CShellRequest {Verb::Open, {file}}));
}

TEST_F(SingleInstanceTest, RequestsThatComeWhileHeldWaitForTheReleaseAndKeepTheirOrder)
{
    std::vector<QString> received;
    CInstanceServer server(
        [&](const CShellRequest& request) { received.push_back(request.arguments.front()); });
    const QString path = Socket();
    server.Hold();
    ASSERT_TRUE(server.Claim(path));
    std::future<bool> first = std::async(std::launch::async, [path] {
        return SendToRunningInstance(path, {{Verb::Open, {"/a"}}, {Verb::Open, {"/b"}}});
    });
    QTest::qWait(300);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the sender is answered only when the requests are taken";
    server.Release();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        10000));
    EXPECT_TRUE(first.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 5000));
    EXPECT_EQ(received, (std::vector<QString> {"/a", "/b"}));
}

// A start that shows its recovery question answers later starts at once (they would give up
// waiting and open windows of their own) but opens their files only after its own.
TEST_F(SingleInstanceTest, AnsweredWhileHeldTheSendersEndAndTheFilesWaitForTheRelease)
{
    std::vector<QString> received;
    CInstanceServer server(
        [&](const CShellRequest& request) { received.push_back(request.arguments.front()); });
    const QString path = Socket();
    server.Hold();
    ASSERT_TRUE(server.Claim(path));
    const auto send = [path](const QString& file) {
        return std::async(std::launch::async, [path, file] {
            return SendToRunningInstance(path, {{Verb::Open, {file}}});
        });
    };
    const auto answered = [](std::future<bool>& sent) {
        return QTest::qWaitFor(
            [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            10000);
    };
    std::future<bool> before = send("/before");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.HasHeldRequests(); }, 10000));
    server.Answer();
    ASSERT_TRUE(answered(before));
    EXPECT_TRUE(before.get());
    std::future<bool> during = send("/during");
    ASSERT_TRUE(answered(during));
    EXPECT_TRUE(during.get());
    QTest::qWait(50);
    EXPECT_TRUE(received.empty());
    server.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 5000));
    EXPECT_EQ(received, (std::vector<QString> {"/before", "/during"}));
}

} // namespace
} // namespace corla
