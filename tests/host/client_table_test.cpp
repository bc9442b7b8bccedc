#include <gtest/gtest.h>

#include "core/client_table.h"

namespace {

TEST(ClientAddress, NamesAConnectionByItsPeerAndGivesItsHostBack) {
    const Text address = clientAddress(0xC0A80117, 65535);
    EXPECT_EQ(address, "192.168.1.23:65535");
    EXPECT_EQ(hostOfClient(address), "192.168.1.23");
    EXPECT_EQ(clientAddress(0xFFFFFFFF, 0), "255.255.255.255:0");
}

TEST(ClientTable, FindsBySocketAndByExactAddress) {
    ClientTable table;
    table.add(11, "127.0.0.1:5000", 0, 0);
    table.add(12, "127.0.0.1:5001", 0, 0);
    ASSERT_NE(table.findBySocket(12), nullptr);
    EXPECT_EQ(table.findBySocket(12)->address, "127.0.0.1:5001");
    EXPECT_EQ(table.findByAddress("127.0.0.1:5000")->socket, 11u);
    EXPECT_EQ(table.findByAddress("127.0.0.1:500"), nullptr);  // whole text, not a prefix
    EXPECT_EQ(table.findByAddress(""), nullptr);
    EXPECT_EQ(table.findBySocket(13), nullptr);
}

TEST(ClientTable, RemovingAnEntryForgetsItEverywhere) {
    ClientTable table;
    table.add(11, "a:1", 0, 0);
    table.add(12, "b:2", 0, 0);
    auto removed = table.remove(11);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->address, "a:1");
    EXPECT_EQ(table.findBySocket(11), nullptr);
    EXPECT_EQ(table.findByAddress("a:1"), nullptr);
    EXPECT_FALSE(table.remove(11));
    EXPECT_EQ(table.size(), 1u);
}

TEST(ClientTable, EarliestEntryWinsForASharedAddress) {
    ClientTable table;
    table.add(21, "same:1", 0, 0);
    table.add(22, "same:1", 0, 0);
    EXPECT_EQ(table.findByAddress("same:1")->socket, 21u);
    table.remove(21);
    EXPECT_EQ(table.findByAddress("same:1")->socket, 22u);
}

TEST(ClientTable, KeepsTheLongestIdleAtHand) {
    ClientTable table;
    EXPECT_EQ(table.idleLongest(), nullptr);
    table.add(11, "a:1", 0, 100);
    table.add(12, "b:2", 0, 200);
    table.add(13, "c:3", 0, 300);
    EXPECT_EQ(table.idleLongest()->socket, 11u);
    table.touch(11, 400);
    EXPECT_EQ(table.idleLongest()->socket, 12u);
    table.remove(12);
    EXPECT_EQ(table.idleLongest()->socket, 13u);
    EXPECT_EQ(table.findBySocket(11)->lastActivityMs, 400u);
    table.touch(99, 500);  // no such connection: nothing happens
    EXPECT_EQ(table.size(), 2u);
}

TEST(ClientTable, RoomIsMadeOutOfTheBusiestHostsConnectionsOnceOneHoldsMoreThanABrowser) {
    constexpr std::uint64_t FreshMs = 3000, Now = 100'000;
    ClientTable table;
    EXPECT_EQ(table.toMakeRoom(Now, FreshMs), nullptr);
    table.add(1, "192.168.1.20:4000", 0, 100);  // a phone, idle the longest
    for (std::uintptr_t socket = 2; socket <= 8; ++socket)  // seven from one machine
        table.add(socket, "192.168.1.66:" + std::to_string(5000 + socket), 0, 100 * socket);
    EXPECT_EQ(table.idleLongest()->socket, 1u);
    EXPECT_EQ(table.toMakeRoom(Now, FreshMs)->socket, 2u);
    table.touch(2, 900);
    EXPECT_EQ(table.toMakeRoom(Now, FreshMs)->socket, 3u);
    table.remove(3);  // six left: no more than a browser keeps, so every host's are candidates
    EXPECT_EQ(table.toMakeRoom(Now, FreshMs)->socket, 1u);
}

TEST(ClientTable, AmongManyHostsOfOneConnectionEachTheIdleLongestMakesRoomWhateverItsPlace) {
    // A flood from many machines: every host holds one connection, and
    // connections come and go in every order.
    constexpr std::uint64_t FreshMs = 3000, Now = 100'000;
    ClientTable table;
    for (std::uintptr_t socket = 1; socket <= 5; ++socket) table.add(socket, "10.0.0." + std::to_string(socket) + ":80", 0, socket);
    table.touch(1, 10);
    EXPECT_EQ(table.toMakeRoom(Now, FreshMs)->socket, 2u);
    table.remove(2);
    EXPECT_EQ(table.toMakeRoom(Now, FreshMs)->socket, 3u);
    table.remove(3);
    table.add(6, "10.0.0.6:80", 0, 20);  // the newest is the last to go
    for (std::uintptr_t expected : {4u, 5u, 1u, 6u}) {
        ASSERT_EQ(table.toMakeRoom(Now, FreshMs)->socket, expected);
        table.remove(expected);
    }
}

TEST(ClientTable, AConnectionAboutToSpeakGoesAfterSilentOnesAndOneWhoseRequestIsArrivingLastOfAll) {
    constexpr std::uint64_t FreshMs = 3000;
    ClientTable table;
    table.add(1, "10.0.0.1:80", 0, 1000);  // its request arriving
    table.add(2, "10.0.0.2:80", 0, 4000);  // a page request on its way
    table.add(3, "10.0.0.3:80", 0, 1500);  // has had its time to speak, and said nothing
    table.touch(1, 4500);
    EXPECT_EQ(table.toMakeRoom(5000, FreshMs)->socket, 3u);
    table.remove(3);
    EXPECT_EQ(table.toMakeRoom(5000, FreshMs)->socket, 2u);
    EXPECT_EQ(table.toMakeRoom(7000, FreshMs)->socket, 2u) << "its time to speak is over";
    EXPECT_EQ(table.toMakeRoom(7600, FreshMs)->socket, 2u) << "the one silent longest, though both have spoken or failed to";
}

// A phone beside a flood from many machines, each holding one connection that
// sends a byte now and then, and sometimes one machine holding twenty: the
// phone's press, whose header block has come and whose body is on its way,
// goes only once nothing else is left, and the phone's new page connection
// only after every connection that has been silent.
struct RoomCase {
    const char* what;
    int phoneSpares;   // the phone's other connections, open and silent
    int floodHosts;    // one connection each
    int oneMachine;    // connections of one machine besides
};
void PrintTo(const RoomCase& c, std::ostream* out) { *out << c.what; }

class MakingRoomTest : public ::testing::TestWithParam<RoomCase> {};

TEST_P(MakingRoomTest, NeverTakesAPhonesPressWhileAnythingElseCanGo) {
    constexpr std::uint64_t FreshMs = 5000, Now = 100'000;
    const RoomCase& c = GetParam();
    ClientTable table;
    std::uintptr_t socket = 0;
    for (int i = 0; i < c.phoneSpares; ++i) table.add(++socket, "192.168.1.20:" + std::to_string(4000 + i), 0, 1000);
    for (int i = 0; i < c.floodHosts; ++i) {
        table.add(++socket, "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + ":5000", 0, 2000);
        table.touch(socket, Now - 20'000 + static_cast<std::uint64_t>(i) * 19'000 / c.floodHosts);  // a byte every 20 s
    }
    const std::uintptr_t firstOfOneMachine = socket + 1;
    for (int i = 0; i < c.oneMachine; ++i) table.add(++socket, "10.9.9.9:" + std::to_string(6000 + i), 0, 3000);
    const std::uintptr_t page = ++socket, press = ++socket;
    table.add(page, "192.168.1.20:4100", 0, Now - 100);   // about to send its request
    table.add(press, "192.168.1.20:4101", 0, Now - 900);  // its header block came, its body follows
    table.touch(press, Now - 200);

    std::vector<std::uintptr_t> taken;
    while (const ClientTable::Client* room = table.toMakeRoom(Now, FreshMs)) {
        taken.push_back(room->socket);
        table.remove(room->socket);
    }
    ASSERT_EQ(taken.size(), socket);
    EXPECT_EQ(taken.back(), press);
    const std::size_t silentOnes = taken.size() - 2 - c.floodHosts / 4;  // those flood connections silent for 5 s
    EXPECT_GE(std::find(taken.begin(), taken.end(), page) - taken.begin(), static_cast<std::ptrdiff_t>(silentOnes));
    for (int i = 0; i + static_cast<int>(ClientTable::BrowserConnectionsPerHost) < c.oneMachine; ++i)
        EXPECT_GE(taken[static_cast<std::size_t>(i)], firstOfOneMachine) << "one machine's own go first";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MakingRoomTest,
    ::testing::Values(RoomCase{"a phone with its press alone", 0, 300, 0},
                      RoomCase{"a phone keeping a spare connection", 1, 300, 0},
                      RoomCase{"a phone with all six a browser keeps", 4, 300, 0},
                      RoomCase{"and one machine with twenty", 1, 300, 20}));

TEST(ClientTable, AConnectionOwedAnAnswerNeverMakesRoomNorCountsForItsHost) {
    // The phone's press waits for its answer, idle since its request, beside
    // the page connections of the same phone; a flood holds as many.
    constexpr std::uint64_t FreshMs = 3000, Now = 100'000;
    ClientTable table;
    table.add(1, "192.168.1.20:4000", 0, 100);  // the press, owed its answer
    table.add(2, "192.168.1.20:4001", 0, 200);
    table.add(3, "192.168.1.20:4002", 0, 300);
    table.add(4, "192.168.1.66:5000", 0, 400);
    table.add(5, "192.168.1.66:5001", 0, 500);
    table.add(6, "192.168.1.66:5002", 0, 600);
    table.setOwed(1, true);
    for (std::uintptr_t expected : {2u, 3u, 4u, 5u, 6u}) {
        const ClientTable::Client* room = table.toMakeRoom(Now, FreshMs);
        ASSERT_TRUE(room);
        ASSERT_EQ(room->socket, expected);
        table.remove(expected);
    }
    EXPECT_EQ(table.toMakeRoom(Now, FreshMs), nullptr) << "only a connection owed an answer is left";

    table.setOwed(1, false);  // answered: it may go like any other
    EXPECT_EQ(table.toMakeRoom(Now, FreshMs)->socket, 1u);
    table.setOwed(1, true);
    table.setOwed(1, true);  // marking twice counts once
    table.add(7, "192.168.1.20:4003", 0, 700);
    table.remove(1);  // an owed connection that goes leaves its host's count right
    table.add(8, "192.168.1.66:5003", 0, 800);
    table.add(9, "192.168.1.66:5004", 0, 900);
    table.add(10, "192.168.1.20:4004", 0, 1000);
    EXPECT_EQ(table.toMakeRoom(Now, FreshMs)->socket, 7u) << "two each: the idle longest";
    table.setOwed(99, true);  // no such connection: nothing happens
    EXPECT_EQ(table.size(), 4u);
}

TEST(ClientTable, AFinishingConnectionMakesRoomFirstAndGoesAfterItsLinger) {
    constexpr std::uint64_t FreshMs = 3000, LingerMs = 2000;
    ClientTable table;
    table.add(1, "192.168.1.66:5000", 0, 100);
    table.add(2, "192.168.1.66:5001", 0, 200);
    table.add(3, "192.168.1.20:4000", 0, 300);  // refused whole, its peer still sending
    table.setOwed(3, true);
    table.setFinishing(3, 10'000);
    table.touch(3, 11'000);  // what it still sends counts for nothing
    EXPECT_EQ(table.toMakeRoom(11'000, FreshMs)->socket, 3u) << "before the busiest host's idle ones";
    EXPECT_EQ(table.idleLongest()->socket, 1u);
    EXPECT_EQ(table.finishedLongEnough(11'999, LingerMs), nullptr);
    ASSERT_NE(table.finishedLongEnough(12'000, LingerMs), nullptr);
    EXPECT_EQ(table.finishedLongEnough(12'000, LingerMs)->socket, 3u);
    table.remove(3);
    EXPECT_EQ(table.toMakeRoom(11'000, FreshMs)->socket, 1u);
}

TEST(ClientTable, TakeAllKeepsAcceptanceOrderAndEmptiesTheTable) {
    ClientTable table;
    for (std::uintptr_t socket = 100; socket < 5100; ++socket)
        table.add(socket, "10.0.0.1:" + std::to_string(socket), 0, 0);
    table.remove(100);
    table.remove(4000);
    table.touch(101, 1);  // activity does not change the order of acceptance
    const auto all = table.takeAll();
    ASSERT_EQ(all.size(), 4998u);
    EXPECT_EQ(all.front().socket, 101u);
    EXPECT_EQ(all.back().socket, 5099u);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                               [](const auto& a, const auto& b) { return a.socket < b.socket; }));
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.findBySocket(200), nullptr);
}

}  // namespace
