// Row blocks read back what was packed, whatever the layout: short texts with one-byte sizes
// and pooled repeats, wide texts with end offsets, rows from the arena and from the heap.

#include "platform/dataset/row_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::dataset::detail {
namespace {

struct Packed {
    bool null;
    std::string text;
    double real;
};

FieldDef text(const char* name, int size) {
    FieldDef def;
    def.name = name;
    def.size = size;
    return def;
}

FieldDef number(const char* name) {
    FieldDef def;
    def.name = name;
    def.type = ColumnType::Float;
    return def;
}

TEST(RowStore, EveryLayoutReadsBackWhatWasPacked) {
    const std::vector<std::vector<FieldDef>> layouts = {
        // One-byte sizes: every text declared and below 256.
        {text("DAY", 10), text("ID", 12), number("AMOUNT"), text("NAME", 255)},
        // End offsets: a wide text, then a text of no declared size.
        {text("DAY", 10), text("ID", 12), number("AMOUNT"), text("NAME", 300)},
        {text("DAY", 10), text("ID", 0), number("AMOUNT"), text("NAME", 255)},
    };
    for (const auto& defs : layouts) {
        SCOPED_TRACE(defs[3].size);
        RowLayout layout(defs);
        RowArena arena;
        std::vector<std::vector<Packed>> expected;
        std::vector<RowPtr> rows;
        for (int i = 0; i < 1000; ++i) {
            // Days repeat (pooled), ids never do (left in the rows), names of every length.
            std::vector<Packed> row = {
                {false, "2026/01/" + std::to_string(10 + i % 20), 0},
                {false, "C" + std::to_string(100000 + i), 0},
                {i % 7 == 0, "", i * 0.5},
                {i % 5 == 0, std::string(size_t(i % 256), char('A' + i % 26)), 0},
            };
            std::vector<CellView> views;
            for (const Packed& p : row) views.push_back({p.null, 0, p.real, p.text});
            views[2].text = {};
            rows.push_back(layout.pack(views, i % 3 == 0 ? nullptr : &arena));
            expected.push_back(row);
        }
        for (size_t r = 0; r < rows.size(); ++r) {
            for (int f = 0; f < 4; ++f) {
                const CellView view = layout.read(rows[r].get(), f);
                const Packed& p = expected[r][size_t(f)];
                EXPECT_EQ(view.null, p.null) << r << " " << f;
                if (p.null) continue;
                if (f == 2)
                    EXPECT_EQ(view.real, p.real) << r;
                else
                    EXPECT_EQ(view.text, p.text) << r << " " << f;
            }
            EXPECT_EQ(RowLayout::changeId(rows[r].get()), 0u);
        }
    }
}

}  // namespace
}  // namespace kel::dataset::detail
