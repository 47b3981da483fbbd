// A whole online race on loopback: trialto-server and two trialto-bot
// processes on a poor link (100 ms lag, 10% loss), ruts on, a chat line,
// and a hostile peer spraying the server and the clients with malformed,
// truncated, oversized, replayed and forged datagrams all the while. The
// race must finish, the server's results file and every client's final
// order must agree, the chat line must reach everybody and every client
// must dig ruts the others made. Expert robots ride two laps of the
// shortest course, so the race ends well inside the bots' time limit even
// on a busy machine.
//
// A second race puts race control to the test on a worse link: scripted
// cheats who report passages they never rode, and a rider who never rides.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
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
#include "server/stock_digest.h"
#include "support/child_process.h"

namespace
{
using namespace child_process;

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

// A scripted rider: it goes through the handshake as a client does, sends a
// state every 4 ticks from one spot it never leaves, acknowledges what the
// server sends, and resends its own reliable items until they are
// acknowledged. The cheats report gate passages it never rode: live ones
// every 60 ms, or ones stamped in the past, just after the start.
enum Script { script_idle, script_live_cheat, script_past_cheat };

struct ScriptedRider {
    Script script;
    std::string number;
    int socket = -1;
    NetAddress server{};
    int phase = 0; // 0 hello, 3 introduced, 5 track known, 7 riders, 9 placed, 11 racing, 14 restart
    uint32_t slot = 0, nonce = 0, race = 0;
    uint8_t track[hash_bytes] = {}; // the server's track hash, ours too
    int start_tick = 0, start_gate = no_slot, rider_index = no_slot, server_tick = 0;
    uint32_t next_sequence = 0;
    std::map<uint32_t, std::pair<ReliableItem, double>> unacknowledged; // and when it was last sent
    std::vector<std::string> texts;
    int passages_sent = 0;
    bool gone = false;

    void send(Message m)
    {
        m.slot = slot, m.nonce = nonce;
        uint8_t bytes[max_datagram];
        int n = encode_client_message(m, bytes);
        if (n > 0)
            send_datagram(socket, bytes, n, server);
    }
    Message for_race(int type)
    {
        Message m{};
        m.type = type, m.race = race;
        return m;
    }
    void handshake()
    {
        Message m{};
        switch (phase) {
        case 0:
            m.type = cm_hello, m.version = protocol_version, m.seed = 1000 + static_cast<uint32_t>(script);
            break;
        case 3:
            m.type = cm_client_info, m.seed = 1000 + static_cast<uint32_t>(script);
            password_proof("", nonce, m.proof);
            memcpy(m.fixed_digest, build_tree_fixed_digest(), hash_bytes);
            m.text = "yz250f(2017)\n" + number + "\nScript";
            break;
        case 5:
            m = for_race(cm_track_ack);
            break;
        case 7:
            m = for_race(cm_bike_ack);
            m.index = rider_index;
            break;
        case 9:
            m = for_race(cm_ready);
            memcpy(m.hash, track, hash_bytes);
            break;
        case 14:
            m = for_race(cm_restart);
            break;
        default:
            return;
        }
        send(m);
    }
    void receive(const Message &m)
    {
        switch (m.type) {
        case sm_welcome:
            if (phase == 0)
                slot = m.slot, nonce = m.nonce, phase = 3;
            break;
        case sm_race:
            if (phase == 3 || phase == 14)
                race = m.race, start_tick = m.start_tick, rider_index = no_slot, start_gate = no_slot, phase = 5,
                memcpy(track, m.hash, hash_bytes);
            break;
        case sm_rider_info:
            if ((phase == 5 || phase == 7) && m.race == race && (rider_index == no_slot || m.index > rider_index))
                rider_index = m.index, phase = 7;
            break;
        case sm_placed:
            if ((phase == 5 || phase == 7) && m.race == race)
                start_gate = m.index, phase = 9;
            break;
        case sm_time:
        case sm_states:
            if ((phase == 9 || phase == 11) && m.race == race)
                server_tick = std::max(server_tick, m.server_tick), phase = 11;
            break;
        case sm_restart:
            if ((phase == 9 || phase == 11) && m.race > race)
                race = m.race, phase = 14;
            break;
        case sm_reliable: {
            Message ack{};
            ack.type = cm_acknowledge, ack.sequence = m.sequence;
            send(ack);
            if (m.item.type == item_text)
                texts.push_back(m.item.text);
            break;
        }
        case sm_acknowledge:
            unacknowledged.erase(m.sequence);
            break;
        case sm_disconnected:
        case sm_refused:
            gone = true;
            break;
        }
    }
    void queue(const ReliableItem &item) { unacknowledged[next_sequence++] = {item, -1}; }
    void send_reliable(double now)
    {
        for (auto &[sequence, pending] : unacknowledged) {
            if (now - pending.second < 0.5)
                continue;
            pending.second = now;
            Message r{};
            r.type = cm_reliable, r.sequence = sequence, r.item = pending.first;
            send(r);
        }
    }
    void cheat(double now, double *last_passage)
    {
        if (script == script_idle || server_tick <= start_tick + 64 || now - *last_passage < 0.06)
            return;
        *last_passage = now;
        int time = script == script_live_cheat ? server_tick : start_tick + 1 + passages_sent * 4;
        queue({item_gates, race, "", {{static_cast<int>(slot), passages_sent++ % 64, time}}, {}});
    }
    void run(int port, std::atomic<bool> *stop)
    {
        socket = open_socket();
        resolve_address("127.0.0.1:" + std::to_string(port), port, &server);
        auto clock = std::chrono::steady_clock::now();
        double last_handshake = -1, last_state = 0, last_passage = 0;
        while (!*stop && !gone) {
            double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - clock).count();
            uint8_t bytes[max_datagram + 1];
            int n;
            while ((n = receive_datagram(socket, bytes, nullptr)) >= 0) {
                Message m;
                if (decode_server_message(bytes, n, &m))
                    receive(m);
            }
            if (phase != 11 && now - last_handshake >= 1) {
                last_handshake = now;
                handshake();
            }
            if (phase == 11 && start_gate != no_slot && now - last_state >= 4.0 / 128) {
                last_state = now;
                Message st = for_race(cm_state);
                st.server_tick = server_tick, st.echo = server_tick; // on the grid, never moving
                send(st);
                cheat(now, &last_passage);
            }
            send_reliable(now);
            usleep(4000);
        }
        close_socket(socket);
    }
};

bool any_text_with(const std::vector<std::string> &texts, const std::string &part)
{
    for (const std::string &t : texts)
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

// "Client N is NAME, number X" lines: the slot of each rider number.
std::map<std::string, int> slots_by_number(const std::string &log)
{
    std::map<std::string, int> slots;
    static const std::regex line("Client (\\d+) is [^\\n]*, number (\\S+), on");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        slots[(*it)[2].str()] = std::stoi((*it)[1].str());
    return slots;
}

// The time column of each row of the results table, by rider number.
std::map<std::string, std::string> results_times(const std::string &text)
{
    std::map<std::string, std::string> times;
    static const std::regex row("^\\s*(\\S+) \\|[^|]*\\|[^|]*\\|\\s*([^|]*\\S)\\s*\\|");
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); n++) {
        if (n <= 2)
            continue;
        if (line.empty() || line == "\r")
            break;
        std::smatch m;
        if (std::regex_search(line, m, row))
            times[m[1]] = m[2];
    }
    return times;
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
        // The last bot chats as soon as it races: the others must be in by
        // then to hear it, which a loaded machine does not promise unless
        // it waits for them.
        if (i + 1 == bot_logs.size()) {
            args.insert(args.end(), {"--chat", "hello everyone"});
            for (int wait = 0; wait < 600; wait++) {
                std::string log = read_file(server_log);
                size_t joined = 0;
                for (size_t at = log.find(", number "); at != std::string::npos; at = log.find(", number ", at + 1))
                    joined++;
                if (joined >= i)
                    break;
                usleep(100000);
            }
        }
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

// Two robots on a link with 200 ms of lag and 20 % loss each way, a rider
// who connects and never rides, and two scripted cheats who never leave the
// grid: one reports a passage every 60 ms as it goes, the other reports
// passages stamped just after the start. Not one of the robots' passages is
// refused; both cheats are disqualified and told so; the idle rider stops
// holding the race; the robots finish, and the results list everybody.
TEST(LoopbackRace, ScriptedCheatsAreDisqualifiedAndAnIdleRiderDoesNotHoldTheRace)
{
    if (!std::filesystem::exists(binary("zzzz.saf")) || !std::filesystem::exists(binary("trialto-bot")))
        GTEST_SKIP() << "build game_data, trialto-server and trialto-bot first";
    char pattern[] = "/tmp/trialto_judge_XXXXXX";
    std::string home = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    unsetenv("QZ_HOME");
    int port = 20000 + (getpid() + 7919) % 20000;
    std::string p = std::to_string(port);
    std::string server_log = home + "/server.log";
    pid_t srv = spawn({binary("trialto-server"),
                       "--track",
                       "orvala",
                       "--laps",
                       "2",
                       "--port",
                       p,
                       "--warmup",
                       "12",
                       "--pause",
                       "60",
                       "--idle-time",
                       "30",
                       "--max-per-address",
                       "8",
                       "--home",
                       home,
                       "--fake-lag",
                       "200",
                       "--fake-loss",
                       "20"},
                      server_log);
    ASSERT_GT(srv, 0);
    usleep(500000);
    std::atomic<bool> stop{false};
    std::vector<ScriptedRider> scripted = {{script_idle, "71"}, {script_live_cheat, "72"}, {script_past_cheat, "73"}};
    build_tree_fixed_digest(); // here, not while the threads run
    std::vector<std::thread> threads;
    for (ScriptedRider &r : scripted)
        threads.emplace_back([&r, port, &stop] { r.run(port, &stop); });
    std::vector<std::string> bot_logs = {home + "/bot1.log", home + "/bot2.log"};
    std::vector<pid_t> bots;
    for (const std::string &path : bot_logs)
        bots.push_back(spawn({binary("trialto-bot"), "--connect", "127.0.0.1:" + p, "--skill", "2", "--one-race",
                              "--seconds", "400", "--fake-lag", "200", "--fake-loss", "20"},
                             path));
    for (pid_t b : bots)
        EXPECT_EQ(wait_for(b, 420), 0) << "a bot did not finish its race";
    stop = true;
    for (std::thread &t : threads)
        t.join();
    kill(srv, SIGTERM);
    EXPECT_EQ(wait_for(srv, 10), 0) << "the server did not stop cleanly";

    std::string log = read_file(server_log);
    std::string results = read_file(home + "/results.txt");
    std::vector<std::string> order = results_order(results);
    ASSERT_EQ(order.size(), 5u) << results << log;
    std::vector<std::string> finishers(order.begin(), order.begin() + 2);
    for (const std::string &path : bot_logs)
        EXPECT_EQ(words_after(read_file(path), "RESULT"), finishers) << read_file(path);
    std::map<std::string, std::string> times = results_times(results);
    EXPECT_EQ(times["71"], "DNF") << results;
    EXPECT_EQ(times["72"], "DSQ") << results;
    EXPECT_EQ(times["73"], "DSQ") << results;
    for (const std::string &n : finishers)
        EXPECT_NE(times[n].find(':'), std::string::npos) << "a total time: " << results;
    for (size_t i = 1; i < scripted.size(); i++)
        EXPECT_TRUE(any_text_with(scripted[i].texts, "disqualified")) << scripted[i].number;
    std::map<std::string, int> slots = slots_by_number(log);
    for (const std::string &n : finishers) {
        ASSERT_TRUE(slots.count(n)) << log;
        std::string mine = "Client " + std::to_string(slots[n]) + ": ";
        for (size_t at = log.find(mine); at != std::string::npos; at = log.find(mine, at + 1))
            EXPECT_EQ(log.substr(at, log.find('\n', at) - at).find("refused"), std::string::npos)
                << "an honest robot was refused: " << log.substr(at, log.find('\n', at) - at);
    }
    EXPECT_NE(log.find("no longer holds the race: standing still"), std::string::npos) << log;
    std::filesystem::remove_all(home);
}
