#include "engine/net/IdTable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

namespace brisko {
namespace {

// Random inserts and erases against an ordered map: every key is found with its value,
// every removed one is gone, whatever clusters the erases shifted back.
TEST(IdTable, AgreesWithAMapThroughInsertsAndErases) {
    struct Case {
        int keys;      // drawn from 1..keys
        int steps;
        unsigned seed;
    };
    for (const Case c : {Case{8, 2000, 1}, Case{40, 5000, 2}, Case{3000, 20000, 3}}) {
        IdTable<std::shared_ptr<int>> table;
        std::map<int, int> model;
        std::mt19937 rng(c.seed);
        for (int step = 0; step < c.steps; ++step) {
            const int key = 1 + static_cast<int>(rng() % static_cast<unsigned>(c.keys));
            if (rng() % 3 == 0) {
                EXPECT_EQ(table.erase(key), model.erase(key) == 1) << "key " << key;
            } else {
                table.assign(key, std::make_shared<int>(step));
                model[key] = step;
            }
            ASSERT_EQ(table.size(), model.size());
        }
        for (int key = 0; key <= c.keys + 1; ++key) {
            const auto* found = table.find(key);
            const auto it = model.find(key);
            ASSERT_EQ(found != nullptr, it != model.end()) << "key " << key;
            if (found) {
                EXPECT_EQ(**found, it->second);
            }
        }
        size_t visited = 0;
        table.ForEach([&](int key, const std::shared_ptr<int>& v) {
            ++visited;
            EXPECT_EQ(*v, model.at(key));
        });
        EXPECT_EQ(visited, model.size());
    }
}

// A connection's peer is released when it leaves the table, and a clear releases all.
TEST(IdTable, ErasedAndClearedValuesAreReleased) {
    IdTable<std::shared_ptr<int>> table;
    auto a = std::make_shared<int>(1), b = std::make_shared<int>(2);
    table.assign(100, a);
    table.assign(-5, b);
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_TRUE(table.erase(100));
    EXPECT_FALSE(table.erase(100));
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(*table.find(-5)->get(), 2);
    table.clear();
    EXPECT_EQ(b.use_count(), 1);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find(-5), nullptr);
}

}  // namespace
}  // namespace brisko
