/*
 * Tests the framing of messages in a byte stream, the check of a peer's credentials, and listening
 * sockets that live as files below a runtime folder. The framing tests push hand-built streams
 * through Feed and need no socket. The LocalPipes tests first point the runtime folder at a
 * temporary one, then open servers there; the last of them connects from a forked child running as
 * another user. That child reports only by its exit status, which the parent collects after its
 * own Accept.
 */
#include "platform/win/NamedPipes.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/win/UserFolder.h"
#include "testing/TestSupport.h"

namespace {
class LocalPipes : public ::testing::Test {
  protected:
    // Runs before each test body, so the sockets and folders made there land below that test's own
    // temporary folder.
    void SetUp() override { setenv("XDG_RUNTIME_DIR", FRuntime.Path().c_str(), 1); }
    vxtest::TempDir FRuntime;
};

// The lowest byte comes first: 100000 is 0x0186A0 and becomes A0 86 01 00.
TBytes Header(uint32_t n) {
    return {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
}

// Feeds bytes to the reader as a socket would, in pieces of at most `step`.
std::vector<TBytes> Feed(TPipeMessageReader& r, const TBytes& data, size_t step, bool* refused = nullptr) {
    std::vector<TBytes> out;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t room;
        uint8_t* p = r.Space(room);
        // The piece is the smallest of the room the reader offers, the step and what is left of
        // the data.
        const size_t n = std::min({room, step, data.size() - pos});
        std::memcpy(p, data.data() + pos, n);
        pos += n;
        // A refusal ends the feeding; messages completed before it are still answered.
        if (!r.Commit(n)) {
            if (refused) *refused = true;
            return out;
        }
        // At most one message is taken per Commit, so one still waiting in the reader when the
        // data runs out is missing from the result.
        if (r.HasMessage()) out.push_back(r.TakeMessage());
    }
    return out;
}

// Connects like a client of another program would, using nothing but system calls (safe after fork).
int RawConnectGreeted(const char* path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The structure is zeroed and its last byte is held back, so the path stays terminated.
    std::strncpy(a.sun_path, path, sizeof a.sun_path - 1);
    // 2 stands for no connection, 1 for a connection without the greeting byte within 5 s, and 0
    // for a greeting of value 1.
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 2;
    pollfd p{fd, POLLIN, 0};
    uint8_t b = 0;
    if (poll(&p, 1, 5000) == 1 && recv(fd, &b, 1, 0) == 1 && b == 1) return 0;
    return 1;
}
} // namespace

TEST(PipeMessageReader, SplitsTheStreamIntoWholeMessages) {
    TBytes stream = Header(3);
    stream.insert(stream.end(), {'a', 'b', 'c'});
    auto zero = Header(0);
    stream.insert(stream.end(), zero.begin(), zero.end());
    TBytes big(100000, 7);
    auto h = Header(uint32_t(big.size()));
    stream.insert(stream.end(), h.begin(), h.end());
    stream.insert(stream.end(), big.begin(), big.end());
    // Steps of 1 and 3 cut the four-byte headers apart, while the last step is as long as the
    // whole stream of 100015 bytes.
    for (size_t step : {size_t(1), size_t(3), size_t(4096), stream.size()}) {
        TPipeMessageReader r;
        auto got = Feed(r, stream, step);
        ASSERT_EQ(got.size(), 3u) << step;
        EXPECT_EQ(got[0], (TBytes{'a', 'b', 'c'}));
        EXPECT_TRUE(got[1].empty());
        EXPECT_EQ(got[2], big);
    }
    // The length counts both pieces but not itself: 1 + 2 = 3.
    EXPECT_EQ(EncodePipeMessage("p", 1, "xy", 2), (TBytes{3, 0, 0, 0, 'p', 'x', 'y'}));
}

TEST(PipeMessageReader, RefusesAnOversizedLengthBeforeAllocating) {
    // The first length past the limit, and the largest that four bytes can hold.
    for (uint32_t n : {cMaxPipeMessage + 1, 0xFFFFFFFFu}) {
        TPipeMessageReader r;
        bool refused = false;
        Feed(r, Header(n), 4, &refused);
        EXPECT_TRUE(refused) << n;
        EXPECT_EQ(r.Capacity(), 0u);
    }
    // A legal but long announcement costs only what has arrived.
    TPipeMessageReader r;
    TBytes start = Header(cMaxPipeMessage);
    start.resize(start.size() + 10, 1);
    EXPECT_TRUE(Feed(r, start, 4096).empty());
    EXPECT_LE(r.Capacity(), 64u * 1024);
}

TEST(LocalPipesCredentials, OnlyTheSameUserIsAllowed) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    TPeerCredentials c;
    ASSERT_TRUE(GetPeerCredentials(sv[0], c));
    EXPECT_EQ(c.Pid, getpid());
    EXPECT_EQ(c.Uid, geteuid());
    EXPECT_TRUE(PeerAllowed(c, geteuid()));
    EXPECT_FALSE(PeerAllowed(c, geteuid() + 1));
    TPeerCredentials other = c;
    // Even where user 0 is the one allowed, another user's id has to be turned away.
    other.Uid = 65534;
    EXPECT_FALSE(PeerAllowed(other, 0));
    close(sv[0]);
    close(sv[1]);
}

TEST_F(LocalPipes, ListenConnectAndOwnTheName) {
    EXPECT_EQ(ConnectPipe(u"vxTestPipe", 100), -1); // nobody serves it
    TPipeListenSocket server;
    ASSERT_EQ(server.Open(u"vxTestPipe"), 0);
    struct stat st {};
    ASSERT_EQ(stat(server.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(IsPrivateFolder(PrivateUserFolder()));
    EXPECT_TRUE(IsPrivateFolder(PrivateUserFolder("pipes")));
    TPipeListenSocket second;
    EXPECT_EQ(second.Open(u"VXTESTPIPE"), ERROR_PIPE_BUSY); // names ignore case

    int accepted = -1, err = 0;
    // Accept needs a thread of its own, as this one is busy until ConnectPipe returns. The join
    // has to come before the checks, so that accepted is no longer being written when it is read.
    std::thread acceptor([&] {
        pollfd p{server.Handle(), POLLIN, 0};
        poll(&p, 1, 5000);
        accepted = server.Accept(err);
    });
    int client = ConnectPipe(u"vxTestPipe", 5000);
    acceptor.join();
    EXPECT_GE(client, 0);
    EXPECT_GE(accepted, 0);
    ClosePipe(client);
    ClosePipe(accepted);
    const std::string path = server.Path();
    server.Close();
    EXPECT_NE(access(path.c_str(), F_OK), 0); // the socket goes with its server
    EXPECT_EQ(second.Open(u"vxTestPipe"), 0); // and the name is free again
}

TEST_F(LocalPipes, LongAndOddNamesMapToShortSocketFiles) {
    const String longName(256, u'x');
    for (const String& name : {longName, String(u"name with spaces/and:colons")}) {
        const std::string path = PipeSocketPath(name);
        // Strictly less leaves a byte for the terminating zero.
        EXPECT_LT(path.size(), sizeof(sockaddr_un::sun_path));
        EXPECT_EQ(path.find(' '), std::string::npos);
        TPipeListenSocket s;
        EXPECT_EQ(s.Open(name), 0);
    }
}

TEST_F(LocalPipes, AProcessOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    TPipeListenSocket server;
    ASSERT_EQ(server.Open(u"vxTestPipe"), 0);
    // Open the path to the other user so that only the credential check stands in its way.
    const std::string dir = FRuntime.Path();
    // The child needs search permission on each of these folders and write permission on the
    // socket; otherwise its connect fails and it ends with 2, not 1.
    for (const std::string& d : {dir, dir + "/vx", dir + "/vx/pipes"})
        chmod(d.c_str(), 0711);
    chmod(server.Path().c_str(), 0666);
    const std::string path = server.Path();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group changes first, because after setuid the process has lost the right to change
        // it. _exit keeps the child from running the test program's exit handlers and flushing its
        // copied buffers.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        _exit(RawConnectGreeted(path.c_str()));
    }
    int err = 0, fd = -1;
    pollfd p{server.Handle(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    fd = server.Accept(err);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(err, ERROR_ACCESS_DENIED);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1); // connected, but never greeted
    for (const std::string& d : {dir, dir + "/vx", dir + "/vx/pipes"})
        chmod(d.c_str(), 0700);
}
