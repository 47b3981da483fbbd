// A whole online race on loopback: trialto-server and two trialto-bot
// processes on a poor link (100 ms lag, 10% loss), ruts on, a chat line,
// and a hostile peer spraying the server and the clients with malformed,
// truncated, oversized, replayed and forged datagrams all the while. The
// race must finish, the server's results file and every client's final
// order must agree, the chat line must reach everybody and every client
// must dig ruts the others made. Expert robots ride two laps of the
// shortest course, so the race ends well inside the bots' time limit even
// on a busy machine.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "net/protocol.h"
#include "net/transport.h"

extern char **environ;

namespace
{
std::string binary(const char *name)
{
    return std::string(TRIALTO_BINARY_DIR) + "/" + name;
}

pid_t spawn(const std::vector<std::string> &args, const std::string &out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or -1 when it had to be killed after `seconds`.
int wait_for(pid_t pid, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The rider numbers of the results file's table, in order.
std::vector<std::string> results_order(const std::string &text)
{
    std::vector<std::string> order;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (++n <= 2)
            continue; // the race line and the column heads
        if (line.empty() || line == "\r")
            break;
        std::smatch m;
        if (std::regex_search(line, m, std::regex("^\\s*(\\S+) \\|")))
            order.push_back(m[1]);
    }
    return order;
}

std::vector<std::string> words_after(const std::string &text, const std::string &key)
{
    std::vector<std::string> words;
    size_t at = text.find(key);
    if (at == std::string::npos)
        return words;
    std::istringstream in(text.substr(at + key.size(), text.find('\n', at) - at - key.size()));
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// Sends junk to the server and to every client port the server logged.
void hostile_peer(int port, const std::string &server_log, std::atomic<bool> *stop)
{
    int s = open_socket();
    NetAddress server;
    resolve_address("127.0.0.1:" + std::to_string(port), port, &server);
    std::mt19937 random(7);
    std::vector<uint8_t> captured; // a hello of ours, replayed over and over
    while (!*stop) {
        std::vector<NetAddress> targets = {server};
        std::string log = read_file(server_log);
        static const std::regex client_port("from 127\\.0\\.0\\.1:(\\d+)");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), client_port); it != std::sregex_iterator(); ++it) {
            NetAddress a;
            if (resolve_address("127.0.0.1:" + (*it)[1].str(), 1, &a))
                targets.push_back(a);
        }
        for (const NetAddress &to : targets) {
            uint8_t junk[1500];
            for (uint8_t &b : junk)
                b = static_cast<uint8_t>(random());
            int kind = static_cast<int>(random() % 6);
            int n = 1 + static_cast<int>(random() % 60);
            if (kind == 0)
                n = 1400; // oversized
            if (kind == 1)
                junk[0] = static_cast<uint8_t>(random() % 28); // a known type, random fields
            if (kind == 2) {
                // A state for slot 0 with a guessed nonce, from the wrong address.
                Message f{};
                f.type = cm_state, f.slot = 0, f.nonce = static_cast<uint32_t>(random()), f.race = 1;
                n = encode_client_message(f, junk);
            }
            if (kind == 3) {
                // A server's states message with a count far beyond its bytes.
                Message f{};
                f.type = sm_states, f.race = 1, f.server_tick = 1;
                n = encode_server_message(f, junk);
                junk[13] = junk[14] = junk[15] = junk[16] = 0xff;
            }
            if (kind == 4) {
                if (captured.empty()) {
                    Message h{};
                    h.type = cm_hello, h.version = protocol_version, h.seed = 99;
                    captured.resize(max_datagram);
                    captured.resize(static_cast<size_t>(encode_client_message(h, captured.data())));
                }
                send_datagram(s, captured.data(), static_cast<int>(captured.size()), to);
                continue;
            }
            send_datagram(s, junk, n, to);
        }
        uint8_t drain[max_datagram + 1];
        while (receive_datagram(s, drain, nullptr) != -1) {
        }
        usleep(20000);
    }
    close_socket(s);
}
} // namespace

TEST(LoopbackRace, TwoBotsFinishATwoLapRaceOnAPoorLinkUnderAttack)
{
    if (!std::filesystem::exists(binary("zzzz.saf")) || !std::filesystem::exists(binary("trialto-bot")))
        GTEST_SKIP() << "build game_data, trialto-server and trialto-bot first";
    char pattern[] = "/tmp/trialto_loopback_XXXXXX";
    std::string home = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    unsetenv("QZ_HOME");
    int port = 20000 + getpid() % 20000;
    std::string p = std::to_string(port);
    std::string server_log = home + "/server.log";
    pid_t srv = spawn({binary("trialto-server"), "--track", "orvala", "--laps", "2", "--port", p, "--warmup", "8",
                       "--pause", "60", "--erode", "1", "--home", home, "--fake-lag", "100", "--fake-loss", "10"},
                      server_log);
    ASSERT_GT(srv, 0);
    usleep(500000);
    std::atomic<bool> stop{false};
    std::thread hostile(hostile_peer, port, server_log, &stop);
    std::vector<std::string> bot_logs = {home + "/bot1.log", home + "/bot2.log"};
    std::vector<std::string> common = {"--connect",  "127.0.0.1:" + p, "--skill", "2",
                                       "--one-race", "--seconds",      "400",     "--fake-lag",
                                       "100",        "--fake-loss",    "10"};
    std::vector<pid_t> bots;
    for (size_t i = 0; i < bot_logs.size(); i++) {
        std::vector<std::string> args = {binary("trialto-bot")};
        args.insert(args.end(), common.begin(), common.end());
        if (i == 0)
            args.insert(args.end(), {"--chat", "hello everyone"});
        bots.push_back(spawn(args, bot_logs[i]));
    }
    for (pid_t b : bots)
        EXPECT_EQ(wait_for(b, 420), 0) << "a bot did not finish its race";
    stop = true;
    hostile.join();
    kill(srv, SIGTERM);
    EXPECT_EQ(wait_for(srv, 10), 0) << "the server did not stop cleanly";

    std::string log = read_file(server_log);
    std::vector<std::string> order = results_order(read_file(home + "/results.txt"));
    ASSERT_EQ(order.size(), 2u) << log;
    for (const std::string &path : bot_logs) {
        std::string text = read_file(path);
        EXPECT_EQ(words_after(text, "RESULT"), order) << text;
        EXPECT_NE(text.find("CHAT "), std::string::npos) << text;
        EXPECT_NE(text.find("hello everyone"), std::string::npos) << text;
        std::vector<std::string> e = words_after(text, "EROSION");
        ASSERT_EQ(e.size(), 6u) << text;
        int sent = std::stoi(e[1]), received = std::stoi(e[3]), dug = std::stoi(e[5]);
        EXPECT_GT(received, sent) << "no ruts of the other rider came back: " << text;
        EXPECT_GT(dug, 0) << text;
        // The server's check of the ground came after the results, and ours matched it.
        std::vector<std::string> ruts = words_after(text, "RUTS");
        ASSERT_EQ(ruts.size(), 3u) << text;
        EXPECT_EQ(ruts[2], "same") << text;
    }
    EXPECT_NE(log.find(" ruts: "), std::string::npos) << log;
    EXPECT_NE(log.find("Stopping"), std::string::npos) << log;
    std::filesystem::remove_all(home);
}
