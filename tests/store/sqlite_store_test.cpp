#include "store/sqlite_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "store/open_store.h"
#include "store_fixtures.h"
#include "support/temp_dir.h"

using namespace kyvern::store;
using kyvern::testing::ReadFileText;
using kyvern::testing::SampleShot;
using kyvern::testing::TempDir;
using kyvern::testing::WriteFileText;

namespace {

std::unique_ptr<SqliteStore> OpenOk(const std::string& path) {
    std::unique_ptr<SqliteStore> store;
    const auto s = SqliteStore::Open(path, store);
    EXPECT_TRUE(s) << s.Reason();
    return store;
}

// Runs SQL on the file outside the store, as another program would.
void RawSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

double Mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v)
        sum += x;
    return sum / static_cast<double>(v.size());
}

double Sd(const std::vector<double>& v) {
    const double m = Mean(v);
    double sum = 0;
    for (double x : v)
        sum += (x - m) * (x - m);
    return std::sqrt(sum / static_cast<double>(v.size() - 1));
}

}  // namespace

TEST(SqliteStore, EveryFieldComesBackAndADuplicateIdIsStoredOnce) {
    TempDir dir;
    const std::string path = dir.File("kyvern.db");
    auto store = OpenOk(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->SchemaVersion(), kLatestSchemaVersion);

    StoredShot full = SampleShot(0);  // club values present, one of them zero
    StoredShot bare = SampleShot(1);  // club values and confidence absent
    bare.trajectory.clear();
    bare.cameraSerials.clear();
    bare.putt = true;
    bool added = false;
    ASSERT_TRUE(store->Write(full, &added));
    EXPECT_TRUE(added);
    ASSERT_TRUE(store->Write(bare, &added));
    EXPECT_TRUE(added);
    StoredShot changed = full;
    changed.flight.carry = 1.0;
    ASSERT_TRUE(store->Write(changed, &added));
    EXPECT_FALSE(added);

    store.reset();
    store = OpenOk(path);
    std::vector<StoredShot> shots;
    ASSERT_TRUE(store->Shots({}, shots));
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(shots[0] == full);
    EXPECT_TRUE(shots[1] == bare);

    // A shot that cannot be stored says why, and nothing of it is kept.
    StoredShot bad = SampleShot(2);
    bad.flight.carry = NAN;
    const auto s = store->Write(bad);
    EXPECT_FALSE(s);
    EXPECT_NE(s.Reason().find("not a number"), std::string::npos) << s.Reason();
    bad.id.clear();
    EXPECT_FALSE(store->Write(bad));
    ASSERT_TRUE(store->Shots({}, shots));
    EXPECT_EQ(shots.size(), 2u);
}

TEST(SqliteStore, FiltersSessionsGappingAndTrend) {
    TempDir dir;
    auto store = OpenOk(dir.File("kyvern.db"));
    ASSERT_TRUE(store);
    // One club typed three ways is one club, in the filter and in the gapping.
    for (int i = 0; i < 20; ++i) {
        StoredShot shot = SampleShot(i);
        if (i == 7 || i == 13) shot.item = i == 7 ? " 7 iron" : "7 IRON ";
        ASSERT_TRUE(store->Write(shot));
    }

    std::vector<std::string> players;
    ASSERT_TRUE(store->Players(players));
    EXPECT_EQ(players, (std::vector<std::string>{"Ann", "Ben"}));

    std::vector<StoredShot> shots;
    auto ids = [&shots] {
        std::string out;
        for (const auto& s : shots)
            out += s.id.substr(5) + " ";
        return out;
    };
    ShotFilter f;
    f.item = "7 Iron", f.bay = "Bay 2";
    ASSERT_TRUE(store->Shots(f, shots));
    EXPECT_EQ(ids(), "1 7 13 19 ");
    f = {};
    f.fromMs = SampleShot(5).timeMs, f.toMs = SampleShot(8).timeMs, f.session = "Morning";
    ASSERT_TRUE(store->Shots(f, shots));
    EXPECT_EQ(ids(), "5 6 7 ");

    std::vector<SessionSummary> sessions;
    f = {};
    f.player = "Ann";
    ASSERT_TRUE(store->Sessions(f, sessions));
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].session, "Morning");
    EXPECT_EQ(sessions[0].shots, 8);
    EXPECT_EQ(sessions[0].firstMs, SampleShot(0).timeMs);
    EXPECT_EQ(sessions[1].lastMs, SampleShot(18).timeMs);

    // Gapping by hand: each club's carries and totals; a putt is left out.
    StoredShot putt = SampleShot(30);
    putt.item = "Driver", putt.putt = true;
    ASSERT_TRUE(store->Write(putt));
    std::vector<GappingRow> gaps;
    ASSERT_TRUE(store->Gapping({}, gaps));
    ASSERT_EQ(gaps.size(), 3u);
    const char* order[] = {"7 Iron", "Pitching Wedge", "Driver"};  // longest mean carry first
    for (int k = 0; k < 3; ++k) {
        const GappingRow& g = gaps[static_cast<std::size_t>(k)];
        EXPECT_EQ(g.item, order[k]);
        std::vector<double> carries, totals;
        for (int i = 0; i < 20; ++i) {
            if (SampleShot(i).item != g.item) continue;
            carries.push_back(SampleShot(i).flight.carry);
            totals.push_back(SampleShot(i).flight.total);
        }
        EXPECT_EQ(g.count, static_cast<long>(carries.size()));
        EXPECT_NEAR(g.carry.mean, Mean(carries), 1e-9);
        EXPECT_NEAR(g.carry.sd, Sd(carries), 1e-9);
        EXPECT_NEAR(g.total.mean, Mean(totals), 1e-9);
        EXPECT_NEAR(g.total.sd, Sd(totals), 1e-9);
    }

    // Trend per session; smash only where the club speed is known.
    std::vector<TrendPoint> trend;
    f = {};
    f.player = "Ann";
    ASSERT_TRUE(store->Trend("smash", f, trend));
    ASSERT_EQ(trend.size(), 2u);
    std::vector<double> smash;
    for (int i = 0; i < 10; ++i) {
        const StoredShot s = SampleShot(i);
        if (s.player == "Ann" && s.clubSpeed) smash.push_back(s.ballSpeed / *s.clubSpeed);
    }
    EXPECT_EQ(trend[0].session, "Morning");
    EXPECT_EQ(trend[0].count, static_cast<long>(smash.size()));
    EXPECT_NEAR(trend[0].value.mean, Mean(smash), 1e-12);
    EXPECT_NEAR(trend[0].value.sd, Sd(smash), 1e-9);
    ASSERT_TRUE(store->Trend("ball_speed", f, trend));
    EXPECT_EQ(trend[1].count, 8);  // Ann's evening: 10 to 18 but 11 and 15, and the putt
    // A doubtful spin (2, 7, …) is no part of a spin's trend: Ann's morning keeps 7 of its 8.
    ASSERT_TRUE(store->Trend("back_spin", f, trend));
    EXPECT_EQ(trend[0].count, 8 - 1);
    EXPECT_NEAR(trend[0].value.mean, (2800.0 * 7 + 0 + 1 + 4 + 5 + 6 + 8 + 9) / 7, 1e-9);
    const auto unknown = store->Trend("swing_weight", f, trend);
    EXPECT_FALSE(unknown);
    EXPECT_NE(unknown.Reason().find("\"swing_weight\""), std::string::npos);
    EXPECT_NE(unknown.Reason().find("back_spin"), std::string::npos);
}

// A store of the version before, as the last release left it, is brought up to date in place
// and keeps its shots; those read as measured.
TEST(SqliteStore, AStoreOfTheVersionBeforeIsMigratedInPlace) {
    TempDir dir;
    const std::string path = dir.File("kyvern.db");
    StoredShot first = SampleShot(2);
    ASSERT_TRUE(first.spinDoubtful);
    ASSERT_TRUE(OpenOk(path)->Write(first));
    RawSql(path,
           "ALTER TABLE shots DROP COLUMN spin_doubtful; UPDATE schema_version SET version = 2");
    auto store = OpenOk(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->SchemaVersion(), kLatestSchemaVersion);
    ASSERT_TRUE(store->Write(SampleShot(7)));
    std::vector<StoredShot> shots;
    ASSERT_TRUE(store->Shots({}, shots));
    ASSERT_EQ(shots.size(), 2u);
    first.spinDoubtful = false;
    EXPECT_EQ(shots[0], first);
    EXPECT_EQ(shots[1], SampleShot(7));
}

TEST(SqliteStore, RefusesFilesThatAreNotItsOwnAndLeavesThemAsTheyWere) {
    TempDir dir;
    auto expectRefused = [](const std::string& path, const std::string& words) {
        const std::string before = ReadFileText(path);
        std::unique_ptr<SqliteStore> store;
        const auto s = SqliteStore::Open(path, store);
        EXPECT_FALSE(s);
        EXPECT_FALSE(store);
        EXPECT_NE(s.Reason().find(words), std::string::npos) << s.Reason();
        EXPECT_NE(s.Reason().find(path), std::string::npos) << s.Reason();
        EXPECT_EQ(ReadFileText(path), before) << path;
    };

    const std::string garbage = dir.File("garbage.db");
    WriteFileText(garbage, std::string(5000, 'x'));
    expectRefused(garbage, "not a SQLite database");

    const std::string foreign = dir.File("foreign.db");
    RawSql(foreign, "CREATE TABLE contacts (name TEXT); INSERT INTO contacts VALUES ('x');");
    expectRefused(foreign, "another program's SQLite database");
    EXPECT_FALSE(std::filesystem::exists(foreign + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(foreign + "-journal"));

    // Our own tables' names without our marker are someone else's too.
    const std::string lookalike = dir.File("lookalike.db");
    RawSql(lookalike, "CREATE TABLE shots (id TEXT);");
    expectRefused(lookalike, "another program's");

    const std::string truncated = dir.File("truncated.db");
    {
        auto store = OpenOk(truncated);
        ASSERT_TRUE(store);
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(store->Write(SampleShot(i)));
    }
    const std::string whole = ReadFileText(truncated);
    ASSERT_GT(whole.size(), 40000u);
    WriteFileText(truncated, whole.substr(0, whole.size() / 2));
    expectRefused(truncated, "truncated");

    const std::string newer = dir.File("newer.db");
    {
        auto store = OpenOk(newer);
        ASSERT_TRUE(store);
    }
    RawSql(newer, "UPDATE schema_version SET version = 9");
    expectRefused(newer, "schema version 9; this program knows versions up to " +
                             std::to_string(kLatestSchemaVersion));

    const std::string folder = dir.File("folder.db");
    std::filesystem::create_directory(folder);
    std::unique_ptr<SqliteStore> store;
    EXPECT_FALSE(SqliteStore::Open(folder, store));
}

TEST(SqliteStore, OpenStoreChoosesTheStoreByItsUrl) {
    TempDir dir;
    std::unique_ptr<ShotStore> store;
    ASSERT_TRUE(OpenStore("", dir.Path(), store));
    EXPECT_EQ(store->Describe(), "SQLite " + dir.File("kyvern.db"));
    EXPECT_TRUE(std::filesystem::exists(dir.File("kyvern.db")));
    ASSERT_TRUE(OpenStore("sqlite:" + dir.File("other.db"), dir.Path(), store));
    EXPECT_EQ(store->Describe(), "SQLite " + dir.File("other.db"));
    ASSERT_TRUE(OpenStore(dir.File("plain.db"), dir.Path(), store));
    EXPECT_TRUE(std::filesystem::exists(dir.File("plain.db")));
    const auto s = OpenStore("mysql://user:secret@host/db", dir.Path(), store);
    EXPECT_FALSE(s);
    EXPECT_NE(s.Reason().find("names no store"), std::string::npos) << s.Reason();
    EXPECT_EQ(s.Reason().find("secret"), std::string::npos) << s.Reason();
}
